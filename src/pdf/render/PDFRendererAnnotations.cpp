// The annotations of a page, drawn after its content: each one's normal
// appearance, a form whose bounding box (through its own matrix) is fitted
// onto the annotation's rectangle.

#include "pdf/render/PDFRenderer.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/PDFContentRun.h"
#include "pdf/render/PDFImageCache.h"
#include "pdf/render/PDFOptionalContent.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pw::pdf {

namespace {

// Annotation flags that keep an annotation off the screen.
constexpr int64_t AnnotationHidden = 2;
constexpr int64_t AnnotationNoView = 32;

TPDFObject* Resolved(TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

// The normal appearance: /AP /N itself, or its entry named by /AS. Its
// object number goes to number (0 for a direct one).
const TPDFStream* NormalAppearance(const TPDFDictionary& annotation, int32_t& number)
{
    auto* appearances = PDFCast<TPDFDictionary>(annotation.GetValue("AP", true));
    TPDFObject* normal = appearances ? appearances->GetValue("N") : nullptr;
    if (auto* states = PDFCast<TPDFDictionary>(Resolved(normal))) {
        auto* state = PDFCast<TPDFName>(annotation.GetValue("AS", true));
        normal = state ? states->GetValue(state->GetValue()) : nullptr;
    }
    number = 0;
    if (auto* reference = PDFCast<TPDFIndRef>(normal))
        number = reference->ReferencedNumber();
    auto* stream = PDFCast<TPDFStream>(Resolved(normal));
    if (stream && number == 0 && stream->IsIndirect())
        number = stream->ObjectNumber();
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
    if (!(x2 > x1) || !(y2 > y1) || !(width > 0) || !(height > 0))
        return false;
    const double sx = width / (x2 - x1), sy = height / (y2 - y1);
    placement = {sx, 0, 0, sy, rect[0] - x1 * sx, rect[1] - y1 * sy};
    return std::isfinite(placement.a) && std::isfinite(placement.d) && std::isfinite(placement.e) &&
           std::isfinite(placement.f);
}

} // namespace

void TPDFRenderer::DrawAnnotations(TPDFGenericCanvas& canvas, const TPDFDictionary& page,
                                   const TPDFDictionary* resources)
{
    auto* annotations = PDFCast<TPDFArray>(page.GetValue("Annots", true));
    if (!annotations)
        return;
    TPDFContentRun run(FContext, canvas, *FResolver, *FScratch, resources, FCTM);
    Prepare(run);
    for (int i = 0; i < annotations->Count(); ++i) {
        TPDFObject* item = annotations->GetItem(i);
        const int64_t annotationNumber = PDFCast<TPDFIndRef>(item) ? PDFCast<TPDFIndRef>(item)->ReferencedNumber() : -1;
        try {
            auto* annotation = PDFCast<TPDFDictionary>(Resolved(item));
            if (!annotation)
                continue;
            auto* flags = PDFCast<TPDFNumeric>(annotation->GetValue("F", true));
            const int64_t bits = flags && std::abs(flags->GetValue()) < 1e15 ? int64_t(flags->GetValue()) : 0;
            if ((bits & (AnnotationHidden | AnnotationNoView)) != 0)
                continue;
            if (const TPDFObject* marker = annotation->GetValue("OC"); marker && !FOptional->Visible(marker))
                continue;
            double rect[4];
            if (!PDFFixedNumbers(annotation->GetValue("Rect"), rect, 4))
                continue;
            const double sorted[4] = {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]),
                                      std::max(rect[0], rect[2]), std::max(rect[1], rect[3])};
            int32_t number = 0;
            const TPDFStream* appearance = NormalAppearance(*annotation, number);
            TPDFMatrix placement;
            if (!appearance || !Placement(*appearance, sorted, placement))
                continue;
            if (!FOptional->Visible(appearance->GetDictionary()->GetValue("OC")))
                continue;
            run.DrawForm(*appearance, placement, number);
        } catch (const std::exception& error) {
            FContext.Warn(std::string("Annotation not drawn: ") + error.what(), annotationNumber);
        }
    }
}

} // namespace pw::pdf
