/*
 * Turns glyph outlines into plain data so tests can compare them. TRecordingCanvas records the
 * path calls that a rasterizer makes as contours of line and cubic segments. FreeTypeOutline
 * builds the same shape from FreeType through four callbacks that fill a TFreeTypeSink. Both
 * sources raise quadratics to cubics the same way and pass through NormalizeOutline, which makes
 * differences in how a contour is closed disappear. CompareOutlines then names the first
 * difference it finds. Each FreeType helper opens and frees its own library and face on every
 * call, so no state is shared between calls.
 */
#include "GlyphTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <fstream>
#include <sstream>

namespace pw::test {

namespace {

bool Near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

// Removes at most one segment: the last one, and only if it is a line ending within 1e-4 of the
// contour's start. A curve that ends at the start is kept.
void DropClosingLine(TOutlineContour& contour)
{
    if (!contour.Segments.empty()) {
        const TOutlineSegment& last = contour.Segments.back();
        if (last.Kind == 'L' && Near(last.P[0], contour.StartX, 1e-4) && Near(last.P[1], contour.StartY, 1e-4))
            contour.Segments.pop_back();
    }
}

// X and Y hold the current point in scaled units, because the conic callback needs the segment's
// start point to raise it to a cubic.
struct TFreeTypeSink {
    TOutline Outline;
    double Scale = 1;
    double X = 0, Y = 0;
};

int FTMove(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<TFreeTypeSink*>(user);
    sink->X = to->x * sink->Scale;
    sink->Y = to->y * sink->Scale;
    // A move starts a new contour; the line, conic and cubic callbacks append to Outline.back(),
    // so they rely on a move coming first.
    sink->Outline.push_back({sink->X, sink->Y, {}});
    return 0;
}

int FTLine(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<TFreeTypeSink*>(user);
    sink->X = to->x * sink->Scale;
    sink->Y = to->y * sink->Scale;
    sink->Outline.back().Segments.push_back({'L', {sink->X, sink->Y, 0, 0, 0, 0}});
    return 0;
}

int FTConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<TFreeTypeSink*>(user);
    const double cx = control->x * sink->Scale, cy = control->y * sink->Scale;
    const double x = to->x * sink->Scale, y = to->y * sink->Scale;
    // The quadratic is raised to a cubic with c1 = start + 2/3·(control − start) and c2 = end +
    // 2/3·(control − end). For example, start (0,0), control (3,0) and end (3,3) give c1 (2,0) and
    // c2 (3,1).
    sink->Outline.back().Segments.push_back({'C',
                                             {sink->X + 2.0 / 3 * (cx - sink->X), sink->Y + 2.0 / 3 * (cy - sink->Y),
                                              x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y}});
    sink->X = x;
    sink->Y = y;
    return 0;
}

int FTCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<TFreeTypeSink*>(user);
    const double s = sink->Scale;
    sink->X = to->x * s;
    sink->Y = to->y * s;
    sink->Outline.back().Segments.push_back({'C', {c1->x * s, c1->y * s, c2->x * s, c2->y * s, sink->X, sink->Y}});
    return 0;
}

// Joins n values with commas using the stream's default precision of six significant digits, so
// the message can round values that differ by less than the tolerance.
std::string PointText(const double* p, int n)
{
    std::ostringstream out;
    for (int i = 0; i < n; ++i)
        out << (i ? "," : "") << p[i];
    return out.str();
}

} // namespace

void TRecordingCanvas::MoveTo(double x, double y)
{
    ++Calls;
    Log += 'M';
    FContours.push_back({x, y, {}});
    FX = x;
    FY = y;
}

void TRecordingCanvas::LineTo(double x, double y)
{
    ++Calls;
    Log += 'L';
    // A segment with no MoveTo before it opens a contour at the current point, which starts at
    // (0,0).
    if (FContours.empty())
        FContours.push_back({FX, FY, {}});
    FContours.back().Segments.push_back({'L', {x, y, 0, 0, 0, 0}});
    FX = x;
    FY = y;
}

void TRecordingCanvas::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    ++Calls;
    Log += 'C';
    if (FContours.empty())
        FContours.push_back({FX, FY, {}});
    FContours.back().Segments.push_back({'C', {x1, y1, x2, y2, x3, y3}});
    FX = x3;
    FY = y3;
}

void TRecordingCanvas::QuadTo(double cx, double cy, double x, double y)
{
    ++Calls;
    Log += 'Q';
    if (FContours.empty())
        FContours.push_back({FX, FY, {}});
    // Uses the same two-thirds raising as FTConic, so a quadratic from either source compares
    // equal.
    FContours.back().Segments.push_back(
        {'C',
         {FX + 2.0 / 3 * (cx - FX), FY + 2.0 / 3 * (cy - FY), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y}});
    FX = x;
    FY = y;
}

// Adds no segment: the close is implied and the closing line is removed later. The call only
// returns the current point to the contour's start; later segments still go to the same contour
// until the next MoveTo.
void TRecordingCanvas::ClosePath()
{
    ++Calls;
    Log += 'Z';
    if (!FContours.empty()) {
        FX = FContours.back().StartX;
        FY = FContours.back().StartY;
    }
}

TOutline TRecordingCanvas::Outline() const
{
    // Normalizes a copy, so FContours is left unchanged and repeated calls give the same result.
    return NormalizeOutline(FContours);
}

TOutline NormalizeOutline(TOutline outline)
{
    TOutline result;
    for (TOutlineContour& contour : outline) {
        // A line of no length draws nothing; FreeType leaves some out.
        double x = contour.StartX, y = contour.StartY;
        std::vector<TOutlineSegment> kept;
        for (const TOutlineSegment& segment : contour.Segments) {
            // The running point tracks each segment's end, whether or not the segment is kept.
            // Only a line that ends within 1e-9 of that point is dropped; a curve is kept even if
            // it has no length.
            const double endX = segment.Kind == 'L' ? segment.P[0] : segment.P[4];
            const double endY = segment.Kind == 'L' ? segment.P[1] : segment.P[5];
            if (segment.Kind != 'L' || !Near(endX, x, 1e-9) || !Near(endY, y, 1e-9))
                kept.push_back(segment);
            x = endX;
            y = endY;
        }
        contour.Segments = std::move(kept);
        // This runs after the zero-length lines are removed. A closing line followed by a line of
        // no length is therefore still found at the end and dropped.
        DropClosingLine(contour);
        if (!contour.Segments.empty())
            result.push_back(std::move(contour));
    }
    return result;
}

TOutline FreeTypeOutline(const std::string& fontFile, uint32_t glyphOrCode, bool byCode, bool& ok, long faceIndex,
                         const int* glyfXMin)
{
    // ok becomes true only if decomposing succeeds. Every earlier failure returns with ok false.
    ok = false;
    TFreeTypeSink sink;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return {};
    FT_Face face = nullptr;
    if (!FT_New_Face(library, fontFile.c_str(), faceIndex, &face)) {
        // A code with no mapping in the charmap gives glyph 0, which is then loaded like any other
        // glyph.
        const FT_UInt glyph = byCode ? FT_Get_Char_Index(face, glyphOrCode) : glyphOrCode;
        // Points stay in font units with no hinting. The format check rejects glyphs that are not
        // outlines, such as bitmaps.
        if (!FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            // For example, 2048 units per em give a scale of 0.48828125, so x = 1024 becomes 500.
            sink.Scale = 1000.0 / face->units_per_EM;
            if (glyfXMin)
                FT_Outline_Translate(&face->glyph->outline, *glyfXMin - face->glyph->metrics.horiBearingX, 0);
            // Shift 0 and delta 0 pass coordinates to the callbacks unchanged; the sink does all
            // the scaling.
            FT_Outline_Funcs funcs{FTMove, FTLine, FTConic, FTCubic, 0, 0};
            ok = FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) == 0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return NormalizeOutline(std::move(sink.Outline));
}

int FreeTypeGlyphCount(const std::string& fontFile, long faceIndex)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return 0;
    FT_Face face = nullptr;
    int count = 0;
    if (!FT_New_Face(library, fontFile.c_str(), faceIndex, &face)) {
        count = int(face->num_glyphs);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return count;
}

int FreeTypeGlyphIndex(const std::string& fontFile, const std::string& name)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return -1;
    FT_Face face = nullptr;
    int index = -1;
    if (!FT_New_Face(library, fontFile.c_str(), 0, &face)) {
        const FT_UInt found = FT_Get_Name_Index(face, name.c_str());
        // FT_Get_Name_Index returns 0 both for an unknown name and for .notdef, so 0 counts as
        // found only when .notdef was asked for.
        if (found != 0 || name == ".notdef")
            index = int(found);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return index;
}

std::string FreeTypeGlyphName(const std::string& fontFile, uint32_t glyph)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return {};
    FT_Face face = nullptr;
    std::string name;
    if (!FT_New_Face(library, fontFile.c_str(), 0, &face)) {
        char buffer[256] = {};
        if (FT_HAS_GLYPH_NAMES(face) && !FT_Get_Glyph_Name(face, glyph, buffer, sizeof buffer))
            name = buffer;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return name;
}

std::string CompareOutlines(const TOutline& expected, const TOutline& actual, double tolerance)
{
    // Checks run in a fixed order: contour count, each contour's start, its segment count, then
    // each segment's kind and coordinates. Only the first failing check is reported.
    if (expected.size() != actual.size())
        return "contours: expected " + std::to_string(expected.size()) + ", got " + std::to_string(actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        const TOutlineContour& e = expected[c];
        const TOutlineContour& a = actual[c];
        const std::string where = "contour " + std::to_string(c);
        if (!Near(e.StartX, a.StartX, tolerance) || !Near(e.StartY, a.StartY, tolerance))
            return where + " start: expected " + PointText(&e.StartX, 1) + "," + PointText(&e.StartY, 1) + ", got " +
                   PointText(&a.StartX, 1) + "," + PointText(&a.StartY, 1);
        if (e.Segments.size() != a.Segments.size())
            return where + " segments: expected " + std::to_string(e.Segments.size()) + ", got " +
                   std::to_string(a.Segments.size());
        for (std::size_t s = 0; s < e.Segments.size(); ++s) {
            const TOutlineSegment& es = e.Segments[s];
            const TOutlineSegment& as = a.Segments[s];
            // A line compares only its endpoint; the other four slots in P are not compared.
            const int n = es.Kind == 'L' ? 2 : 6;
            bool same = es.Kind == as.Kind;
            for (int i = 0; same && i < n; ++i)
                same = Near(es.P[i], as.P[i], tolerance);
            if (!same)
                return where + " segment " + std::to_string(s) + ": expected " + es.Kind + PointText(es.P, n) +
                       ", got " + as.Kind + PointText(as.P, as.Kind == 'L' ? 2 : 6);
        }
    }
    return {};
}

// Shifts every x coordinate: the start and the even indexes of P. All y values are left unchanged.
void ShiftOutline(TOutline& outline, double dx)
{
    for (TOutlineContour& contour : outline) {
        contour.StartX += dx;
        for (TOutlineSegment& segment : contour.Segments)
            for (int i = 0; i < 6; i += 2)
                segment.P[i] += dx;
    }
}

std::string ReadBinaryFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

} // namespace pw::test
