#pragma once

// Outlines of installed fonts, asked of FreeType one character at a time,
// and the rasterizer that draws non-embedded fonts with them.

#include "pdf/fonts/LeafPDFFontRasterizer.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pw::pdf {

class TInstalledFontSource;

struct TFontCurvePart {
    // A line to (X3, Y3), or a cubic through (X1, Y1) and (X2, Y2) to it.
    bool Spline = false;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
};

struct TFontContour {
    double StartX = 0, StartY = 0;
    std::vector<TFontCurvePart> Parts;
};

using TFontCurveCollection = std::vector<TFontContour>;

// One em is 1000 units, y up.
class TTTFToVectorConverter {
public:
    explicit TTTFToVectorConverter(TInstalledFontSource* source = nullptr);
    ~TTTFToVectorConverter();
    TTTFToVectorConverter(const TTTFToVectorConverter&) = delete;
    TTTFToVectorConverter& operator=(const TTTFToVectorConverter&) = delete;

    // Chooses the installed font; "Arial" when none is set.
    void SetFont(const TPDFSystemFont& font);
    // Fills Curves with the outline of one character code (Unicode, or the
    // font's symbol code); empty when the font lacks it.
    void BuildGlyphOutline(uint32_t charCode);

    TFontCurveCollection Curves;
    // The advance of the last outline, in 1/1000 em.
    double Advance = 0;
    // The font has the last character asked for (its outline may be empty).
    bool Found = false;

private:
    void Open();

    TInstalledFontSource* FSource;
    TPDFSystemFont FFont;
    // The installed file's bytes, shared; FreeType reads them in place.
    std::shared_ptr<const TFontFileBytes> FData;
    void* FLibrary = nullptr;
    void* FFace = nullptr;
    bool FOpened = false;
};

class TPDFSimpleTrueTypeRasterizer : public TPDFFontRasterizer {
public:
    explicit TPDFSimpleTrueTypeRasterizer(TInstalledFontSource* source = nullptr);

    TPDFSystemFont& GetFont() { return FFont; }
    // Draws the character of a "CID:" or "GID:" key; 1 when the font has it.
    int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey, double offsetX,
                  double offsetY) override;

private:
    TInstalledFontSource* FSource;
    TPDFSystemFont FFont;
};

} // namespace pw::pdf
