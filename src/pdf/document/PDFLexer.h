#pragma once

// The one tokenizer of PDF text. The object parser sits on it, and so can
// every other reader of PDF or PostScript tokens (content streams, CMaps,
// Type 1 fonts): numbers, names, literal and hexadecimal strings, keywords
// and operators, and the array, dictionary and procedure brackets, with
// white space and comments skipped and every token's position reported.

#include <cstddef>
#include <cstdint>
#include <string>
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

// Neither white space nor a delimiter: a character of names, numbers and keywords.
constexpr bool IsPDFRegular(char c)
{
    return !IsPDFWhiteSpace(c) && !IsPDFDelimiter(c);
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

// Resolves the escapes of a literal string's content (without its
// parentheses). With lineEndsToLineFeed an unescaped carriage return, alone
// or before a line feed, becomes one line feed, as in objects; content-stream
// operands keep it.
std::string DecodeLiteralContent(std::string_view content, bool lineEndsToLineFeed);

// A content-stream hexadecimal string operand, "<" and ">" included, as
// bytes: empty unless the text starts with "<" and ends with ">". Letters
// A-Z and a-z and the digits count, upper-cased; an odd count is padded with
// "0"; a pair holding a letter beyond F gives the byte 0.
std::string HexTextToBytes(std::string_view text);

enum class TPDFTokenKind : uint8_t {
    End, // no token left
    Number,
    Name,
    String,    // literal string "(...)"
    HexString, // "<...>"
    Keyword,   // a run of regular characters: true, null, obj, R, operators
    ArrayBegin,
    ArrayEnd,
    DictionaryBegin,
    DictionaryEnd,
    ProcedureBegin, // "{", for PostScript and functions
    ProcedureEnd,
    Invalid // a stray ")" or ">", or a literal string that never ends
};

struct TPDFToken {
    TPDFTokenKind Kind = TPDFTokenKind::End;
    // Where the token starts in the text.
    std::size_t Position = 0;
    // The token's characters as they stand in the text.
    std::string_view Text;
    double Number = 0;
    // A number written without ".".
    bool IsInteger = false;
    // Names: the bytes without "/", "#" escapes resolved; strings: the
    // decoded bytes; keywords: their text.
    std::string Bytes;
};

// Reads tokens from a text that must outlive it. Every token moves the read
// position forward, so a loop over Next ends with the text.
class TPDFLexer {
public:
    explicit TPDFLexer(std::string_view text, std::size_t position = 0);

    std::string_view Text() const { return FText; }
    std::size_t Position() const { return FPos; }
    // Moves the read position (clamped to the text), for clients that step
    // over binary data themselves.
    void SetPosition(std::size_t position);
    bool AtEnd() const { return FPos >= FText.size(); }
    // The character at the read position, or NUL at the end.
    char Current() const { return AtEnd() ? '\0' : FText[FPos]; }
    std::size_t Left() const { return AtEnd() ? 0 : FText.size() - FPos; }
    // How far into the text the lexer has looked, which can lie beyond the
    // read position (an unterminated string, the search for a bracket).
    std::size_t Reach() const { return FReach > FPos ? FReach : FPos; }

    void SkipWhiteSpaceAndComments();
    // The next token after white space and comments.
    TPDFToken Next();
    // The same, leaving the read position where it is.
    TPDFToken Peek();

    // Scanners at the read position, for readers whose rules differ in
    // detail (the object parser). Each expects the character that starts its
    // token at the read position.

    // The word, followed by white space, a delimiter or the end; false
    // (nothing read) otherwise.
    bool ScanKeyword(std::string_view word);
    // A number: its first character, then digits with at most one ".".
    std::string_view ScanNumberText(bool& hasDot);
    static double NumberValue(std::string_view token, bool hasDot);
    // A literal string; false (nothing read) when it never ends.
    bool ScanLiteralString(std::string& bytes);
    // A hexadecimal string up to ">" (none: up to the text's last character).
    std::string ScanHexString();
    // A name after its "/", escapes resolved.
    std::string ScanName();
    // The letters R from the read position to the next "]" (end: where that
    // bracket stands), for sizing reference lists once.
    std::size_t ReferencesAhead(std::size_t& end);

private:
    std::string_view FText;
    std::size_t FPos = 0;
    std::size_t FReach = 0;
    // Where a literal string was found never to end: nested containers try
    // it again, and the search to the end of the text is made once.
    std::size_t FUnterminated = std::string_view::npos;
    std::size_t FLettersFrom = std::string_view::npos;
    std::size_t FLettersEnd = 0;
    std::size_t FLetters = 0;
};

} // namespace pw::pdf
