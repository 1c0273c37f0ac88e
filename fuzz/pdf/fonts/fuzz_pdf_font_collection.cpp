// Reads a font as a page would select it: the first line is the font
// dictionary (object 10), the second the extra entries of the one stream it
// may refer to as "21 0 R" (a font program, a CMap or a ToUnicode map), the
// rest that stream's data. The font is loaded with and without rasterizers,
// and every code is split, measured, given its text and drawn.
#include "fuzz/pdf/fonts/CheckingCanvas.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

using namespace pw::pdf;

namespace {

std::string MakeFile(std::string_view font, std::string_view extra, std::string_view data)
{
    std::string bytes = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    auto object = [&](int number, std::string_view body) {
        offsets[number] = bytes.size();
        bytes += std::to_string(number) + " 0 obj\n";
        bytes += body;
        bytes += "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    object(3, "<< /F1 10 0 R >>");
    object(10, font);
    object(21, "<< /Length " + std::to_string(data.size()) + " " + std::string(extra) + " >>\nstream\n" +
                   std::string(data) + "\nendstream");
    const std::size_t xref = bytes.size();
    bytes += "xref\n0 22\n";
    for (int i = 0; i < 22; ++i) {
        char line[32];
        const auto it = offsets.find(i);
        std::snprintf(line, sizeof line, "%010zu %05d %c\r\n", it == offsets.end() ? 0 : it->second, i == 0 ? 65535 : 0,
                      it == offsets.end() ? 'f' : 'n');
        bytes += line;
    }
    bytes += "trailer\n<< /Size 22 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    if (first == std::string_view::npos)
        return 0;
    const std::size_t second = input.find('\n', first + 1);
    const std::string_view font = input.substr(0, first);
    const std::string_view extra =
        second == std::string_view::npos ? input.substr(first + 1) : input.substr(first + 1, second - first - 1);
    const std::string_view stream = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
    // Line breaks end the dictionary line, so no stream keyword can hide in it.
    if (font.find("stream") != std::string_view::npos || extra.find("stream") != std::string_view::npos)
        return 0;

    TPDFDocument document;
    if (!document.LoadFromString(MakeFile(font, extra, stream)))
        return 0;
    const auto* fonts = PDFCast<TPDFDictionary>(document.GetObject(3));
    const auto* reference = fonts ? PDFCast<TPDFIndRef>(fonts->GetValue("F1")) : nullptr;
    if (!reference)
        return 0;
    TCheckingCanvas canvas(true);
    for (const bool rasterizers : {false, true}) {
        TPDFFontCollection collection(document.Context());
        collection.LoadRasterizers = rasterizers;
        TPDFFontCollectionData* record = collection.SelectFont(reference);
        if (!record || collection.SelectFont(reference) != record)
            std::abort();
        if (rasterizers && !record->Type3 && !record->Rasterizer)
            std::abort(); // every font is drawn by something
        const std::vector<uint32_t> codes = collection.SplitCharCodes(stream.substr(0, 512));
        if (codes.size() > 512)
            std::abort();
        for (uint32_t code = 0; code < 256; ++code)
            (void)collection.CodeToUnicode(code);
        for (const uint32_t code : codes) {
            (void)collection.CodeToUnicode(code);
            (void)record->CIDWidth(record->CodeToCID(code));
            if (record->Rasterizer)
                record->Rasterizer->DrawGlyph(&canvas, TPDFMatrix{0.01, 0, 0, 0.01, 1, 2}, record->GlyphKey(code), 3,
                                              4);
        }
        if (record->Rasterizer)
            for (uint32_t code = 0; code < 256; ++code)
                record->Rasterizer->DrawGlyph(&canvas, TPDFMatrix(), record->GlyphKey(code), 0, 0);
        if (record->CIDWidths.size() > MaxCIDWidthRanges)
            std::abort();
    }
    return 0;
}
