/*
 * Checks at compile time that the operator table is sorted and names each operator once, then
 * answers lookups both ways: a keyword by binary search over the sorted names, an operator through
 * an index built from the table.
 */
#include "pdf/document/PDFContentOperators.h"

#include <algorithm>
#include <cstddef>

namespace pw::pdf {

namespace {

// Enumerators run from 0 to EndCompatibility, so this is their count; MakeIndex also uses it as
// the mark of a slot not yet filled.
constexpr std::size_t OperatorKinds = static_cast<std::size_t>(TPDFContentOperator::EndCompatibility) + 1;

// Strict less-than between neighbours also rules out two entries with the same name.
constexpr bool TableIsSorted()
{
    for (std::size_t i = 1; i < PDFContentOperators.size(); ++i) {
        if (!(PDFContentOperators[i - 1].Name < PDFContentOperators[i].Name))
            return false;
    }
    return true;
}

// Where each operator stands in the table; every operator exactly once.
constexpr std::array<std::size_t, OperatorKinds> MakeIndex()
{
    std::array<std::size_t, OperatorKinds> index{};
    for (std::size_t& entry : index)
        entry = OperatorKinds;
    for (std::size_t i = 0; i < PDFContentOperators.size(); ++i) {
        std::size_t& entry = index[static_cast<std::size_t>(PDFContentOperators[i].Operator)];
        // A second entry for one operator returns a value-initialised index, which IndexIsComplete
        // then rejects.
        if (entry != OperatorKinds)
            return {};
        entry = i;
    }
    return index;
}

constexpr std::array<std::size_t, OperatorKinds> OperatorIndex = MakeIndex();

constexpr bool IndexIsComplete()
{
    if (PDFContentOperators.size() != OperatorKinds)
        return false;
    for (std::size_t i = 0; i < OperatorKinds; ++i) {
        if (static_cast<std::size_t>(PDFContentOperators[OperatorIndex[i]].Operator) != i)
            return false;
    }
    return true;
}

static_assert(TableIsSorted(), "the content operator table must stay sorted for its binary search");
static_assert(IndexIsComplete(), "every content operator needs exactly one table entry");

} // namespace

const TPDFContentOperatorInfo* FindContentOperator(std::string_view keyword)
{
    // Every name in the table has one to three bytes, so empty or longer words are turned away
    // before the search.
    if (keyword.empty() || keyword.size() > 3)
        return nullptr;
    const auto found =
        std::lower_bound(PDFContentOperators.begin(), PDFContentOperators.end(), keyword,
                         [](const TPDFContentOperatorInfo& entry, std::string_view key) { return entry.Name < key; });
    // lower_bound lands on the first name not below the keyword, and only an exact match counts:
    // "Tx" lands on "Tz" and yields none.
    return found != PDFContentOperators.end() && found->Name == keyword ? &*found : nullptr;
}

const TPDFContentOperatorInfo& ContentOperatorInfo(TPDFContentOperator op)
{
    return PDFContentOperators[OperatorIndex[static_cast<std::size_t>(op)]];
}

} // namespace pw::pdf
