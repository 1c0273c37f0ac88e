/*
 * Reads a whole name tree into a sorted index. An explicit stack walks the kids depth first and
 * narrows the allowed key range by each kid's /Limits. Every leaf pair becomes a candidate that
 * records whether its key lies inside those limits, plus its leaf and pair position. The
 * candidates are then sorted so the winning pair leads each run of equal keys. Only that pair
 * enters FEntries, which Lookup searches by halves.
 */
#include "pdf/document/PDFNameTree.h"

#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace pw::pdf {

namespace {

// The key at index as a string object, or none when it is not one.
const TPDFString* StringAt(const TPDFArray& array, int index)
{
    return PDFCast<TPDFString>(array.GetItem(index));
}

// A node still to be read, with the keys that the /Limits on its way allow.
struct TPendingNode {
    TPDFDictionary* Node = nullptr;
    // Levels below the root, compared with the job's page-tree depth limit.
    int Depth = 0;
    // Every kid on the way had /Limits of two strings.
    bool Limited = true;
    // These point at the strings of /Limits objects found on the way down; none means no bound so
    // far.
    const std::string* Lower = nullptr;
    const std::string* Upper = nullptr;
};

// One pair of a leaf, before equal keys are settled.
struct TCandidate {
    std::string_view Key;
    TPDFObject* Value = nullptr;
    // True when every /Limits on the way to the leaf holds the key.
    bool InLimits = false;
    // Leaf numbers leaves in the order they are read, which is the tree's depth-first order. Pair
    // is the pair's place in its leaf's /Names.
    uint32_t Leaf = 0;
    uint32_t Pair = 0;
};

bool InLimits(const TPendingNode& node, std::string_view key)
{
    // A missing bound admits every key, and the comparison is byte-wise. For example, limits (b,
    // d) admit c and d but not e. An unlimited path admits nothing.
    return node.Limited && (!node.Lower || std::string_view(*node.Lower) <= key) &&
           (!node.Upper || key <= std::string_view(*node.Upper));
}

// The node of a kid: a reference to a dictionary, or (though the format
// wants references) a dictionary written in place.
TPDFDictionary* KidNode(TPDFObject* item)
{
    // A reference is resolved once; anything that is not a dictionary gives none.
    if (auto* reference = PDFCast<TPDFIndRef>(item))
        return PDFCast<TPDFDictionary>(reference->Resolve());
    return PDFCast<TPDFDictionary>(item);
}

} // namespace

TPDFNameTree::TPDFNameTree(TPDFDictionary* root) : FRoot(root)
{
    if (!root)
        return;
    TPDFContext& context = root->Owner().Context();
    const int depthLimit = context.Limits().PageTreeDepthLimit;
    bool loopWarned = false;
    bool shapeWarned = false;
    std::unordered_set<const TPDFDictionary*> seen;
    std::vector<TCandidate> candidates;
    uint32_t leaves = 0;
    // Depth first, kids in their order, without recursion.
    std::vector<TPendingNode> pending{{root}};
    while (!pending.empty()) {
        const TPendingNode node = pending.back();
        pending.pop_back();
        // The seen set stops loops as well as a node reached through two parents. Each warning is
        // given once per tree.
        if (node.Depth > depthLimit || !seen.insert(node.Node).second) {
            if (!loopWarned)
                context.Warn("A name tree leads back to a node or runs too deep", node.Node->ObjectNumber());
            loopWarned = true;
            continue;
        }
        const bool hasKids = node.Node->GetValue("Kids") != nullptr;
        const bool hasNames = node.Node->GetValue("Names") != nullptr;
        if (hasKids == hasNames) {
            if (!shapeWarned)
                context.Warn("A name tree node has both /Kids and /Names, or neither; its names are passed over",
                             node.Node->ObjectNumber());
            shapeWarned = true;
            continue;
        }
        if (hasNames) {
            auto* names = PDFCast<TPDFArray>(node.Node->GetValue("Names", true));
            // A leaf whose /Names is missing, not an array, or shorter than two items adds no
            // pairs and is not counted as a leaf.
            if (!names || names->Count() < 2)
                continue;
            // A non-string key is passed over with its value. The pair index stays i/2, so later
            // pairs keep their position, and an odd last item is ignored.
            for (int i = 0; i + 1 < names->Count(); i += 2)
                if (const TPDFString* key = StringAt(*names, i))
                    candidates.push_back({key->GetValue(), names->GetItem(i + 1), InLimits(node, key->GetValue()),
                                          leaves, uint32_t(i / 2)});
            ++leaves;
            continue;
        }
        auto* kids = PDFCast<TPDFArray>(node.Node->GetValue("Kids", true));
        // Kids are pushed last to first, so the stack pops them in array order. The Leaf numbering
        // relies on that order.
        for (int i = kids ? kids->Count() - 1 : -1; i >= 0; --i) {
            TPDFDictionary* kid = KidNode(kids->GetItem(i));
            if (!kid)
                continue;
            TPendingNode next{kid, node.Depth + 1, node.Limited, node.Lower, node.Upper};
            auto* limits = PDFCast<TPDFArray>(kid->GetValue("Limits", true));
            const TPDFString* lower = limits && limits->Count() == 2 ? StringAt(*limits, 0) : nullptr;
            const TPDFString* upper = limits && limits->Count() == 2 ? StringAt(*limits, 1) : nullptr;
            // Keeps the narrower bounds: the higher lower bound and the lower upper bound. For
            // example, inherited (a, m) and the kid's (c, z) give (c, m).
            if (lower && upper) {
                if (!next.Lower || *next.Lower < lower->GetValue())
                    next.Lower = &lower->GetValue();
                if (!next.Upper || upper->GetValue() < *next.Upper)
                    next.Upper = &upper->GetValue();
            } else {
                // A kid without two string limits makes every key below it count as outside
                // limits.
                next.Limited = false;
            }
            pending.push_back(next);
        }
    }

    // Within a key, in-limits candidates sort first, then earlier leaves, then later pairs of the
    // same leaf.
    std::sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) {
        if (a.Key != b.Key)
            return a.Key < b.Key;
        if (a.InLimits != b.InLimits)
            return a.InLimits;
        if (a.Leaf != b.Leaf)
            return a.Leaf < b.Leaf;
        return a.Pair > b.Pair;
    });
    // Only the first of each run of equal keys is kept, so FEntries is sorted and has no
    // duplicates.
    for (const TCandidate& candidate : candidates)
        if (FEntries.empty() || FEntries.back().Key != candidate.Key)
            FEntries.push_back({std::string(candidate.Key), candidate.Value});
}

TPDFObject* TPDFNameTree::Lookup(std::string_view name) const
{
    const auto found = std::lower_bound(FEntries.begin(), FEntries.end(), name,
                                        [](const TEntry& entry, std::string_view key) { return entry.Key < key; });
    return found != FEntries.end() && found->Key == name ? found->Value : nullptr;
}

TPDFObject* NameTreeLookup(TPDFDictionary* node, std::string_view name)
{
    // Builds the full index for a single lookup and discards it afterwards.
    return TPDFNameTree(node).Lookup(name);
}

} // namespace pw::pdf
