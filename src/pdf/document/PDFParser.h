#pragma once

// The object parser, on top of the tokenizer. TPDFStructure::ParseObject and
// friends use it, so that parsed objects land in the store that owns them;
// readers with a lexer of their own (inline images in content streams) call
// ScanObject directly.

#include "pdf/document/PDFLexer.h"

namespace pw::pdf {

class TPDFObject;
class TPDFStructure;

// One object at the lexer's read position, after white space and comments,
// made in the store: dictionaries, arrays, booleans, null, numbers and
// references, strings and names. None (read position unchanged) when no
// object starts there: ">>", "]", ")", "{", "}", "+", keywords such as R,
// obj or stream. A missing part ends the enclosing array or dictionary,
// which keeps what it read. Nesting deeper than the store's job allows
// raises TPDFNestingError.
TPDFObject* ScanObject(TPDFStructure& store, TPDFLexer& lexer, int depth = 0);

} // namespace pw::pdf
