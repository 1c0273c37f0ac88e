// Resolves every named destination of generated documents through the
// /Names /Dests tree; prints the time per document. See README.md.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using pw::pdf::TPDFDocument;

namespace {

std::string Key(int i)
{
    const std::string number = std::to_string(i);
    // Numbers are padded with zeros to six digits (42 becomes "section.000042"), so keys up to
    // 999999 sort as strings in numeric order. The /Limits and the leaf order below depend on that
    // sort.
    return "section." + std::string(number.size() < 6 ? 6 - number.size() : 0, '0') + number;
}

// A document of ten pages whose count destinations point at them: with
// perLeaf of 0 all in one leaf (as Ghostscript writes them), otherwise in
// leaves of perLeaf names under kids of as many (as pdfTeX does).
std::string NamesFile(int count, int perLeaf)
{
    // objects is indexed by object number. Slot 0 is unused, 1 is the catalog, 2 the page tree, 3
    // and 4 are set to null further down, and 5 is the tree root; the ten pages take numbers 6 to
    // 15 as they are pushed.
    std::vector<std::string> objects(6);
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> >>";
    std::string kids;
    for (int page = 0; page < 10; ++page) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        kids += std::to_string(objects.size() - 1) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>";
    // A perLeaf of 0 means a single leaf holding all names. The max with 1 keeps the step positive
    // when count is 0.
    const int leafSize = perLeaf > 0 ? perLeaf : std::max(count, 1);
    std::vector<std::tuple<int, int, std::string>> level;
    // Each tuple holds a node's first key index, last key index and body. Key i points at object 6
    // + i mod 10, which is page i mod 10 + 1, and main checks exactly that page.
    for (int first = 0; first < count; first += leafSize) {
        const int last = std::min(first + leafSize, count) - 1;
        std::string names;
        for (int i = first; i <= last; ++i)
            names += "(" + Key(i) + ") [" + std::to_string(6 + i % 10) + " 0 R /XYZ 72 720 null]\n";
        level.emplace_back(first, last, "/Names [" + names + "]");
    }
    // fan is how many children each parent node takes. With perLeaf 0 it equals the single leaf,
    // so the loop below never runs.
    const std::size_t fan = perLeaf > 0 ? std::size_t(perLeaf) : level.size();
    // The tree is built bottom-up. Each pass writes every node as its own object carrying /Limits
    // and gives each group of fan nodes a parent with /Kids, until one node remains. For example,
    // 40000 names with perLeaf 64 give 625 leaves, then 10 parents, then 1.
    while (level.size() > 1) {
        std::vector<std::tuple<int, int, std::string>> above;
        for (std::size_t at = 0; at < level.size(); at += fan) {
            const std::size_t end = std::min(at + fan, level.size());
            std::string list;
            for (std::size_t k = at; k < end; ++k) {
                const auto& [first, last, body] = level[k];
                objects.push_back("<< /Limits [(" + Key(first) + ") (" + Key(last) + ")] " + body + " >>");
                list += std::to_string(objects.size() - 1) + " 0 R ";
            }
            above.emplace_back(std::get<0>(level[at]), std::get<1>(level[end - 1]), "/Kids [" + list + "]");
        }
        level = std::move(above);
    }
    // The root becomes object 5 with no /Limits. In the one-leaf case, its /Names array sits
    // directly in the root.
    objects[5] = "<< " + (level.empty() ? std::string("/Names []") : std::get<2>(level.front())) + " >>";
    // Objects 3 and 4 are written as null so that object numbers stay contiguous for the xref
    // table.
    objects[3] = objects[4] = "null";

    std::string bytes = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(objects.size(), 0);
    for (std::size_t n = 1; n < objects.size(); ++n) {
        offsets[n] = bytes.size();
        bytes += std::to_string(n) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const std::size_t xref = bytes.size();
    // Entries end with " \n" so that each one stays 20 bytes long.
    bytes += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < objects.size(); ++n) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
        bytes += entry;
    }
    bytes += "trailer\n<< /Size " + std::to_string(objects.size()) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 40000;
    int repeat = 1;
    std::string writeTo;
    // Any unknown argument, or a flag with no value, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--count" && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--write" && i + 1 < argc)
            writeTo = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--count N] [--repeat N] [--write FOLDER]\n", argv[0]);
            return 2;
        }
    }

    using Clock = std::chrono::steady_clock;
    int failures = 0;
    // The shapes are one flat leaf, and trees with six or sixty-four names per leaf and kids per
    // node.
    const std::pair<const char*, int> shapes[] = {{"one-leaf", 0}, {"tree-of-6", 6}, {"tree-of-64", 64}};
    for (const auto& [shape, perLeaf] : shapes) {
        const std::string bytes = NamesFile(count, perLeaf);
        if (!writeTo.empty())
            std::ofstream(writeTo + "/names-" + shape + ".pdf", std::ios::binary) << bytes;
        // best keeps the fastest of the repeated runs.
        double best = -1;
        int found = 0;
        for (int run = 0; run < repeat; ++run) {
            // A fresh context and document for each run make every run load and resolve from
            // scratch. The load sits inside the timed span.
            pw::pdf::TPDFContext context;
            TPDFDocument document(context);
            const auto start = Clock::now();
            if (!document.LoadFromString(bytes)) {
                std::fprintf(stderr, "%s: not opened\n", shape);
                ++failures;
                break;
            }
            found = 0;
            for (int i = 0; i < count; ++i)
                found += document.DestinationPage(document.ObjectStore().NewString(Key(i))) == 1 + i % 10;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (best < 0 || seconds < best)
                best = seconds;
        }
        // found comes from the last completed run; any shortfall, or a document that failed to
        // load, marks the exit status.
        if (found != count)
            ++failures;
        std::printf("%-10s %d of %d destinations resolved in %.3f ms (%zu bytes)\n", shape, found, count, best * 1000.0,
                    bytes.size());
    }
    // The program exits with 1 if any shape failed to open or missed a destination.
    return failures == 0 ? 0 : 1;
}
