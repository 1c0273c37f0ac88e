#pragma once

// The common base of every font rasterizer, and the small drawing surface it
// draws through. The surface lives here, not with the painter canvas, because
// the font layer sits below the renderer: pdf/render's canvas is handed to a
// rasterizer through an adapter that forwards these path calls to it.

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

// 2x3 matrix in the row-vector convention of PDF: (x, y) maps to
// (a*x + c*y + e, b*x + d*y + f). Laid out as the renderer's matrix.
struct TPDFGlyphMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    void Apply(double x, double y, double& outX, double& outY) const
    {
        outX = a * x + c * y + e;
        outY = b * x + d * y + f;
    }
};

// left x right: apply left first, then right.
TPDFGlyphMatrix MultiplyGlyphMatrix(const TPDFGlyphMatrix& left, const TPDFGlyphMatrix& right);

// The path operations of the painter canvas that glyph outlines use; the
// points are device coordinates.
class TPDFGlyphCanvas {
public:
    virtual ~TPDFGlyphCanvas() = default;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void ClosePath() = 0;
};

// A glyph outline recorded once in glyph space (1/1000 em) and replayed
// through any matrix.
class TPDFGlyphShape {
public:
    enum TKind : uint8_t { MoveToKind, LineToKind, CurveToKind, QuadToKind, ClosePathKind };
    struct TCommand {
        TKind Kind;
        double Values[6];
    };

    void MoveTo(double x, double y) { FCommands.push_back({MoveToKind, {x, y, 0, 0, 0, 0}}); }
    void LineTo(double x, double y) { FCommands.push_back({LineToKind, {x, y, 0, 0, 0, 0}}); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        FCommands.push_back({CurveToKind, {x1, y1, x2, y2, x3, y3}});
    }
    void QuadTo(double cx, double cy, double x, double y) { FCommands.push_back({QuadToKind, {cx, cy, x, y, 0, 0}}); }
    void ClosePath() { FCommands.push_back({ClosePathKind, {0, 0, 0, 0, 0, 0}}); }

    const std::vector<TCommand>& Commands() const { return FCommands; }
    bool Empty() const { return FCommands.empty(); }
    // Every point through m.
    void Replay(TPDFGlyphCanvas& canvas, const TPDFGlyphMatrix& m) const;

private:
    std::vector<TCommand> FCommands;
};

// Glyph key -> shape, each built once per rasterizer.
class TPDFGlyphShapeCache {
public:
    // The cached shape, or none.
    const TPDFGlyphShape* Find(std::string_view key) const;
    // A new empty shape stored under the key (replacing any before).
    TPDFGlyphShape& Add(std::string_view key);
    std::size_t Count() const { return FShapes.size(); }
    void Clear() { FShapes.clear(); }

private:
    std::unordered_map<std::string, std::unique_ptr<TPDFGlyphShape>> FShapes;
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
    virtual int DrawGlyph(TPDFGlyphCanvas* canvas, const TPDFGlyphMatrix& matrix, const std::string& glyphKey,
                          double offsetX, double offsetY) = 0;
    // Factor for the font's widths.
    virtual double WidthScale() { return 1.0; }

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
