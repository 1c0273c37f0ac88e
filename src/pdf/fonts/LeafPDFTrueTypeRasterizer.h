#pragma once

// Draws glyphs of TrueType outlines: from a parsed font file (embedded,
// installed stand-in or the dingbats substitute), each glyph built once per
// key and replayed from the shape cache.

#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TInstalledFontSource;

// An installed font as the font collection chooses it.
struct TPDFSystemFont {
    std::string Face;
    bool Bold = false;
    bool Italic = false;
    int CharSet = ANSI_CHARSET;
};

// System font files above this size are not read.
inline constexpr std::size_t MaxSystemFontFileSize = 104857600;

// The bytes of a file of at most maxSize bytes; empty when it cannot be read
// or is larger.
std::string ReadFontFile(const std::string& path, std::size_t maxSize = MaxSystemFontFileSize);

class TPDFTrueTypeRasterizer2 : public TPDFFontRasterizer {
public:
    // Installed fonts are found through source (fontconfig when none).
    explicit TPDFTrueTypeRasterizer2(TInstalledFontSource* source = nullptr);

    int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey, double offsetX,
                  double offsetY) override;

    // The installed font that stands in; the font collection sets it up.
    TPDFSystemFont& GetFont() { return FFont; }
    // Reads the installed font's file into the parser; a file above 100 MB
    // is replaced by Arial's.
    void LoadSystemFontData();
    // Reads an embedded font program.
    void LoadFromString(std::string data);
    // The advance (1/1000 em) of each code whose glyph name the post table knows.
    void SetWidthsFromFont(const TGlyphNames& names, TGlyphWidths& widths) const;

    TPDFTrueTypeParser& Parser() { return FParser; }
    // The font is CFF-flavoured; its data is then kept for a CFF decoder.
    bool IsCFFFlavoured() const { return FCFF; }
    const std::string& SystemFontData() const { return FSystemFontData; }
    // The glyph number that a key draws.
    int ChooseGlyph(const std::string& glyphKey);
    const TPDFGlyphShapeCache& ShapeCache() const { return FShapes; }

private:
    // code -> glyph of one cmap subtable, the first or the last entry winning.
    using TCodeMap = std::unordered_map<uint32_t, uint16_t>;
    const TCodeMap& CodeMap(int cmapIndex, bool lowByte);
    int LookUpLowByte(int platformID, int encodingID, int64_t n);
    void RecordGlyph(TPDFGenericShape& shape, int glyphIndex, const TPDFMatrix& m, std::vector<int>& path);
    void RecordSimple(TPDFGenericShape& shape, const TTrueTypeGlyph& glyph, const TPDFMatrix& m);

    TInstalledFontSource* FSource;
    TPDFTrueTypeParser FParser;
    TPDFGlyphShapeCache FShapes;
    TPDFSystemFont FFont;
    std::string FSystemFontData;
    bool FCFF = false;
    bool FOutlines = false;
    std::unordered_map<int, TCodeMap> FCodeMaps;
    std::unordered_map<int, TCodeMap> FLowByteMaps;
};

// The rasterizer that reads an sfnt font program: the CFF decoder for
// OpenType with CFF outlines, the TrueType rasterizer for the rest.
std::unique_ptr<TPDFFontRasterizer> CreateFontProgramRasterizer(std::string program);
// The rasterizer of the ZapfDingbats substitute (the installed D050000L,
// whose outlines are CFF).
std::unique_ptr<TPDFFontRasterizer> CreateDingbatsRasterizer();

} // namespace pw::pdf
