#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"

#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <algorithm>

namespace pw::pdf {

namespace {

// Composite glyphs nest at most this deep.
constexpr int MaxCompositeDepth = 4;

// The parser of no font at all, shared by every rasterizer without one.
std::shared_ptr<const TPDFTrueTypeParser> EmptyFont()
{
    static const auto* const empty =
        new std::shared_ptr<const TPDFTrueTypeParser>(std::make_shared<const TPDFTrueTypeParser>());
    return *empty;
}

} // namespace

TPDFTrueTypeRasterizer2::TPDFTrueTypeRasterizer2(TInstalledFontSource* source)
    : FSource(source ? source : &DefaultInstalledFontSource()), FParser(EmptyFont())
{
}

void TPDFTrueTypeRasterizer2::Load(std::shared_ptr<const TPDFTrueTypeParser> parser)
{
    FShapes.Clear();
    FParser = parser ? std::move(parser) : EmptyFont();
    FCFF = FParser->IsCFF() > 0 && !FParser->Data().empty();
    uint32_t offset = 0, length = 0;
    FOutlines = FParser->GlyphCount() > 0 && FParser->FindTable("glyf", offset, length);
}

void TPDFTrueTypeRasterizer2::LoadFromString(std::string data)
{
    auto parser = std::make_shared<TPDFTrueTypeParser>();
    parser->LoadFromString(std::move(data));
    Load(std::move(parser));
    FInstalled = false;
}

std::size_t TPDFTrueTypeRasterizer2::MemoryUse() const
{
    // The parser's tables take about as much again as the program; an installed font is the process's.
    return sizeof(*this) + FShapes.MemoryUse() + (FInstalled ? 0 : 2 * FParser->Data().size());
}

void TPDFTrueTypeRasterizer2::LoadSystemFontData()
{
    // A collection file is read whole; the parser takes its first font.
    TInstalledFontFiles& files = InstalledFontFiles();
    std::string path = FSource->FindFontFile(FFont.Face, FFont.Bold, FFont.Italic);
    bool tooLarge = false;
    std::shared_ptr<const TPDFTrueTypeParser> font = path.empty() ? nullptr : files.Font(path, &tooLarge);
    if (tooLarge) {
        FFont.Face = "Arial";
        path = FSource->FindFontFile(FFont.Face, FFont.Bold, FFont.Italic);
        font = path.empty() ? nullptr : files.Font(path);
    }
    Load(std::move(font));
    FInstalled = true;
}

void TPDFTrueTypeRasterizer2::SetWidthsFromFont(const TGlyphNames& names, TGlyphWidths& widths) const
{
    for (std::size_t code = 0; code < names.size(); ++code) {
        if (names[code].empty())
            continue;
        const int glyph = FParser->GlyphIndexOfName(names[code]);
        if (glyph >= 0)
            widths[code] = FParser->GetAdvance(glyph);
    }
}

int TPDFTrueTypeRasterizer2::LookUpLowByte(int platformID, int encodingID, int64_t n)
{
    const int index = FParser->FindCmap(platformID, encodingID);
    if (index < 0 || n < 0 || n > 255)
        return 0;
    return FParser->CmapLowByteGlyph(index, uint8_t(n));
}

int TPDFTrueTypeRasterizer2::ChooseGlyph(const std::string& glyphKey)
{
    int g = 0;
    const int64_t gid = GlyphKeyNumber(glyphKey, "GID:");
    const int64_t cid = GlyphKeyNumber(glyphKey, "CID:");
    if (gid >= 0 && gid < FParser->GlyphCount())
        g = int(gid);
    const int64_t n = gid >= 0 ? gid : cid;
    // An installed stand-in of a composite font is asked for characters:
    // its CID keys are Unicode values, which a low byte would confuse with
    // any other character ending in the same byte.
    const bool character = FInstalled && !FSymbolic && cid >= 0;
    // Character codes of symbolic fonts, and of every other CID key, go
    // through the font's own cmap before a glyph is chosen.
    if (!character && ((FSymbolic && n >= 0) || cid >= 0)) {
        if (const int found = LookUpLowByte(3, 0, n))
            g = found;
        if (g == 0)
            g = LookUpLowByte(1, 0, n);
        if (g == 0)
            g = LookUpLowByte(3, 1, n);
    }
    if (g == 0) {
        const int index = FParser->FindCmap(3, 1);
        if (index >= 0) {
            const uint32_t value = cid >= 0 ? uint32_t(cid) : GlyphNameToUnicode(glyphKey);
            if (value != 0)
                g = FParser->CmapGlyph(index, value);
        }
    }
    // Only a standard glyph name has a Mac Roman code; any other key taking
    // code 0 would draw that code's glyph (often .null) instead of .notdef.
    const int standard = StandardGlyphIndex(glyphKey);
    if (g == 0 && standard > 0) {
        const int index = FParser->FindCmap(1, 0);
        if (index >= 0 && FParser->Cmaps()[std::size_t(index)].Codes.size() == 256) {
            const int code = StandardGlyphCode(standard, ENCODING_MACROMAN);
            if (code >= 0)
                g = FParser->Cmaps()[std::size_t(index)].Glyphs[std::size_t(code)];
        }
    }
    if (g == 0 && FParser->NameCount() > 0) {
        const int found = FParser->GlyphIndexOfName(glyphKey);
        if (found > 0)
            g = found;
    }
    return g;
}

int TPDFTrueTypeRasterizer2::DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey,
                                       double offsetX, double offsetY)
{
    // A font without TrueType outlines (none at all, or CFF ones) draws nothing.
    if (!FOutlines)
        return 0;
    const TPDFGenericShape* shape = FShapes.Find(glyphKey);
    if (!shape) {
        TPDFGenericShape& added = FShapes.Add(glyphKey);
        const double scale = 1000.0 / FParser->UnitsPerEm();
        std::vector<int> path;
        RecordGlyph(added, ChooseGlyph(glyphKey), TPDFMatrix{scale, 0, 0, scale, 0, 0}, path);
        shape = &added;
    }
    if (canvas)
        DrawShapeOnCanvas(*canvas, *shape, MatrixMultiply(TPDFMatrix{1, 0, 0, 1, offsetX, offsetY}, matrix));
    return 1;
}

void TPDFTrueTypeRasterizer2::RecordGlyph(TPDFGenericShape& shape, int glyphIndex, const TPDFMatrix& m,
                                          std::vector<int>& path)
{
    const TTrueTypeGlyph glyph = FParser->GetGlyph(glyphIndex);
    if (glyph.NumberOfContours > 0) {
        RecordSimple(shape, glyph, m);
        return;
    }
    if (int(path.size()) >= MaxCompositeDepth)
        return;
    path.push_back(glyphIndex);
    for (const TTrueTypeComponent& component : glyph.Components) {
        // A component that includes a glyph on the way here would never end.
        if (std::find(path.begin(), path.end(), int(component.GlyphIndex)) != path.end())
            continue;
        TPDFMatrix local;
        if (component.Flags & TT_ARGS_ARE_XY_VALUES) {
            local.e = component.Argument1;
            local.f = component.Argument2;
        }
        if (component.Flags & TT_WE_HAVE_A_SCALE) {
            local.a = local.d = component.XScale;
        } else if (component.Flags & TT_WE_HAVE_AN_X_AND_Y_SCALE) {
            local.a = component.XScale;
            local.d = component.YScale;
        } else if (component.Flags & TT_WE_HAVE_A_TWO_BY_TWO) {
            local.a = component.XScale;
            local.b = component.Scale01;
            local.c = component.Scale10;
            local.d = component.YScale;
        }
        RecordGlyph(shape, component.GlyphIndex, MatrixMultiply(local, m), path);
    }
    path.pop_back();
}

void TPDFTrueTypeRasterizer2::RecordSimple(TPDFGenericShape& shape, const TTrueTypeGlyph& glyph, const TPDFMatrix& m)
{
    struct TPoint {
        double x, y;
    };
    auto point = [&](std::size_t i) {
        const TPDFPoint p = TransformPoint(m, {double(glyph.X[i]), double(glyph.Y[i])});
        return TPoint{p.x, p.y};
    };
    auto onCurve = [&](std::size_t i) { return (glyph.Flags[i] & 1) != 0; };
    auto mid = [](TPoint a, TPoint b) { return TPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    std::size_t first = 0;
    for (const uint16_t endPoint : glyph.EndPoints) {
        const std::size_t last = endPoint;
        if (last >= glyph.X.size() || last < first) {
            first = last + 1;
            continue;
        }
        // A contour starts on the curve: at its first on-curve point of the
        // two ends, else halfway between two off-curve ends.
        TPoint start;
        std::size_t from = first, to = last;
        if (onCurve(first)) {
            start = point(first);
            from = first + 1;
        } else if (onCurve(last)) {
            start = point(last);
            to = last - 1;
        } else
            start = mid(point(first), point(last));
        shape.MoveTo(start.x, start.y);
        bool pending = false;
        TPoint control{};
        for (std::size_t i = from; i <= to && i <= last && from <= last; ++i) {
            const TPoint p = point(i);
            if (onCurve(i)) {
                if (pending)
                    shape.QuadTo(control.x, control.y, p.x, p.y);
                else
                    shape.LineTo(p.x, p.y);
                pending = false;
            } else {
                if (pending) {
                    const TPoint between = mid(control, p);
                    shape.QuadTo(control.x, control.y, between.x, between.y);
                }
                control = p;
                pending = true;
            }
            if (i == last)
                break;
        }
        if (pending)
            shape.QuadTo(control.x, control.y, start.x, start.y);
        else
            shape.LineTo(start.x, start.y);
        shape.ClosePath();
        first = last + 1;
    }
}

namespace {

// The CFF decoder of an OpenType program with CFF outlines; none for any
// other program.
std::unique_ptr<TPDFFontRasterizer> CreateCFFProgramRasterizer(std::string_view program)
{
    TPDFTrueTypeParser directory;
    directory.LoadDirectory(program);
    if (directory.IsCFF() == 0)
        return nullptr;
    auto decoder = std::make_unique<TPDFType1Decoder>();
    decoder->LoadCFF(program);
    return decoder;
}

} // namespace

std::unique_ptr<TPDFFontRasterizer> CreateFontProgramRasterizer(std::string program)
{
    if (std::unique_ptr<TPDFFontRasterizer> decoder = CreateCFFProgramRasterizer(program))
        return decoder;
    auto rasterizer = std::make_unique<TPDFTrueTypeRasterizer2>();
    rasterizer->LoadFromString(std::move(program));
    return rasterizer;
}

std::unique_ptr<TPDFFontRasterizer> CreateDingbatsRasterizer()
{
    // The program is kept for the process; the CFF decoder reads it in place.
    const std::string& program = GetDingbatsFontProgram();
    if (std::unique_ptr<TPDFFontRasterizer> decoder = CreateCFFProgramRasterizer(program))
        return decoder;
    return CreateFontProgramRasterizer(program);
}

} // namespace pw::pdf
