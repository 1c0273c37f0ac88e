#pragma once

// Draws glyphs of TrueType outlines: from a parsed font file (embedded,
// installed stand-in or the dingbats substitute), each glyph built once per
// key and replayed from the shape cache. The parsed font does not change
// after loading, so an installed font's is shared with every rasterizer that
// draws with it; the shape cache is each rasterizer's own.

#include "pdf/fonts/InstalledFontFiles.h"
#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

class TPDFTrueTypeRasterizer2 : public TPDFFontRasterizer {
public:
    // Installed fonts are found through source (fontconfig when none).
    explicit TPDFTrueTypeRasterizer2(TInstalledFontSource* source = nullptr);

    int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey, double offsetX,
                  double offsetY) override;
    // An embedded program counts; an installed font is shared by the process.
    std::size_t MemoryUse() const override;

    // The installed font that stands in; the font collection sets it up.
    TPDFSystemFont& GetFont() { return FFont; }
    // Takes the installed font's parsed file from the process's installed
    // font files; a file above 100 MB is replaced by Arial's.
    void LoadSystemFontData();
    // Reads an embedded font program.
    void LoadFromString(std::string data);
    // The advance (1/1000 em) of each code whose glyph name the post table knows.
    void SetWidthsFromFont(const TGlyphNames& names, TGlyphWidths& widths) const;

    const TPDFTrueTypeParser& Parser() const { return *FParser; }
    // The font is CFF-flavoured; its data is then kept for a CFF decoder.
    bool IsCFFFlavoured() const { return FCFF; }
    // The CFF-flavoured font's file, which the parser keeps; empty otherwise.
    std::string_view SystemFontData() const { return FCFF ? FParser->Data() : std::string_view(); }
    // The glyph number that a key draws.
    int ChooseGlyph(const std::string& glyphKey);
    const TPDFGlyphShapeCache& ShapeCache() const { return FShapes; }

private:
    void Load(std::shared_ptr<const TPDFTrueTypeParser> parser);
    int LookUpLowByte(int platformID, int encodingID, int64_t n);
    void RecordGlyph(TPDFGenericShape& shape, int glyphIndex, const TPDFMatrix& m, std::vector<int>& path);
    void RecordSimple(TPDFGenericShape& shape, const TTrueTypeGlyph& glyph, const TPDFMatrix& m);

    TInstalledFontSource* FSource;
    // Never null: a font not loaded yet, or not readable, has an empty parser.
    std::shared_ptr<const TPDFTrueTypeParser> FParser;
    TPDFGlyphShapeCache FShapes;
    TPDFSystemFont FFont;
    bool FCFF = false;
    bool FOutlines = false;
    // Loaded from an installed font file rather than an embedded program.
    bool FInstalled = false;
};

// The rasterizer that reads an sfnt font program: the CFF decoder for
// OpenType with CFF outlines, the TrueType rasterizer for the rest.
std::unique_ptr<TPDFFontRasterizer> CreateFontProgramRasterizer(std::string program);
// The rasterizer of the ZapfDingbats substitute (the installed D050000L,
// whose outlines are CFF).
std::unique_ptr<TPDFFontRasterizer> CreateDingbatsRasterizer();

} // namespace pw::pdf
