/*
 * Works out whether, and where, a viewer shows an annotation of a page. PDFShownAppearance takes
 * an /Annots item and rejects it for its flags, its optional content or a missing /Rect. It then
 * asks NormalAppearance for the stream to draw, and Placement for the matrix that maps that
 * stream's transformed bounding box onto the rectangle. Optional content is checked twice: once on
 * the annotation and once on the chosen appearance stream.
 */
#include "pdf/document/PDFAnnots.h"

#include "pdf/document/PDFOptionalContent.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Annotation flags that keep an annotation off the screen.
constexpr int64_t AnnotationHidden = 2;
constexpr int64_t AnnotationNoView = 32;

// The normal appearance: /AP /N itself, or its entry named by /AS. Its
// object number goes to number (0 for a direct one).
const TPDFStream* NormalAppearance(const TPDFDictionary& annotation, int64_t& number)
{
    const auto* appearances = PDFCast<TPDFDictionary>(annotation.GetValue("AP", true));
    const TPDFObject* normal = appearances ? appearances->GetValue("N") : nullptr;
    // When /N is a dictionary of states, /AS must name one of them; with no /AS the result is
    // none.
    if (const auto* states = PDFCast<TPDFDictionary>(PDFDereference(normal))) {
        const auto* state = PDFCast<TPDFName>(annotation.GetValue("AS", true));
        normal = state ? states->GetValue(state->GetValue()) : nullptr;
    }
    // A stream reached through a reference takes the number from the reference; a stream reached
    // directly that is itself indirect takes its own number.
    number = 0;
    if (const auto* reference = PDFCast<TPDFIndRef>(normal))
        number = reference->ReferencedNumber();
    const auto* stream = PDFCast<TPDFStream>(PDFDereference(normal));
    if (stream && number == 0 && stream->IsIndirect())
        number = stream->ObjectNumber();
    // A stream without a dictionary has no /BBox to read, so it counts as none.
    return stream && stream->GetDictionary() ? stream : nullptr;
}

// The matrix that takes the appearance's box, as its own matrix turns it,
// onto the rectangle; false when there is no box or nothing to see.
bool Placement(const TPDFStream& appearance, const double rect[4], TPDFMatrix& placement)
{
    const TPDFDictionary& dictionary = *appearance.GetDictionary();
    double box[4];
    if (!PDFFixedNumbers(dictionary.GetValue("BBox"), box, 4))
        return false;
    TPDFMatrix matrix;
    double m[6];
    if (PDFFixedNumbers(dictionary.GetValue("Matrix"), m, 6))
        matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    // All four corners are transformed because a rotating or skewing /Matrix can move any of them
    // to the extremes.
    const TPDFPoint corners[4] = {TransformPoint(matrix, {box[0], box[1]}), TransformPoint(matrix, {box[2], box[1]}),
                                  TransformPoint(matrix, {box[2], box[3]}), TransformPoint(matrix, {box[0], box[3]})};
    double x1 = corners[0].x, y1 = corners[0].y, x2 = x1, y2 = y1;
    for (const TPDFPoint& corner : corners) {
        x1 = std::min(x1, corner.x);
        y1 = std::min(y1, corner.y);
        x2 = std::max(x2, corner.x);
        y2 = std::max(y2, corner.y);
    }
    const double width = rect[2] - rect[0], height = rect[3] - rect[1];
    // The comparisons are written negated so that NaN sizes fail as well.
    if (!(x2 > x1) || !(y2 > y1) || !(width > 0) || !(height > 0))
        return false;
    // Scales each axis separately, then shifts the box's lower-left corner onto the rectangle's.
    // Example: a box from 0 0 to 100 50 under the identity matrix, placed on 10 20 210 120, gives
    // sx = 2 and sy = 2, so the placement is {2, 0, 0, 2, 10, 20}.
    const double sx = width / (x2 - x1), sy = height / (y2 - y1);
    placement = {sx, 0, 0, sy, rect[0] - x1 * sx, rect[1] - y1 * sy};
    return MatrixIsFinite(placement);
}

} // namespace

bool PDFShownAppearance(const TPDFObject* item, const TPDFOptionalContent& optional, TPDFShownAppearance& shown)
{
    const auto* annotation = PDFCast<TPDFDictionary>(PDFDereference(item));
    if (!annotation)
        return false;
    const auto* flags = PDFCast<TPDFNumeric>(annotation->GetValue("F", true));
    // A flags value that is not numeric, or whose size is 1e15 or more, counts as 0, which keeps
    // the int64 cast in range.
    const int64_t bits = flags && std::abs(flags->GetValue()) < 1e15 ? int64_t(flags->GetValue()) : 0;
    if ((bits & (AnnotationHidden | AnnotationNoView)) != 0)
        return false;
    if (!optional.Shows(*annotation))
        return false;
    double rect[4];
    if (!PDFFixedNumbers(annotation->GetValue("Rect"), rect, 4))
        return false;
    // Sorting the coordinates lets a rectangle written with its corners swapped still give a
    // positive width and height.
    const double sorted[4] = {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
                              std::max(rect[1], rect[3])};
    const TPDFStream* appearance = NormalAppearance(*annotation, shown.ObjectNumber);
    // shown.ObjectNumber and shown.Placement may already be written when false is returned, so
    // callers should read shown only after true.
    if (!appearance || !Placement(*appearance, sorted, shown.Placement))
        return false;
    if (!optional.Shows(*appearance->GetDictionary()))
        return false;
    shown.Form = appearance;
    return true;
}

} // namespace pw::pdf
