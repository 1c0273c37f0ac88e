// Contents inside contents: nested runs, Form XObjects, and the Do operator.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

bool IsFinite(const TPDFMatrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
           std::isfinite(m.f);
}

// The numbers of an array of exactly count numbers; false otherwise.
bool Numbers(const TPDFObject* object, double* values, int count)
{
    auto* array = PDFCast<TPDFArray>(object);
    if (!array || array->Count() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        auto* number = PDFCast<TPDFNumeric>(array->GetItem(i));
        if (auto* reference = PDFCast<TPDFIndRef>(array->GetItem(i)))
            number = PDFCast<TPDFNumeric>(reference->Resolve());
        if (!number || !std::isfinite(number->GetValue()))
            return false;
        values[i] = number->GetValue();
    }
    return true;
}

} // namespace

bool TPDFContentRun::RunNested(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                               const TPDFMatrix& matrix, int64_t objectNumber)
{
    return RunNestedClipped(streams, resources, matrix, objectNumber, nullptr);
}

bool TPDFContentRun::RunNestedClipped(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                                      const TPDFMatrix& matrix, int64_t objectNumber, const TClipBox* clip)
{
    const int64_t at = int64_t(FReader.OperatorPosition());
    if (FDepth >= PDFNestingLimit) {
        FContext.Warn("Contents nested more than " + std::to_string(PDFNestingLimit) +
                          " deep; the deeper one is not drawn",
                      objectNumber > 0 ? objectNumber : -1, at);
        return false;
    }
    if (objectNumber > 0)
        for (const TPDFContentRun* run = this; run; run = run->FParent)
            if (run->FObjectNumber == objectNumber) {
                FContext.Warn("Object " + std::to_string(objectNumber) +
                                  " is drawn inside itself; the inner one is not drawn",
                              objectNumber, at);
                return false;
            }
    if (*FOperatorTotal >= FContext.Limits().ContentOperatorLimit) {
        FContext.Warn("Nested contents ran out of their operator budget; the rest is not drawn",
                      objectNumber > 0 ? objectNumber : -1, at);
        return false;
    }
    TPDFMatrix ctm;
    MatrixMultiply(ctm, matrix, FState.CTM);
    if (!IsFinite(ctm)) {
        WarnOnce(FWarnedMatrix, "A matrix that leaves the number range is ignored");
        return false;
    }

    // A path being built cannot outlive a content drawn on the same canvas.
    if (FPathOpen) {
        FCanvas.EndPath();
        FPathOpen = false;
    }
    TPDFContentRun nested(FContext, FCanvas, FResolver, FScratch, resources ? resources : FResources, ctm);
    nested.FState = FState;
    nested.FState.CTM = ctm;
    nested.FParent = this;
    nested.FDepth = FDepth + 1;
    nested.FObjectNumber = objectNumber;
    nested.FOperatorTotal = FOperatorTotal;
    nested.SetFonts(FFonts, FGlyphs);
    nested.FReader.SetObjectNumber(objectNumber > 0 ? objectNumber : -1);
    nested.FReader.SetOperatorBudget(FContext.Limits().ContentOperatorLimit - *FOperatorTotal);

    // The nested run's own q ... Q are balanced by Run; this pair restores
    // the clip it started with, the bounding box's included.
    struct TClipScope {
        TPDFGenericCanvas& Canvas;
        explicit TClipScope(TPDFGenericCanvas& canvas) : Canvas(canvas) { Canvas.PushClip(); }
        ~TClipScope() { Canvas.PopClip(); }
    } scope(FCanvas);
    if (clip)
        nested.ClipRectangle(*clip);
    return nested.Run(streams);
}

void TPDFContentRun::ClipRectangle(const TClipBox& box)
{
    const TPDFPoint corners[4] = {ToDevice(box.X1, box.Y1), ToDevice(box.X2, box.Y1), ToDevice(box.X2, box.Y2),
                                  ToDevice(box.X1, box.Y2)};
    if (!Usable({corners[0], corners[1], corners[2], corners[3]}))
        return;
    FCanvas.BeginPath();
    FCanvas.MoveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
        FCanvas.LineTo(corners[i].x, corners[i].y);
    FCanvas.ClosePath();
    FCanvas.ClipPath(1);
    FCanvas.EndPath();
}

bool TPDFContentRun::DrawForm(const TPDFStream& form, const TPDFMatrix& placement, int64_t objectNumber)
{
    const TPDFDictionary* dictionary = form.GetDictionary();
    if (!dictionary)
        return false;
    TPDFMatrix matrix = placement;
    double values[6];
    if (Numbers(dictionary->GetValue("Matrix", true), values, 6))
        MatrixMultiply(matrix, TPDFMatrix{values[0], values[1], values[2], values[3], values[4], values[5]}, placement);
    TClipBox box{};
    const bool clipped = Numbers(dictionary->GetValue("BBox", true), values, 4);
    if (clipped)
        box = {std::min(values[0], values[2]), std::min(values[1], values[3]), std::max(values[0], values[2]),
               std::max(values[1], values[3])};
    // A form without resources of its own uses those of the content that draws it.
    const auto* resources = PDFCast<TPDFDictionary>(dictionary->GetValue("Resources", true));
    const std::string data = form.GetDecodedData();
    return RunNestedClipped({data}, resources, matrix, objectNumber, clipped ? &box : nullptr);
}

void TPDFContentRun::DrawXObject(const std::string& name)
{
    auto* xobjects = FResources ? PDFCast<TPDFDictionary>(FResources->GetValue("XObject", true)) : nullptr;
    TPDFObject* entry = xobjects ? xobjects->GetValue(name) : nullptr;
    int64_t objectNumber = 0;
    if (auto* reference = PDFCast<TPDFIndRef>(entry)) {
        objectNumber = reference->ReferencedNumber();
        entry = reference->Resolve();
    }
    auto* stream = PDFCast<TPDFStream>(entry);
    if (!stream || !stream->GetDictionary()) {
        FContext.Warn("XObject /" + name + " not found in the resources", -1, int64_t(FReader.OperatorPosition()));
        return;
    }
    if (objectNumber <= 0 && stream->IsIndirect())
        objectNumber = stream->ObjectNumber();
    auto* subtype = PDFCast<TPDFName>(stream->GetDictionary()->GetValue("Subtype", true));
    if (subtype && subtype->GetValue() == "Form")
        DrawForm(*stream, TPDFMatrix{}, objectNumber);
    // Images come next; PostScript XObjects are not drawn.
}

} // namespace pw::pdf
