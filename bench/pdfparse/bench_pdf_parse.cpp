// Opens PDF files as documents and parses every indirect object they name;
// prints objects per second. See README.md.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using pw::pdf::TPDFDocument;

namespace {

bool ReadFile(const char* name, std::string& bytes)
{
    // The only failure reported is a file that cannot be opened.
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    bytes = std::move(content).str();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 1;
    std::vector<const char*> files;
    // Anything other than --repeat followed by a value is taken as a file name, including flags
    // that are not recognised.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--repeat N] file.pdf ...\n", argv[0]);
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    std::size_t totalObjects = 0;
    double totalSeconds = 0;
    int failures = 0;
    for (const char* name : files) {
        std::string bytes;
        if (!ReadFile(name, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", name);
            ++failures;
            continue;
        }
        double best = -1;
        std::size_t objects = 0, entries = 0, warnings = 0;
        bool ok = true;
        for (int run = 0; run < repeat; ++run) {
            // LoadFromString takes the bytes by move, so each run gets a fresh copy. The copy is
            // made before the clock starts, while building the context and document is timed.
            std::string copy = bytes;
            const auto start = Clock::now();
            pw::pdf::TPDFContext context;
            TPDFDocument document(context);
            ok = document.LoadFromString(std::move(copy));
            objects = 0;
            // Every indirect object the document lists is asked for its value, and those that come
            // back as nothing or a PDF null are left out of the count.
            for (std::size_t i = 0; i < document.IndObjCount(); ++i) {
                pw::pdf::TPDFObject* object = document.IndObjAt(i)->GetObject();
                if (object && object->Tag() != pw::pdf::TPDFNull::KindTag)
                    ++objects;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // The entry and warning counts come from the last run.
            entries = document.IndObjCount();
            warnings = context.WarningCount();
            if (best < 0 || seconds < best)
                best = seconds;
        }
        // ok reflects the last run.
        if (!ok)
            ++failures;
        totalObjects += objects;
        // Totals add each file's fastest run. The rates print 0 when the time is 0, which avoids
        // dividing by it.
        totalSeconds += best;
        std::printf("%s: %s, %zu entries, %zu objects, %zu warnings in %.3f ms, %.0f objects/s\n", name,
                    ok ? "opened" : "not opened", entries, objects, warnings, best * 1000.0,
                    best > 0 ? static_cast<double>(objects) / best : 0.0);
    }
    std::printf("total: %zu objects in %.3f ms, %.0f objects/s\n", totalObjects, totalSeconds * 1000.0,
                totalSeconds > 0 ? static_cast<double>(totalObjects) / totalSeconds : 0.0);
    return failures == 0 ? 0 : 1;
}
