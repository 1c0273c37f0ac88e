#pragma once

// The parts of an inline image (BI ... ID data EI) that do not need the
// image decoder: its abbreviated keys, and where its data ends inside the
// content stream, which the stream itself does not say.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pw::pdf {

class TPDFDictionary;
class TPDFObject;

// The value under the full key, else under its inline abbreviation (Width
// and W, BitsPerComponent and BPC, ...; see the table in the source);
// references followed. With inlineImage false only the full key counts.
TPDFObject* GetImageValue(const TPDFDictionary& dictionary, std::string_view key, bool inlineImage);

// Where the data of an inline image ends: the position of the "E" of the EI
// operator that closes it, or npos when there is none. dataStart is the first
// data byte (after "ID" and its one white-space byte). The data is stepped
// over where its size is known (/Length or /L, unfiltered samples, the
// markers of DCT data, restart markers included); otherwise, and when that
// lands on no EI, the first "EI" that stands as a token and is followed by
// bytes that read as content-stream operators ends it. The search is
// bounded by the content and looks at most a few hundred bytes past each
// candidate.
std::size_t FindInlineImageEnd(std::string_view content, std::size_t dataStart, const TPDFDictionary& dictionary);

// Whether the bytes at position read as content-stream tokens: a few
// operands and known operators, or the end of the content.
bool LooksLikeContentOperators(std::string_view content, std::size_t position);

} // namespace pw::pdf
