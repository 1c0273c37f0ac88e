/*
 * Turns installed font glyphs into vector contours through FreeType. TTTFToVectorConverter finds a
 * font file through an installed-font source, opens it as a memory face, and decomposes one
 * glyph's outline into contours scaled to 1/1000 em. The face is opened lazily by the first
 * BuildGlyphOutline after SetFont. TPDFSimpleTrueTypeRasterizer makes a converter for each glyph
 * it draws and replays the contours onto the canvas, moved by the offset and then transformed by
 * the matrix.
 */
#include "pdf/fonts/LeafPDFTTFVector.h"

#include "pdf/fonts/InstalledFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace pw::pdf {

namespace {

TInstalledFontSource& DefaultSource()
{
    // One fontconfig source, created on first use, is shared by every converter built without a
    // source of its own.
    static TFontconfigFontSource source;
    return source;
}

// Carries the pen position, already scaled, through the FreeType callbacks, because OnConic needs
// the start point of each segment.
struct TDecomposer {
    TFontCurveCollection* Curves;
    double Scale;
    double X = 0, Y = 0;
    bool Open = false;
};

int OnMove(const FT_Vector* to, void* user)
{
    auto* d = static_cast<TDecomposer*>(user);
    d->X = to->x * d->Scale;
    d->Y = to->y * d->Scale;
    // Each move starts a new contour, and the later callbacks append to back(), which relies on
    // FreeType calling move_to before any segment of a contour.
    d->Curves->push_back({d->X, d->Y, {}});
    return 0;
}

int OnLine(const FT_Vector* to, void* user)
{
    auto* d = static_cast<TDecomposer*>(user);
    d->X = to->x * d->Scale;
    d->Y = to->y * d->Scale;
    d->Curves->back().Parts.push_back({false, 0, 0, 0, 0, d->X, d->Y});
    return 0;
}

// Quadratic parts become cubics with the controls (2B + start) / 3 and (2B + end) / 3.
int OnConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* d = static_cast<TDecomposer*>(user);
    const double bx = control->x * d->Scale, by = control->y * d->Scale;
    const double x = to->x * d->Scale, y = to->y * d->Scale;
    // For example, start (0,0), control (3,6) and end (6,0) give the cubic controls (2,4) and
    // (4,4).
    d->Curves->back().Parts.push_back(
        {true, (2 * bx + d->X) / 3, (2 * by + d->Y) / 3, (2 * bx + x) / 3, (2 * by + y) / 3, x, y});
    d->X = x;
    d->Y = y;
    return 0;
}

int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* d = static_cast<TDecomposer*>(user);
    const double s = d->Scale;
    d->X = to->x * s;
    d->Y = to->y * s;
    d->Curves->back().Parts.push_back({true, c1->x * s, c1->y * s, c2->x * s, c2->y * s, d->X, d->Y});
    return 0;
}

void SetPoint(const TPDFMatrix& m, double x, double y, double* out)
{
    const TPDFPoint p = TransformPoint(m, {x, y});
    out[0] = p.x;
    out[1] = p.y;
}

} // namespace

TTTFToVectorConverter::TTTFToVectorConverter(TInstalledFontSource* source) : FSource(source ? source : &DefaultSource())
{
    // Arial is the face until SetFont names another.
    FFont.Face = "Arial";
}

TTTFToVectorConverter::~TTTFToVectorConverter()
{
    if (FFace)
        FT_Done_Face(static_cast<FT_Face>(FFace));
    if (FLibrary)
        FT_Done_FreeType(static_cast<FT_Library>(FLibrary));
}

void TTTFToVectorConverter::SetFont(const TPDFSystemFont& font)
{
    FFont = font;
    // An empty face name also falls back to Arial.
    if (FFont.Face.empty())
        FFont.Face = "Arial";
    // Clearing FOpened makes the next outline open the new face.
    FOpened = false;
}

void TTTFToVectorConverter::Open()
{
    // FOpened is set before any step can fail, so a font that is not found is not searched for
    // again until SetFont.
    FOpened = true;
    if (FFace) {
        FT_Done_Face(static_cast<FT_Face>(FFace));
        FFace = nullptr;
    }
    const std::string path = FSource->FindFontFile(FFont.Face, FFont.Bold, FFont.Italic);
    // FreeType reads a memory face in place without copying it, so FData is kept as a member for
    // as long as FFace lives.
    FData = path.empty() ? nullptr : InstalledFontFiles().Bytes(path);
    if (!FData)
        return;
    if (!FLibrary) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library))
            return;
        FLibrary = library;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(static_cast<FT_Library>(FLibrary), reinterpret_cast<const FT_Byte*>(FData->View().data()),
                           FT_Long(FData->View().size()), 0, &face))
        return;
    FFace = face;
    // Symbol fonts answer through their own charmap.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
}

void TTTFToVectorConverter::BuildGlyphOutline(uint32_t charCode)
{
    Curves.clear();
    Advance = 0;
    Found = false;
    if (!FOpened)
        Open();
    auto* face = static_cast<FT_Face>(FFace);
    if (!face)
        return;
    FT_UInt glyph = FT_Get_Char_Index(face, charCode);
    // Symbol charmaps place single-byte codes at U+F000 plus the code, so code 0x41, for example,
    // is tried again as 0xF041.
    if (glyph == 0 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL && charCode < 256)
        glyph = FT_Get_Char_Index(face, 0xF000 + charCode);
    // NO_SCALE gives font units. The check for zero units_per_EM guards the division below, and a
    // face with 2048 units scales each unit to about 0.488.
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->units_per_EM == 0)
        return;
    TDecomposer decomposer{&Curves, 1000.0 / face->units_per_EM};
    FT_Outline_Funcs funcs{OnMove, OnLine, OnConic, OnCubic, 0, 0};
    // On failure a half-built outline is thrown away, leaving no contours and Found false.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &decomposer) != 0) {
        Curves.clear();
        return;
    }
    // The advance uses the same scale as the outline.
    Advance = face->glyph->metrics.horiAdvance * decomposer.Scale;
    Found = true;
}

TPDFSimpleTrueTypeRasterizer::TPDFSimpleTrueTypeRasterizer(TInstalledFontSource* source) : FSource(source)
{
}

int TPDFSimpleTrueTypeRasterizer::DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix,
                                            const std::string& glyphKey, double offsetX, double offsetY)
{
    // Both "CID:" and "GID:" numbers are passed on as the character code looked up in the face's
    // charmap. A glyph-name key, or code 0, draws nothing.
    int64_t code = GlyphKeyNumber(glyphKey, "CID:");
    if (code < 0)
        code = GlyphKeyNumber(glyphKey, "GID:");
    if (code <= 0)
        return 0;
    // Each call makes a new converter, which finds and opens the face again for every glyph it
    // draws.
    TTTFToVectorConverter converter(FSource);
    converter.SetFont(FFont);
    converter.BuildGlyphOutline(uint32_t(code));
    // A font that is not installed, or lacks the character, draws nothing:
    // that is a failure, so the caller does not take the glyph as drawn.
    if (!converter.Found)
        return 0;
    // With no canvas the call still reports whether the glyph exists.
    if (canvas) {
        const TPDFMatrix m = MatrixMultiply(TPDFMatrix{1, 0, 0, 1, offsetX, offsetY}, matrix);
        double p[6];
        for (const TFontContour& contour : converter.Curves) {
            SetPoint(m, contour.StartX, contour.StartY, p + 0);
            canvas->MoveTo(p[0], p[1]);
            for (const TFontCurvePart& part : contour.Parts) {
                SetPoint(m, part.X3, part.Y3, p + 4);
                if (part.Spline) {
                    SetPoint(m, part.X1, part.Y1, p + 0);
                    SetPoint(m, part.X2, part.Y2, p + 2);
                    canvas->CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
                } else
                    canvas->LineTo(p[4], p[5]);
            }
            // Each contour is closed explicitly, because FreeType's closed outlines end without a
            // return segment to their start.
            canvas->ClosePath();
        }
    }
    return 1;
}

} // namespace pw::pdf
