#pragma once

// Glyph outlines as data for tests: a canvas that records what a rasterizer
// draws, FreeType's outline of the same glyph as the independent reading, and
// a comparison that tolerates the two ways of closing a contour.

#include "pdf/fonts/LeafPDFFontRasterizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pw::test {

struct TOutlineSegment {
    char Kind; // 'L' line, 'C' cubic (quadratics are raised to cubics)
    double P[6];
};

struct TOutlineContour {
    double StartX = 0, StartY = 0;
    std::vector<TOutlineSegment> Segments;
};

using TOutline = std::vector<TOutlineContour>;

class TRecordingCanvas : public pdf::TPDFOutlineCanvas {
public:
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void QuadTo(double cx, double cy, double x, double y) override;
    void ClosePath() override;

    // Contours without segments are dropped; a last line back to the start
    // is dropped too, as closing implies it, and so are lines of no length.
    TOutline Outline() const;
    int Calls = 0;
    std::string Log; // one letter per call: M L C Q Z

private:
    TOutline FContours;
    double FX = 0, FY = 0;
};

// Drops the closing lines and empty contours of an outline made elsewhere.
TOutline NormalizeOutline(TOutline outline);

// FreeType's unhinted outline of a glyph number in 1/1000 em (font units
// scaled by 1000 / units per em), or of a character code when byCode.
// Empty with ok false when FreeType cannot load it.
// FreeType moves TrueType outlines so that the box's left edge lies at the
// hmtx side bearing; with glyfXMin given it is moved back to the glyf's own
// coordinates.
TOutline FreeTypeOutline(const std::string& fontFile, uint32_t glyphOrCode, bool byCode, bool& ok, long faceIndex = 0,
                         const int* glyfXMin = nullptr);
// The number of glyphs, 0 when FreeType cannot open the file.
int FreeTypeGlyphCount(const std::string& fontFile, long faceIndex = 0);
// FreeType's number of a glyph name, -1 when none.
int FreeTypeGlyphIndex(const std::string& fontFile, const std::string& name);
// FreeType's glyph name of a glyph number, empty when none.
std::string FreeTypeGlyphName(const std::string& fontFile, uint32_t glyph);

void ShiftOutline(TOutline& outline, double dx);

// Empty when equal within tolerance; else what differs first.
std::string CompareOutlines(const TOutline& expected, const TOutline& actual, double tolerance = 0.01);

// The bytes of a file, empty when it cannot be read.
std::string ReadBinaryFile(const std::string& path);

} // namespace pw::test
