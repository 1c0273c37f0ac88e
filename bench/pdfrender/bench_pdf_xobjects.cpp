// Renders an A4 page that draws one image XObject and one Form XObject 500
// times each, with an inline image between; prints milliseconds per page.
// See README.md.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/render/PDFRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace pw::pdf;

// Adds an empty stream to the store, which takes ownership through the unique_ptr, then gives it a
// dictionary parsed from PDF text and the raw data. The returned pointer stays valid only as long
// as the store.
TPDFStream* NewStream(TPDFStructure& store, std::string_view data, std::string_view dictionary)
{
    auto* stream = static_cast<TPDFStream*>(store.AddObject(std::make_unique<TPDFStream>(store)));
    stream->SetDictionary(PDFCast<TPDFDictionary>(store.ParseObject(dictionary)));
    stream->SetData(data, false);
    return stream;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 10;
    // The bound i + 1 < argc ensures "--repeat" always has a value after it. A non-numeric value
    // reads as 0 and is raised to 1, so at least one page is rendered.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));

    TPDFContext context;
    TPDFStructure store(context);
    std::map<int32_t, TPDFObject*> objects;
    // Indirect references are resolved by object number alone, and the generation is ignored. The
    // map is captured by reference, so objects added after this point are found; unknown numbers
    // yield nullptr.
    store.ReferenceLookup = [&](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
        auto found = objects.find(number);
        return found == objects.end() ? nullptr : found->second;
    };
    // 256 × 256 pixels × 3 RGB bytes gives 196608 bytes, the size the image dictionary's Width,
    // Height, ColorSpace and BitsPerComponent require. The i * 7 % 251 pattern keeps the data from
    // being uniform, e.g. i = 36 gives 252 % 251 = 1.
    std::string pixels(256 * 256 * 3, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 7 % 251);
    objects[5] = NewStream(store, pixels,
                           "<< /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    objects[6] = NewStream(store, "0 0 1 rg 0 0 20 20 re f 1 0 0 RG 2 w 0 0 m 20 20 l S",
                           "<< /Subtype /Form /BBox [0 0 20 20] >>");
    // These numbers must match "5 0 R" and "6 0 R" in the page's XObject resources, or the lookup
    // above returns nullptr.
    for (auto& [number, object] : objects)
        object->SetIndirect(number, 0);

    std::string content;
    for (int i = 0; i < 500; ++i) {
        // The 500 draws form a grid of 20 columns and 25 rows. For example, i = 21 gives x = 28, y
        // = 32, and the last cell sits at x = 532, y = 768, inside the 595 × 842 page. Each q/Q
        // pair keeps its cm local: the image is scaled to 24 units, and the form is shifted 2
        // units in.
        const int x = i % 20 * 28, y = i / 20 * 32;
        content += "q 24 0 0 24 " + std::to_string(x) + " " + std::to_string(y) + " cm /Im Do Q q 1 0 0 1 " +
                   std::to_string(x + 2) + " " + std::to_string(y + 2) + " cm /Fm Do Q\n";
    }
    // A 2 × 2 RGB image at 8 bits needs 2 × 2 × 3 = 12 data bytes between ID and EI; it is scaled
    // to 100 units at (200, 300).
    content += "q 100 0 0 100 200 300 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + std::string(12, '\x80') + " EI Q\n";
    auto* page = PDFCast<TPDFDictionary>(
        store.ParseObject("<< /MediaBox [0 0 595 842] /Resources << /XObject << /Im 5 0 R /Fm 6 0 R >> >> >>"));
    page->SetValue("Contents", NewStream(store, content, "<< >>"));

    using Clock = std::chrono::steady_clock;
    double best = -1, total = 0;
    // Each run builds a new renderer and sets it up outside the timed span, so only RenderPage is
    // measured.
    for (int run = 0; run < repeat; ++run) {
        TPDFRenderer renderer(context);
        renderer.SetResolution(96);
        renderer.SetPage(page);
        const auto start = Clock::now();
        renderer.RenderPage();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The error text is read after the clock stops, and any error ends the benchmark with
        // status 1 before it is counted.
        if (!renderer.ErrorText().empty()) {
            std::fprintf(stderr, "%s\n", renderer.ErrorText().c_str());
            return 1;
        }
        total += seconds;
        // best starts at -1 to mean unset, so the first run always sets it.
        if (best < 0 || seconds < best)
            best = seconds;
    }
    std::printf("500 image and 500 form XObjects on an A4 page at 96 dpi: best %.2f ms per page, mean %.2f ms over %d "
                "pages\n",
                best * 1000, total * 1000 / repeat, repeat);
    return 0;
}
