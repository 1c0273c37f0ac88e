// Reads a page's text as the import does. An input that starts with "%PDF"
// is a file: each of its pages (up to 16) is read with options 0 and 2, the
// first page also with rasterizers loaded as the façade does; then the pages
// after the first once more in reverse with one font collection for all,
// which must give each page's text as before. Any other
// input is one page's content over the text fonts and forms of the
// extractor's tests (simple, composite, Type 3 and direct fonts; forms
// nested and drawing themselves), read with options 0 and 2.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/fonts/LeafPDFExtractor.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "tests/pdf/fonts/TextPDFFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace pw::pdf;

namespace {

void Check(const std::u16string& text)
{
    // The clean-up leaves no blank at either end and no U+0000.
    if (!text.empty() && (text.front() == u' ' || text.back() == u' '))
        std::abort();
    if (text.find(char16_t(0)) != std::u16string::npos)
        std::abort();
    if (text.find(u"\r\n\r\n\r\n") != std::u16string::npos)
        std::abort();
}

// The plain text.
std::u16string ReadText(TPDFContext& context, const TPDFDictionary* resources, std::string_view content,
                        bool rasterizers)
{
    TPDFFontCollection fonts(context);
    fonts.LoadRasterizers = rasterizers;
    TPDFExtractor extractor(context, resources, fonts);
    std::u16string plain = extractor.ExtractText(content, ExtractPlainText);
    Check(plain);
    Check(extractor.ExtractText(content, ExtractTextRecords));
    return plain;
}

void ReadFile(std::string bytes)
{
    TPDFDocument document;
    if (!document.LoadFromString(std::move(bytes)))
        return;
    try {
        TPDFPageTree& tree = document.PageTree();
        const int32_t pages = std::min(tree.PageCount(), int32_t(16));
        std::vector<std::u16string> alone(std::size_t(pages) + 1);
        for (int32_t page = 1; page <= pages; ++page) {
            tree.SelectPage(page);
            const std::string content = tree.JoinedContent();
            const auto* resources =
                PDFCast<TPDFDictionary>(InheritedPageValue(tree.SelectedPageDictionary(), "Resources"));
            alone[std::size_t(page)] = ReadText(document.Context(), resources, content, page == 1);
        }
        // The pages after the first again, last first, with one collection
        // for all of them as the façade keeps it: each reads as it did alone.
        TPDFFontCollection shared(document.Context());
        shared.DeferGlyphPrograms = true;
        for (int32_t page = pages; page >= 2; --page) {
            tree.SelectPage(page);
            const std::string content = tree.JoinedContent();
            const auto* resources =
                PDFCast<TPDFDictionary>(InheritedPageValue(tree.SelectedPageDictionary(), "Resources"));
            TPDFExtractor extractor(document.Context(), resources, shared);
            if (extractor.ExtractText(content, ExtractPlainText) != alone[std::size_t(page)])
                std::abort();
        }
    } catch (const std::exception&) {
        // Damage that the document layer reports by raising, as the façade catches it.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.substr(0, 4) == "%PDF") {
        ReadFile(std::string(input));
        return 0;
    }
    static TPDFDocument* fonts = [] {
        auto* document = new TPDFDocument;
        if (!document->LoadFromString(pw::test::TextPDF({""})))
            std::abort();
        return document;
    }();
    ReadText(fonts->Context(), PDFCast<TPDFDictionary>(fonts->GetObject(5)), input, false);
    return 0;
}
