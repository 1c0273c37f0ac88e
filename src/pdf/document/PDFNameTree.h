#pragma once

#include "pdf/document/PDFObjects.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

// A name tree read whole, once, into an index sorted by key, so that a
// document with tens of thousands of named destinations finds each by halves
// instead of walking the tree for every one. Reading does not trust the
// tree's order: /Limits that lie, unsorted /Names or a kid without /Limits
// cost nothing but the walk. Where a key stands more than once, the entry
// that a lookup by /Limits would reach wins (every /Limits on its way holds
// the key), then the first leaf in the tree's order, and in a leaf the last
// pair. A node met again, or deeper than the job's page-tree limit, adds
// nothing and leaves a warning; so does a node with both /Kids and /Names, or
// neither. The index refers to the store's objects: it lives no longer than
// they do, and a tree changed afterwards needs a new index.
class TPDFNameTree {
public:
    explicit TPDFNameTree(TPDFDictionary* root);

    TPDFDictionary* Root() const { return FRoot; }
    // The value under name (as stored: a reference stays one), or none.
    TPDFObject* Lookup(std::string_view name) const;
    // Keys in the index, each once.
    std::size_t Count() const { return FEntries.size(); }

private:
    struct TEntry {
        std::string Key;
        TPDFObject* Value = nullptr;
    };

    TPDFDictionary* FRoot;
    // Sorted by key, byte-wise; no two alike.
    std::vector<TEntry> FEntries;
};

// The value under name in the name tree below node, or none: one lookup,
// which reads the whole tree; callers that look up many names keep a
// TPDFNameTree instead.
TPDFObject* NameTreeLookup(TPDFDictionary* node, std::string_view name);

} // namespace pw::pdf
