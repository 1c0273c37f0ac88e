#include "pdf/fonts/LeafPDFFontRasterizer.h"

namespace pw::pdf {

TPDFGlyphMatrix MultiplyGlyphMatrix(const TPDFGlyphMatrix& l, const TPDFGlyphMatrix& r)
{
    TPDFGlyphMatrix m;
    m.a = l.a * r.a + l.b * r.c;
    m.b = l.a * r.b + l.b * r.d;
    m.c = l.c * r.a + l.d * r.c;
    m.d = l.c * r.b + l.d * r.d;
    m.e = l.e * r.a + l.f * r.c + r.e;
    m.f = l.e * r.b + l.f * r.d + r.f;
    return m;
}

void TPDFGlyphShape::Replay(TPDFGlyphCanvas& canvas, const TPDFGlyphMatrix& m) const
{
    double p[6];
    for (const TCommand& command : FCommands) {
        const double* v = command.Values;
        for (int i = 0; i < 3; ++i)
            m.Apply(v[2 * i], v[2 * i + 1], p[2 * i], p[2 * i + 1]);
        switch (command.Kind) {
        case MoveToKind:
            canvas.MoveTo(p[0], p[1]);
            break;
        case LineToKind:
            canvas.LineTo(p[0], p[1]);
            break;
        case CurveToKind:
            canvas.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case QuadToKind:
            canvas.QuadTo(p[0], p[1], p[2], p[3]);
            break;
        case ClosePathKind:
            canvas.ClosePath();
            break;
        }
    }
}

const TPDFGlyphShape* TPDFGlyphShapeCache::Find(std::string_view key) const
{
    const auto it = FShapes.find(std::string(key));
    return it == FShapes.end() ? nullptr : it->second.get();
}

TPDFGlyphShape& TPDFGlyphShapeCache::Add(std::string_view key)
{
    auto& slot = FShapes[std::string(key)];
    slot = std::make_unique<TPDFGlyphShape>();
    return *slot;
}

int64_t GlyphKeyNumber(std::string_view key, std::string_view prefix)
{
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix)
        return -1;
    int64_t value = 0;
    for (char c : key.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > 0xFFFFFFFFll)
            return -1;
    }
    return value;
}

} // namespace pw::pdf
