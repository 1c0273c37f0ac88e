/*
 * Implements PDF matrix products, point mapping, a finiteness check and inversion directly on the
 * six numbers.
 */
#include "pdf/document/PDFMatrix.h"

#include <cmath>
#include <initializer_list>

namespace pw::pdf {

void MatrixMultiply(TPDFMatrix& result, const TPDFMatrix& left, const TPDFMatrix& right)
{
    // Writing result.a first would change l.a before result.b reads it when result aliases left.
    // The local copies keep the aliasing the header allows.
    const TPDFMatrix l = left, r = right;
    result.a = l.a * r.a + l.b * r.c;
    result.b = l.a * r.b + l.b * r.d;
    result.c = l.c * r.a + l.d * r.c;
    result.d = l.c * r.b + l.d * r.d;
    result.e = l.e * r.a + l.f * r.c + r.e;
    result.f = l.e * r.b + l.f * r.d + r.f;
}

TPDFPoint TransformPoint(const TPDFMatrix& m, TPDFPoint p)
{
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

bool MatrixIsFinite(const TPDFMatrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
           std::isfinite(m.f);
}

bool MatrixInvert(TPDFMatrix& result, const TPDFMatrix& m)
{
    // The determinant of the linear part. For example, a=2, d=3, b=c=0 gives 6 and an inverse with
    // a=1/2 and d=1/3.
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det))
        return false;
    const TPDFMatrix inverse{
        m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det, (m.b * m.e - m.a * m.f) / det};
    // A tiny nonzero determinant can still overflow the divisions, so every entry is checked
    // before result is written.
    for (double v : {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f})
        if (!std::isfinite(v))
            return false;
    result = inverse;
    return true;
}

} // namespace pw::pdf
