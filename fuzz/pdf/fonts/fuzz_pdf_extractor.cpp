// Reads a page's text as the import does. An input that starts with "%PDF"
// is a file: each of its pages (up to 16) is read with options 0 and 2, the
// first page also with rasterizers loaded as the façade does. Any other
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

void ReadText(TPDFContext& context, const TPDFDictionary* resources, std::string_view content, bool rasterizers)
{
    TPDFFontCollection fonts(context);
    fonts.LoadRasterizers = rasterizers;
    TPDFExtractor extractor(context, resources, fonts);
    for (const int option : {ExtractPlainText, ExtractTextRecords})
        Check(extractor.ExtractText(content, option));
}

void ReadFile(std::string bytes)
{
    TPDFDocument document;
    if (!document.LoadFromString(std::move(bytes)))
        return;
    try {
        TPDFPageTree& tree = document.PageTree();
        const int32_t pages = std::min(tree.PageCount(), int32_t(16));
        for (int32_t page = 1; page <= pages; ++page) {
            tree.SelectPage(page);
            const std::string content = tree.JoinedContent();
            const auto* resources =
                PDFCast<TPDFDictionary>(InheritedPageValue(tree.SelectedPageDictionary(), "Resources"));
            ReadText(document.Context(), resources, content, page == 1);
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
