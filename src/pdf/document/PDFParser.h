#pragma once

// Character classes of PDF text. The object parser itself is a member of
// the store (TPDFStructure::ParseObject and friends), so that parsed objects
// land in the store that owns them.

#include <cstddef>
#include <string_view>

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

// The value of a hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// White space that may stand between "stream" and its line end: NUL, tab,
// form feed and blank.
constexpr bool IsPDFInlineSpace(char c)
{
    return c == 0 || c == 9 || c == 12 || c == 32;
}

// Steps pos over what may follow the keyword "stream" before its data: inline
// white space, then a carriage return with an optional line feed, or a line
// feed. False (pos unchanged) when no line end follows.
bool SkipStreamLineEnd(std::string_view text, std::size_t& pos);

} // namespace pw::pdf
