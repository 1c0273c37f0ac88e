/*
 * Gathers a Type 3 font's parts: Load reads its FontMatrix, Resources and CharProcs. Procedure and
 * GetCharProc find a glyph's content stream by name, and GetCharProc caches the decoded text per
 * name. FindImage and AddImage keep image decoders keyed by glyph name and position. DrawGlyph
 * returns 0 without drawing.
 */
#include "pdf/render/PDFType3Rasterizer.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/render/PDFImageDecoder.h"

#include <cmath>

namespace pw::pdf {

namespace {

// Follows one level of reference; other objects pass through unchanged.
const TPDFObject* Resolved(const TPDFObject* object)
{
    if (const auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

} // namespace

TPDFType3Rasterizer::TPDFType3Rasterizer() = default;
TPDFType3Rasterizer::~TPDFType3Rasterizer() = default;

const TPDFImageDecoder* TPDFType3Rasterizer::FindImage(std::string_view glyphName, std::size_t position) const
{
    const auto found = FImages.find({std::string(glyphName), position});
    return found == FImages.end() ? nullptr : found->second.get();
}

const TPDFImageDecoder& TPDFType3Rasterizer::AddImage(std::string_view glyphName, std::size_t position,
                                                      std::unique_ptr<TPDFImageDecoder> decoder)
{
    // Replaces any decoder already stored for this name and position; the map owns it.
    auto& slot = FImages[{std::string(glyphName), position}];
    slot = std::move(decoder);
    return *slot;
}

void TPDFType3Rasterizer::Load(const TPDFDictionary* fontDict)
{
    FFont = fontDict;
    if (!fontDict)
        return;
    if (const auto* matrix = PDFCast<TPDFArray>(Resolved(fontDict->GetValue("FontMatrix")));
        matrix && matrix->Count() == 6) {
        // Starts from the current matrix, so an entry that is not a finite number keeps its
        // earlier value. Entries are read only when the array has exactly six.
        double v[6] = {FFontMatrix.a, FFontMatrix.b, FFontMatrix.c, FFontMatrix.d, FFontMatrix.e, FFontMatrix.f};
        for (int i = 0; i < 6; ++i)
            if (const auto* number = PDFCast<TPDFNumeric>(Resolved(matrix->GetItem(i)));
                number && std::isfinite(number->GetValue()))
                v[i] = number->GetValue();
        FFontMatrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    FResources = PDFCast<TPDFDictionary>(Resolved(fontDict->GetValue("Resources")));
    const auto* procedures = PDFCast<TPDFDictionary>(Resolved(fontDict->GetValue("CharProcs")));
    for (int i = 0; procedures && i < procedures->Count(); ++i) {
        TPDFName* key = nullptr;
        TPDFObject* value = nullptr;
        if (!procedures->GetEntry(i, key, value) || !key)
            continue;
        TProcedure procedure;
        // Only referenced streams are kept; a direct value leaves Stream null, so Procedure treats
        // the glyph as absent.
        if (const auto* reference = PDFCast<TPDFIndRef>(value)) {
            procedure.ObjectNumber = reference->ReferencedNumber();
            procedure.Stream = PDFCast<TPDFStream>(reference->Resolve());
        }
        FCharNames.push_back(key->GetValue());
        // emplace keeps an earlier entry under the same name, while FCharNames still records the
        // name again.
        FProcedures.emplace(key->GetValue(), procedure);
    }
}

const TPDFType3Rasterizer::TProcedure* TPDFType3Rasterizer::Procedure(std::string_view glyphName) const
{
    const auto found = FProcedures.find(glyphName);
    return found == FProcedures.end() || !found->second.Stream ? nullptr : &found->second;
}

const std::string& TPDFType3Rasterizer::GetCharProc(std::string_view glyphName, std::size_t limit)
{
    // Cached text is returned even when this call passes a different limit.
    if (const auto found = FTexts.find(glyphName); found != FTexts.end())
        return found->second;
    const TProcedure* procedure = Procedure(glyphName);
    // A missing glyph is cached as empty text, so later calls do not look it up again.
    std::string text = procedure ? procedure->Stream->GetDecodedData(limit) : std::string();
    return FTexts.emplace(std::string(glyphName), std::move(text)).first->second;
}

int TPDFType3Rasterizer::DrawGlyph(TPDFGenericCanvas*, const TPDFMatrix&, const std::string&, double, double)
{
    return 0;
}

} // namespace pw::pdf
