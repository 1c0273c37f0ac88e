#include "pdf/document/PDFNameTree.h"

#include "pdf/document/PDFStructure.h"

#include <unordered_set>

namespace pw::pdf {

namespace {

const TPDFString* StringAt(const TPDFArray& array, int index)
{
    return PDFCast<TPDFString>(array.GetItem(index));
}

} // namespace

TPDFObject* NameTreeLookup(TPDFDictionary* node, std::string_view name)
{
    if (!node)
        return nullptr;
    TPDFContext& context = node->Owner().Context();
    const int limit = context.Limits().PageTreeDepthLimit;
    std::unordered_set<const TPDFDictionary*> seen;
    for (int depth = 0; node; ++depth) {
        if (!seen.insert(node).second || depth > limit) {
            context.Warn("A name tree leads back to a node or runs too deep", node->ObjectNumber());
            return nullptr;
        }
        const bool hasKids = node->GetValue("Kids") != nullptr;
        const bool hasNames = node->GetValue("Names") != nullptr;
        if (hasKids == hasNames)
            return nullptr;
        if (hasNames) {
            auto* names = PDFCast<TPDFArray>(node->GetValue("Names", true));
            if (!names || names->Count() < 2)
                return nullptr;
            TPDFObject* found = nullptr;
            for (int i = 0; i + 1 < names->Count(); i += 2) {
                const TPDFString* key = StringAt(*names, i);
                if (key && key->GetValue() == name)
                    found = names->GetItem(i + 1);
            }
            return found;
        }
        auto* kids = PDFCast<TPDFArray>(node->GetValue("Kids", true));
        if (!kids)
            return nullptr;
        TPDFDictionary* next = nullptr;
        for (int i = 0; i < kids->Count() && !next; ++i) {
            auto* reference = PDFCast<TPDFIndRef>(kids->GetItem(i));
            auto* kid = reference ? PDFCast<TPDFDictionary>(reference->Resolve()) : nullptr;
            auto* limits = kid ? PDFCast<TPDFArray>(kid->GetValue("Limits", true)) : nullptr;
            if (!limits || limits->Count() != 2)
                continue;
            const TPDFString* lower = StringAt(*limits, 0);
            const TPDFString* upper = StringAt(*limits, 1);
            if (lower && upper && std::string_view(lower->GetValue()) <= name &&
                name <= std::string_view(upper->GetValue()))
                next = kid;
        }
        node = next;
    }
    return nullptr;
}

} // namespace pw::pdf
