// Decodes arbitrary bytes as one PDF image: the input is the image's
// dictionary as PDF text, then "\nstream\n", then its data. The image is
// decoded as an XObject (every reference leads to the image stream itself,
// so masks and colour spaces may refer back to it) and as an inline image,
// whose end is also searched for in the data; all under a small pixel cap.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFParser.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/render/PDFImageDecoder.h"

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

    TPDFImageDecoder decoder(context);
    if (decoder.LoadFromStream(*image, dictionary)) {
        const QImage& picture = decoder.Picture();
        if (uint64_t(picture.width()) * uint64_t(picture.height()) > limits.MaxImagePixels)
            __builtin_trap();
    }
    DecodeInlineImage(context, *dictionary, bytes);
    const std::size_t end = FindInlineImageEnd(bytes, 0, *dictionary);
    if (end != std::string_view::npos && end + 2 > bytes.size())
        __builtin_trap();
    return 0;
}
