#pragma once

// The rasterizer of PostScript-outline fonts: embedded Type 1 programs and,
// in its second mode, CFF programs (bare or inside OpenType). A glyph's
// charstring is converted once into a glyph program, a list of short
// commands; the program is interpreted once into a shape per glyph key.

#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFStream;
class TPDFDictionary;
class TPDFArray;

enum class TGlyphOp : uint8_t {
    Hsbw,
    Sbw,
    Rmoveto,
    Rlineto,
    Rrcurveto,
    Flex,
    T2Flex,
    SetCurrentPoint,
    ClosePath,
    EndChar,
    Seac,
    Hstem,
    Vstem,
    Hstem3,
    Vstem3,
    DotSection,
    HintMask,
    CntrMask,
    Unknown
};

struct TGlyphCommand {
    TGlyphOp Op;
    std::vector<double> Args;
};

using TGlyphProgram = std::vector<TGlyphCommand>;

// A command as text, "rmoveto(-39,0)"; numbers with up to six decimals.
std::string GlyphCommandText(const TGlyphCommand& command);

// Type 1 encryption (r = 52845, c2 = 22719): decrypts from after the first
// "eexec" + 6 bytes when data holds it, else from the start, and drops the
// first skip plain bytes.
std::string DecryptType1(std::string_view data, uint16_t key, std::size_t skip);

// The CFF standard string of SID 0..390, empty otherwise.
std::string_view CFFStandardString(int sid);

// A FontMatrix array of six finite numbers that does not flatten the
// outlines, in glyph space of 1/1000 em (the usual [0.001 0 0 0.001 0 0]
// gives the identity); false for anything else.
bool ReadFontMatrix(const TPDFArray* matrix, TPDFMatrix& result);

class TPDFType1Decoder : public TPDFFontRasterizer {
public:
    static constexpr int ModeType1 = 1;
    static constexpr int ModeCFF = 2;
    // Subroutine calls nest at most this deep.
    static constexpr int MaxSubrDepth = 10;
    // Operators one glyph's conversion may execute, subroutines included;
    // also the most commands a glyph program holds.
    static constexpr int MaxOperators = 16384;
    // Tokens of a private part read at most; the rest is left out.
    static constexpr std::size_t MaxPrivateTokens = 4000000;

    TPDFType1Decoder();
    ~TPDFType1Decoder() override;

    int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey, double offsetX,
                  double offsetY) override;
    double WidthScale() override { return FWidthScale; }
    std::size_t MemoryUse() const override;

    // Type 1: split a FontFile stream by Length1, Length2 and Length3; 1 when
    // the data holds them and the first two are above 0.
    int LoadType1Stream(TPDFStream* stream);
    int LoadType1Data(std::string_view data, int64_t length1, int64_t length2, int64_t length3);
    // 1 when the clear-text part gave a dictionary.
    int ParseType1Header();
    void ParseType1Private();
    // Reads the private part only as far as telling whether it holds any
    // glyph, which it gives, and leaves the rest for the first call that
    // needs the glyphs or subroutines: a reader of text needs none of them.
    bool DeferType1Private();
    // Whether the private part waits to be read.
    bool PrivatePending() const { return FPrivatePending; }

    // CFF: a FontFile3 stream, or data from its start (bare CFF or OpenType
    // with a "CFF " table); 1 when a CFF header was found.
    int LoadCFFStream(TPDFStream* stream);
    int LoadCFF(std::string_view data);

    void GetBuiltinEncoding(TGlyphNames& names) const { names = FEncoding; }
    // Makes the glyph's program the current one; 1.
    int GetGlyphProgram(const std::string& glyphName);
    const TGlyphProgram& CurrentProgram() const { return *FCurrent; }
    // The charstring of a glyph name ("GID:" n retried as "CID:" n, then as
    // glyph number n); sets the current Font DICT (-1 when none).
    bool GetCharString(const std::string& glyphName, std::string& charString);

    int Mode() const { return FMode; }
    bool IsCIDKeyed() const { return FCIDKeyed; }
    int LenIV() const
    {
        EnsurePrivate();
        return FLenIV;
    }
    int GlyphCount() const
    {
        EnsurePrivate();
        return int(FGlyphNames.size());
    }
    const std::vector<std::string>& GlyphNames() const
    {
        EnsurePrivate();
        return FGlyphNames;
    }
    std::size_t SubrCount() const
    {
        EnsurePrivate();
        return FSubrs.size();
    }
    const TPDFDictionary* FontDictionary() const { return FFontDict; }
    const TPDFArray* FontBBox() const { return FFontBBox; }
    // The FontMatrix in glyph space of 1/1000 em: identity for the usual
    // [0.001 0 0 0.001 0 0]; a slanted font keeps its slant here.
    const TPDFMatrix& FontMatrix() const { return FFontMatrix; }
    // The matrix a glyph is drawn through: its Font DICT's (after the Top
    // DICT's) in a CID-keyed CFF font that gives one, else the font's.
    const TPDFMatrix& GlyphMatrix(const std::string& glyphKey) const;
    const TPDFGlyphShapeCache& ShapeCache() const { return FShapes; }
    std::size_t ProgramCacheSize() const { return FPrograms.size(); }
    const std::string& RDName() const
    {
        EnsurePrivate();
        return FRDName;
    }
    const std::string& NDName() const
    {
        EnsurePrivate();
        return FNDName;
    }
    // Interpretation count, for tests of the shape cache.
    int ShapesBuilt() const { return FShapesBuilt; }
    // The glyph's advance of its last conversion (hsbw/sbw), in glyph units.
    double LastWidth() const { return FLastWidth; }

private:
    struct TConversion;
    // Whether ParseType1Private would find a glyph, found without keeping
    // any token.
    bool ScanType1Private() const;
    // Reads a deferred private part.
    void EnsurePrivate() const;
    void AddGlyph(std::string name, std::string charString);
    void ConvertType1Glyph(const std::string& glyphName, TGlyphProgram& program);
    void RunType1(std::string_view charString, TConversion& state, int depth);
    void ConvertCFFGlyph(const std::string& glyphName, TGlyphProgram& program);
    void RunType2(std::string_view charString, TConversion& state, int depth);
    void Interpret(const TGlyphProgram& program, TPDFGenericShape& shape);
    const std::vector<std::string>& LocalSubrs() const;
    int ReadCFF(std::string_view data);
    void ClearGlyphs();
    // The glyph's place in the glyph lists ("GID:" n also as "CID:" n and, in
    // CFF, as glyph n); -1 when none.
    int GlyphIndexOf(const std::string& glyphName) const;

    TPDFStructure FStore;
    TPDFDictionary* FFontDict = nullptr;
    TPDFArray* FFontBBox = nullptr;
    std::string FClearText, FEncrypted, FTrailer;
    std::vector<std::string> FSubrs;
    std::vector<std::string> FGlobalSubrs;
    std::vector<std::string> FGlyphNames;
    std::vector<std::string> FCharStrings;
    std::unordered_map<std::string, int> FGlyphIndex;
    std::vector<int> FFDSelect;
    // Per Font DICT, its local subroutines in FSubrLists (-1: none).
    std::vector<int> FFDSubrs;
    std::vector<std::vector<std::string>> FSubrLists;
    const std::vector<std::string> FEmptySubrs;
    int FCurrentFD = -1;
    int FMode = ModeType1;
    std::string FRDName = "RD", FNDName = "ND", FNPName = "NP";
    TGlyphNames FEncoding;
    double FWidthScale = 1.0;
    TPDFMatrix FFontMatrix;
    // Per Font DICT of a CID-keyed font, its matrix after the font's.
    std::vector<TPDFMatrix> FFDMatrices;
    bool FCIDKeyed = false;
    bool FPrivatePending = false;
    int FLenIV = 4;
    std::unordered_map<std::string, TGlyphProgram> FPrograms;
    const TGlyphProgram* FCurrent;
    TGlyphProgram FEmpty;
    TPDFGlyphShapeCache FShapes;
    int FShapesBuilt = 0;
    double FLastWidth = 0;
};

} // namespace pw::pdf
