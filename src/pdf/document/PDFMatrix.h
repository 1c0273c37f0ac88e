#pragma once

// The 2x3 matrices of PDF in the row-vector convention: a point (x, y) maps
// to (a*x + c*y + e, b*x + d*y + f).

namespace pw::pdf {

struct TPDFMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct TPDFPoint {
    double x = 0, y = 0;
};

// result := left x right. Both inputs are read before result is written, so
// result may be either of them. Concatenating M to the CTM is CTM := M x CTM.
void MatrixMultiply(TPDFMatrix& result, const TPDFMatrix& left, const TPDFMatrix& right);
// The same product as a value, for building a matrix in one expression.
inline TPDFMatrix MatrixMultiply(const TPDFMatrix& left, const TPDFMatrix& right)
{
    TPDFMatrix result;
    MatrixMultiply(result, left, right);
    return result;
}
TPDFPoint TransformPoint(const TPDFMatrix& m, TPDFPoint p);
// Whether all six numbers of m are finite.
bool MatrixIsFinite(const TPDFMatrix& m);
// The matrix that undoes m; false, leaving result alone, when m flattens the
// plane or the inverse leaves the number range.
bool MatrixInvert(TPDFMatrix& result, const TPDFMatrix& m);

} // namespace pw::pdf
