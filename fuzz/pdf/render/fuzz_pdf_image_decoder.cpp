// Decodes arbitrary bytes as one PDF image: the input is the image's
// dictionary as PDF text, then "\nstream\n", then its data. The image is
// decoded as an XObject (every reference leads to the image stream itself,
// so masks and colour spaces may refer back to it) and as an inline image,
// whose end is also searched for in the data; all under a small pixel cap.
// The XObject's picture is drawn under a few matrices. The XObject is also
// decoded for a smaller draw, so that the reduced rows are fuzzed: at the
// size of a /DrawnSize [width height] entry of the dictionary (which the
// decoder itself ignores), else at a size taken from the data's length.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFParser.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFImageDecoder.h"
#include "pdf/render/PDFPicasso.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\nstream\n");
    const std::string_view text = input.substr(0, split);
    const std::string_view bytes = split == std::string_view::npos ? std::string_view() : input.substr(split + 8);

    TPDFLimits limits;
    limits.MaxImagePixels = uint64_t(1) << 20;
    limits.DecodedStreamLimit = std::size_t(16) << 20;
    TPDFContext context(limits);
    TPDFStructure store(context);
    TPDFStream* image = nullptr;
    store.ReferenceLookup = [&image](TPDFIndRef*, int32_t, int32_t) -> TPDFObject* { return image; };
    TPDFLexer lexer(text);
    TPDFObject* object = nullptr;
    try {
        object = ScanObject(store, lexer);
    } catch (const PDFError&) {
        return 0;
    }
    auto* dictionary = PDFCast<TPDFDictionary>(object);
    if (!dictionary)
        return 0;
    image = store.NewStreamWithDictionary(dictionary, std::string(bytes));
    image->SetIndirect(1, 0);

    TPDFDrawnSize drawn{int32_t(1 + bytes.size() % 61), int32_t(1 + bytes.size() / 61 % 47)};
    if (auto* size = PDFCast<TPDFArray>(dictionary->GetValue("DrawnSize")); size && size->Count() == 2) {
        auto* width = PDFCast<TPDFNumeric>(size->GetItem(0));
        auto* height = PDFCast<TPDFNumeric>(size->GetItem(1));
        if (width && height)
            drawn = {int32_t(std::clamp<int64_t>(width->GetInt64(), 0, 1 << 20)),
                     int32_t(std::clamp<int64_t>(height->GetInt64(), 0, 1 << 20))};
    }

    TPDFImageDecoder decoder(context);
    QSize whole;
    if (decoder.LoadFromStream(*image, dictionary)) {
        whole = decoder.Picture().size();
        const QImage& picture = decoder.Picture();
        // A picture of a bit a pixel is capped by its bytes.
        const uint64_t cap = limits.MaxImagePixels * (picture.format() == QImage::Format_Mono ? 8 : 1);
        if (uint64_t(picture.width()) * uint64_t(picture.height()) > cap)
            __builtin_trap();
        // Drawn as pages draw pictures: smaller, thinner than a pixel, mirrored, turned.
        QImage page(48, 48, QImage::Format_RGB32);
        page.fill(0xffffffffu);
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        for (const TPDFMatrix& matrix : {TPDFMatrix{40, 0, 0, -30, 4, 40}, TPDFMatrix{44, 0, 0, 0.3, 2, 20.4},
                                         TPDFMatrix{0, 20, -0.4, 0, 30, 2}, TPDFMatrix{30, 17, -8, 14, 10, 5}})
            decoder.Draw(canvas, matrix, 0x336699);
        canvas.End();
    }
    // Drawn smaller: never a larger picture than the whole one, and one that serves the draw it was made for.
    TPDFImageDecoder reduced(context);
    if (reduced.LoadFromStream(*image, dictionary, drawn)) {
        const QImage& picture = reduced.Picture();
        const uint64_t cap = limits.MaxImagePixels * (picture.format() == QImage::Format_Mono ? 8 : 1);
        if (uint64_t(picture.width()) * uint64_t(picture.height()) > cap || !reduced.Serves(drawn) ||
            (whole.isValid() && (picture.width() > whole.width() || picture.height() > whole.height())))
            __builtin_trap();
        QImage page(48, 48, QImage::Format_RGB32);
        page.fill(0xffffffffu);
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        reduced.Draw(canvas, TPDFMatrix{40, 0, 0, -30, 4, 40}, 0x336699);
        canvas.End();
    }
    DecodeInlineImage(context, *dictionary, bytes, nullptr, nullptr);
    TPDFColorSpaceResolver resolver(context);
    DecodeInlineImage(context, *dictionary, bytes, nullptr, resolver, drawn);
    const std::size_t end = FindInlineImageEnd(bytes, 0, *dictionary);
    if (end != std::string_view::npos && end + 2 > bytes.size())
        __builtin_trap();
    return 0;
}
