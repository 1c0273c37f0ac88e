// Renders an A4 page of about 10,000 glyphs at 96 dpi through the content
// run, once with glyphs from the glyph cache's masks and once with every
// glyph filled as an outline; prints the time of each. See README.md.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFGlyphCache.h"
#include "pdf/render/PDFRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

// With 110 lines of 91 characters the page carries 10,010 glyphs, the count that main prints.
constexpr int Lines = 110;
constexpr int Columns = 91;

// A one-page file whose page shows the lines in Helvetica, drawn with its installed stand-in.
std::string TextFile()
{
    // Each line starts 7 characters further into this sentence, wrapping by its length, so
    // neighbouring lines differ. The sentence has no parentheses or backslashes, so it can go
    // between ( and ) unescaped.
    const std::string words = "Pack my box with five dozen liquor jugs; the quick brown fox jumps over a lazy dog. ";
    // The ' operator moves down by the 7.6-point leading before it shows its string, so the first
    // line sits at 814.4 rather than 822.
    std::string content = "BT /F1 6.5 Tf 7.6 TL 20 822 Td\n";
    for (int line = 0; line < Lines; ++line) {
        std::string text;
        for (int i = 0; i < Columns; ++i)
            text.push_back(words[std::size_t(line * 7 + i) % words.size()]);
        content += "(" + text + ") '\n";
    }
    content += "ET\n";
    // The std::map keeps the objects in number order, so the offsets written to the table follow
    // objects 1 to 5, as the "0 6" subsection needs.
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
    };
    std::string file = "%PDF-1.4\n";
    std::string table = "xref\n0 6\n0000000000 65535 f \n";
    for (const auto& [number, body] : objects) {
        char entry[24];
        // The offset is taken before the object is appended, so it points at that object's "N 0
        // obj" line. Each entry is exactly 20 bytes; the 24-byte buffer also holds the terminating
        // null.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", file.size());
        table += entry;
        file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // startxref must give the offset of the "xref" keyword, which comes straight after the last
    // object.
    const std::size_t start = file.size();
    return file + table + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

struct TTiming {
    // Best stays at -1 until the first run replaces it.
    double Best = -1, Total = 0;
    std::size_t Masks = 0;
};

TTiming Time(const std::string& bytes, bool masks, int repeat)
{
    TTiming timing;
    for (int run = 0; run < repeat; ++run) {
        // Each run makes a new document and renderer, so every timed page begins with no glyph
        // masks made.
        pw::pdf::TPDFDocument document;
        if (!document.LoadFromString(bytes)) {
            std::fprintf(stderr, "the page could not be read\n");
            std::exit(1);
        }
        pw::pdf::TPDFRenderer renderer(document.Context());
        renderer.SetResolution(96);
        renderer.SetGlyphMasks(masks);
        renderer.SetPage(document.PageTree().GetPageDictionary(1));
        using Clock = std::chrono::steady_clock;
        // Only RenderPage is timed; loading the file and setting up the renderer are not.
        const auto start = Clock::now();
        renderer.RenderPage();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!renderer.ErrorText().empty()) {
            std::fprintf(stderr, "%s\n", renderer.ErrorText().c_str());
            std::exit(1);
        }
        timing.Total += seconds;
        if (timing.Best < 0 || seconds < timing.Best)
            timing.Best = seconds;
        // This is overwritten on each run, so it reports the mask count of the last page.
        timing.Masks = renderer.Glyphs().Count();
    }
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 10;
    // A value must follow --repeat, and ++i steps past that value. Any other argument is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
    const std::string bytes = TextFile();
    const int glyphs = Lines * Columns;
    // One render first, so that the installed fonts are found before timing.
    Time(bytes, true, 1);
    for (bool masks : {true, false}) {
        const TTiming t = Time(bytes, masks, repeat);
        // The glyph rate comes from the best time; for example, a best of 20 ms gives 10,010 / 20,
        // about 500 glyphs/ms.
        std::printf("%d glyphs %s: best %.2f ms per page (%.0f glyphs/ms), mean %.2f ms over %d pages", glyphs,
                    masks ? "from cached masks" : "as outline paths", t.Best * 1000, glyphs / (t.Best * 1000),
                    t.Total * 1000 / repeat, repeat);
        if (masks)
            std::printf(", %zu masks made per page", t.Masks);
        std::printf("\n");
    }
    return 0;
}
