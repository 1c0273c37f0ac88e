// Renders pages of one PDF file at a resolution and writes each as a JPEG
// file, as the page import does (the document's optional content decides
// which layers show), on one thread with the document's fonts and glyph
// masks kept from page to page; prints the pages, the time and
// the process's peak memory. compare_renderers.py runs it beside pdftoppm
// and mutool draw. See README.md.
#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFileMap.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFRenderCache.h"
#include "pdf/render/PDFRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/resource.h>

namespace {

void Usage()
{
    std::fprintf(stderr, "usage: bench_pdf_render_pages FILE [--first N] [--last N] [--dpi D] [--quality Q] "
                         "[--out PREFIX]\n(without --out the JPEG files are made but not written)\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage();
        return 2;
    }
    const std::string file = argv[1];
    int first = 1, last = 5, quality = pw::pdf::PageJPEGQuality;
    double dpi = 96;
    std::string prefix;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--first")
            first = std::max(1, std::atoi(value));
        else if (option == "--last")
            last = std::atoi(value);
        else if (option == "--dpi")
            dpi = std::atof(value);
        else if (option == "--quality")
            quality = std::clamp(std::atoi(value), 1, 100);
        else if (option == "--out")
            prefix = value;
        else {
            Usage();
            return 2;
        }
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Mapped, as the import opens a file, or read into memory where it cannot be.
    const std::u16string wide = pw::pdf::UTF16BEOrUTF8ToWide(file);
    pw::pdf::TPDFContext context;
    pw::pdf::TPDFDocument document(context);
    bool opened = false;
    if (std::shared_ptr<const pw::pdf::TPDFFileMap> map = pw::pdf::TPDFFileMap::Open(wide)) {
        const std::string_view bytes = map->Bytes();
        opened = document.LoadFromShared(std::move(map), bytes);
    } else {
        std::string bytes;
        try {
            pw::pdf::TLeafPDFWideFileStream in(wide, 0);
            bytes = in.ReadAll();
        } catch (const std::exception&) {
            bytes.clear();
        }
        opened = !bytes.empty() && document.LoadFromString(std::move(bytes));
    }
    if (!opened) {
        std::fprintf(stderr, "%s does not open as a PDF file\n", file.c_str());
        return 1;
    }
    last = std::min(last, int(document.PageCount()));
    int pages = 0, failed = 0;
    std::size_t written = 0;
    pw::pdf::TPDFRenderCache cache(context);
    for (int n = first; n <= last; ++n) {
        document.PageTree().SelectPage(n);
        pw::pdf::TPDFRenderer renderer(context);
        renderer.SetCache(&cache);
        renderer.SetResolution(dpi);
        renderer.SetPage(document.PageTree().SelectedPageDictionary());
        // The layers that the document turns off stay hidden, as the import draws the page.
        renderer.SetOptionalContent(pw::pdf::PDFOptionalContentProperties(document.GetCatalog()));
        renderer.RenderPage();
        if (!renderer.ErrorText().empty())
            ++failed;
        if (renderer.Bitmap().isNull())
            continue;
        const std::string jpeg = pw::pdf::EncodePageJPEG(context, renderer.Bitmap(), quality);
        written += jpeg.size();
        if (!prefix.empty())
            std::ofstream(prefix + "-" + std::to_string(n) + ".jpg", std::ios::binary)
                .write(jpeg.data(), std::streamsize(jpeg.size()));
        ++pages;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pages %d, with errors %d, %.1f ms, %zu JPEG bytes, peak memory %ld KiB\n", pages, failed,
                seconds * 1000, written, usage.ru_maxrss);
    return 0;
}
