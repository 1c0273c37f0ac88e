#pragma once

// The common base of every font rasterizer. Glyph outlines are recorded once
// as generic shapes in glyph space and replayed on the painter's canvas.

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFGenericShape.h"
#include "pdf/document/PDFMatrix.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFObject;
class TPDFIndRef;
class TPDFStream;

// Glyph key -> shape, each built once per rasterizer.
class TPDFGlyphShapeCache {
public:
    // The cached shape, or none.
    const TPDFGenericShape* Find(std::string_view key) const;
    // A new empty shape stored under the key (replacing any before).
    TPDFGenericShape& Add(std::string_view key);
    std::size_t Count() const { return FShapes.size(); }
    void Clear() { FShapes.clear(); }
    // Bytes the shapes and their keys hold, roughly.
    std::size_t MemoryUse() const;

private:
    std::unordered_map<std::string, std::unique_ptr<TPDFGenericShape>> FShapes;
};

class TPDFFontRasterizer {
public:
    using TFindObjectEvent = std::function<TPDFObject*(TPDFIndRef* reference)>;
    using TStreamCryptEvent = std::function<void(TPDFStream* stream, TPDFIndRef* reference)>;

    virtual ~TPDFFontRasterizer() = default;

    // Draws one glyph's outline into the canvas's open path, moved first by
    // (offsetX, offsetY) in glyph space (1/1000 of the text size), then
    // through matrix. The key is a glyph name, "CID:" + a decimal character
    // code or "GID:" + a decimal glyph number. 1 when the font could draw it.
    virtual int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey,
                          double offsetX, double offsetY) = 0;
    // Factor for the font's widths.
    virtual double WidthScale() { return 1.0; }
    // Bytes the rasterizer holds of its own (program, parsed glyphs,
    // recorded outlines), roughly; what it shares with others is not counted.
    virtual std::size_t MemoryUse() const { return sizeof(*this); }

    // Symbolic := bit 3 (value 4) of the font descriptor's Flags.
    void SetSymbolic(int flags) { FSymbolic = (flags & 4) != 0; }
    bool Symbolic() const { return FSymbolic; }

    TFindObjectEvent OnFindObject;
    TStreamCryptEvent OnDecryptStream;
    TStreamCryptEvent OnEncryptStream;

protected:
    bool FSymbolic = false;
};

// The number after a four-character prefix such as "CID:"; -1 when the key
// has no such prefix or no decimal number follows it.
int64_t GlyphKeyNumber(std::string_view key, std::string_view prefix);

} // namespace pw::pdf
