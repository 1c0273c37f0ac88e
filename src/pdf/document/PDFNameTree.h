#pragma once

#include "pdf/document/PDFObjects.h"

#include <string_view>

namespace pw::pdf {

// The value under name in the name tree below node, or none. A leaf's
// /Names pairs are searched whole (the last equal key wins); of the kids,
// only the first whose /Limits hold the name is descended into. A tree that
// leads back to a node or runs deeper than the job's page-tree limit ends
// with a warning.
TPDFObject* NameTreeLookup(TPDFDictionary* node, std::string_view name);

} // namespace pw::pdf
