#pragma once

// Glyphs as coverage masks: each glyph of a font is rasterized once per
// device size and quarter-pixel position and then only blended in the fill
// colour, which costs far less than filling its outline again. The masks
// live as long as the fonts they come from (one page render, or the pages
// of a document on one thread), within a byte limit past which the masks
// used least recently go first.

#include "pdf/document/PDFMatrix.h"
#include "pdf/render/PDFCoverage.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pw::pdf {

class TPDFFontRasterizer;

// A glyph's mask and where its top-left pixel lies from the whole pixel of
// the glyph's origin. A glyph that draws nothing has a null mask.
struct TPDFGlyphMask {
    QImage Mask;
    int Left = 0;
    int Top = 0;
};

class TPDFGlyphCache {
public:
    // Glyphs whose em is larger than this in device pixels are drawn as outlines.
    static constexpr double MaxMaskEm = 100;
    // Origins are rounded to 1/SubpixelSteps of a pixel on each axis.
    static constexpr int SubpixelSteps = 4;
    // Bytes of masks kept unless another limit is given.
    static constexpr std::size_t ByteLimit = std::size_t(48) << 20;

    explicit TPDFGlyphCache(std::size_t byteLimit = ByteLimit) : FByteLimit(byteLimit) {}

    // Whether a glyph drawn through this matrix (glyph space, as the
    // rasterizer takes it, to device pixels) may be drawn from a mask: its
    // em not too large and its axes not turned other than by quarter turns.
    static bool Suits(const TPDFMatrix& glyphMatrix);

    // The mask of the glyph of font (any pointer that names it for the
    // render) drawn through the matrix's linear part at a position of
    // (subX, subY) / SubpixelSteps past a whole pixel; made on first use.
    // None when the glyph is too large for a mask.
    const TPDFGlyphMask* Find(const void* font, TPDFFontRasterizer& rasterizer, const std::string& glyphKey,
                              const TPDFMatrix& glyphMatrix, int subX, int subY);

    std::size_t Count() const { return FMasks.size(); }
    uint64_t Made() const { return FMade; }
    // Bytes of the masks kept, their keys included.
    std::size_t Bytes() const { return FBytes; }
    void Clear();
    // Drops the masks of a font that goes, before another can take its address.
    void DropFont(const void* font);

private:
    struct TEntry {
        std::string Key;
        const void* Font;
        std::size_t Bytes;
        TPDFGlyphMask Glyph;
    };
    void Drop(std::list<TEntry>::iterator entry);
    // Keeps the glyph under FKey, dropping the masks used least recently past the limit.
    const TPDFGlyphMask& Keep(const void* font, TPDFGlyphMask glyph);

    std::size_t FByteLimit;
    TPDFCoverageRasterizer FCoverage;
    // Most recently used first; the map's keys view the entries' keys.
    std::list<TEntry> FOrder;
    std::unordered_map<std::string_view, std::list<TEntry>::iterator> FMasks;
    std::string FKey;
    std::size_t FBytes = 0;
    uint64_t FMade = 0;
};

} // namespace pw::pdf
