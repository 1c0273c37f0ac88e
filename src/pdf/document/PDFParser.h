#pragma once

// Character classes of PDF text. The object parser itself is a member of
// the store (TPDFStructure::ParseObject and friends), so that parsed objects
// land in the store that owns them.

#include <cstddef>

namespace pw::pdf {

// NUL, tab, line feed, form feed, carriage return and blank.
constexpr bool IsPDFWhiteSpace(char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

constexpr bool IsPDFDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

constexpr bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Deepest nesting of arrays and dictionaries that the parser reads; deeper
// input fails the object being parsed.
inline constexpr int PDFParseDepthLimit = 512;

} // namespace pw::pdf
