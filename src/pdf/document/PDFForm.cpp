/*
 * Reads an interactive form's field tree into a flat list of TPDFField objects. TPDFForm::Load
 * resolves /Fields and hands each indirect entry to AddField, which walks /Kids with an explicit
 * stack so that each field's kids follow it, and keeps FSeen so that a dictionary reached twice is
 * skipped. Each TPDFField::Load takes its kind from /FT and the /Ff button flags, both looked up
 * through InheritedValue along the /Parent chain, and reads its rectangle and title. Load also
 * gives the form dictionary an empty /CO array and /DR dictionary when those keys are absent.
 */
#include "pdf/document/PDFForm.h"

#include <algorithm>
#include <unordered_set>

namespace pw::pdf {

namespace {

// Gives 0 where the item is not a numeric object, so a damaged /Rect still yields a box.
double NumberOr0(const TPDFArray& array, int index)
{
    const auto* number = PDFCast<TPDFNumeric>(array.GetItem(index));
    return number ? number->GetValue() : 0;
}

} // namespace

TPDFObject* TPDFField::InheritedValue(TPDFDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return nullptr;
    TPDFContext& context = dictionary->Owner().Context();
    // The walk is bounded by this depth as well as by the seen set, so a long chain without a loop
    // also stops.
    const int limit = context.Limits().PageTreeDepthLimit;
    std::unordered_set<const TPDFDictionary*> seen;
    for (int depth = 0; dictionary; ++depth) {
        if (TPDFObject* value = dictionary->GetValue(key, true))
            return value;
        // Checked after the lookup. With a limit of 2, the dictionaries at depths 0, 1 and 2 are
        // searched before the warning.
        if (!seen.insert(dictionary).second || depth >= limit) {
            context.Warn("The /Parent chain of a form field loops or runs too deep", dictionary->ObjectNumber());
            return nullptr;
        }
        // A /Parent that is missing or is not a dictionary ends the loop, returning nullptr
        // without a warning.
        dictionary = PDFCast<TPDFDictionary>(dictionary->GetValue("Parent", true));
    }
    return nullptr;
}

void TPDFField::Load(TPDFDictionary* dictionary)
{
    Dictionary = dictionary;
    // Reset so that a field loaded again keeps no earlier kind; a missing or non-name /FT leaves
    // it unknown.
    FKind = pdfFieldUnknown;
    if (auto* type = PDFCast<TPDFName>(InheritedValue(dictionary, "FT"))) {
        const std::string& name = type->GetValue();
        if (name == "Tx") {
            FKind = pdfFieldText;
        } else if (name == "Ch") {
            FKind = pdfFieldChoice;
        } else if (name == "Sig") {
            FKind = pdfFieldSignature;
        } else if (name == "Btn") {
            const auto* flags = PDFCast<TPDFNumeric>(InheritedValue(dictionary, "Ff"));
            const int32_t bits = flags ? flags->GetInteger() : 0;
            // The push-button bit wins when both bits are set; an absent /Ff counts as 0 and gives
            // a check box.
            FKind = (bits & FlagPushButton) ? pdfFieldPushButton
                    : (bits & FlagRadio)    ? pdfFieldRadioButton
                                            : pdfFieldCheckBox;
            // Only /Kids on the field's own dictionary turns a check box into a radio group.
            if (FKind == pdfFieldCheckBox && dictionary->GetValue("Kids")) {
                FKind = pdfFieldRadioButton;
                HasChildren = true;
            }
        }
    }
    // Example: /Rect [100 50 20 80] gives Left 20, Width 80, Height 30 and Top 80, so Top is
    // always the larger y.
    if (auto* rect = PDFCast<TPDFArray>(dictionary->GetValue("Rect", true))) {
        const double x0 = NumberOr0(*rect, 0), y0 = NumberOr0(*rect, 1);
        const double x1 = NumberOr0(*rect, 2), y1 = NumberOr0(*rect, 3);
        Left = std::min(x0, x1);
        Width = std::max(x0, x1) - Left;
        Height = std::max(y0, y1) - std::min(y0, y1);
        Top = std::min(y0, y1) + Height;
    }
    if (auto* title = PDFCast<TPDFString>(dictionary->GetValue("T", true)))
        Title = title->GetText();
}

int TPDFField::Kind() const
{
    // Only an unknown field with children reports as a group; known kinds report themselves.
    return FKind == pdfFieldUnknown && HasChildren ? pdfFieldGroup : FKind;
}

TPDFObject* TPDFForm::Resolve(TPDFObject* object) const
{
    // A resolver set by SetResolve takes precedence over the reference's own Resolve; other
    // objects pass through unchanged.
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return FResolve ? FResolve(reference) : reference->Resolve();
    return object;
}

void TPDFForm::Load(TPDFDictionary* dictionary)
{
    FDictionary = dictionary;
    // Both are cleared so that Load can run again without stale fields or false repeats.
    FFieldList.clear();
    FSeen.clear();
    FFields = PDFCast<TPDFArray>(Resolve(dictionary->GetValue("Fields")));
    // Only indirect references in /Fields are followed; direct entries are skipped.
    if (FFields)
        for (int i = 0; i < FFields->Count(); ++i)
            if (auto* reference = PDFCast<TPDFIndRef>(FFields->GetItem(i)))
                AddField(nullptr, reference);
    TPDFStructure& store = dictionary->Owner();
    FCO = PDFCast<TPDFArray>(Resolve(dictionary->GetValue("CO")));
    // Only an absent key gets a new entry; a present /CO of another type leaves FCO null and the
    // dictionary untouched. /DR follows the same rule.
    if (!FCO && !dictionary->GetValue("CO")) {
        FCO = store.NewArray();
        dictionary->SetValue("CO", FCO);
    }
    FDR = PDFCast<TPDFDictionary>(Resolve(dictionary->GetValue("DR")));
    if (!FDR && !dictionary->GetValue("DR")) {
        FDR = store.NewDictionary();
        dictionary->SetValue("DR", FDR);
    }
}

void TPDFForm::AddField(TPDFField* parent, TPDFIndRef* reference)
{
    // Depth first without recursion: a field's kids follow it in the list.
    struct TPending {
        TPDFField* Parent;
        TPDFIndRef* Reference;
    };
    std::vector<TPending> pending{{parent, reference}};
    while (!pending.empty()) {
        const TPending next = pending.back();
        pending.pop_back();
        auto* dictionary = PDFCast<TPDFDictionary>(Resolve(next.Reference));
        if (!dictionary)
            continue;
        // Repeats are detected by resolved dictionary, so two references to one object count as
        // one field.
        if (!FSeen.insert(dictionary).second) {
            dictionary->Owner().Context().Warn("A form field is reached a second time; the repeat is passed over",
                                               next.Reference->ReferencedNumber());
            continue;
        }
        auto field = std::make_unique<TPDFField>();
        field->Load(dictionary);
        field->Reference = next.Reference;
        field->Form = this;
        field->Parent = next.Parent;
        TPDFField* added = field.get();
        FFieldList.push_back(std::move(field));
        // Check boxes and radio buttons do not descend, so their kids never become fields of their
        // own.
        if (added->Kind() == pdfFieldCheckBox || added->Kind() == pdfFieldRadioButton)
            continue;
        auto* kids = PDFCast<TPDFArray>(Resolve(dictionary->GetValue("Kids")));
        if (!kids)
            continue;
        added->HasChildren = true;
        // Kids are pushed in reverse so that the first kid is popped first. With [A B], B is
        // pushed, then A; A's own kids land on top and come before B.
        for (int i = kids->Count() - 1; i >= 0; --i)
            if (auto* kid = PDFCast<TPDFIndRef>(kids->GetItem(i)))
                pending.push_back({added, kid});
    }
}

} // namespace pw::pdf
