/*
 * Tokenizes PDF syntax held in a string view: TPDFLexer moves the cursor FPos through FText, and
 * Next skips white space and comments, classifies one token by its first character, and fills its
 * kind, position, decoded bytes or number, and raw Text slice. Free functions decode the escapes
 * of literal strings, turn hex text into bytes and step over the line end after "stream". The
 * lexer remembers an unterminated literal string in FUnterminated so it is not rescanned, keeps in
 * FReach the furthest position its scans have examined, and caches the count of "R" letters up to
 * the next "]" for ReferencesAhead.
 */
#include "pdf/document/PDFLexer.h"

#include "pdf/document/LeafPDFUnicode.h"

#include <algorithm>

namespace pw::pdf {

namespace {

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

bool SkipStreamLineEnd(std::string_view text, std::size_t& pos)
{
    // pos changes only on success, so a failed call leaves the caller's position as it was.
    std::size_t p = pos;
    while (p < text.size() && IsPDFInlineSpace(text[p]))
        ++p;
    // CR LF, a lone CR or a lone LF each count as one line end: for "stream \r\n" pos ends after
    // the LF.
    if (p < text.size() && text[p] == '\r') {
        ++p;
        if (p < text.size() && text[p] == '\n')
            ++p;
    } else if (p < text.size() && text[p] == '\n') {
        ++p;
    } else {
        return false;
    }
    pos = p;
    return true;
}

std::string DecodeLiteralContent(std::string_view s, bool lineEndsToLineFeed)
{
    // Without a backslash, and without a CR when line ends are normalized, the content is returned
    // unchanged.
    if (s.find_first_of(lineEndsToLineFeed ? std::string_view("\\\r") : std::string_view("\\")) ==
        std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            // A lone backslash at the end is dropped.
            if (i + 1 >= n)
                break;
            const char e = s[i + 1];
            i += 2;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // A backslash before a line end continues the line and produces nothing; "\\\r\n"
            // takes all three characters.
            case '\n':
                break;
            case '\r':
                if (i < n && s[i] == '\n')
                    ++i;
                break;
            default:
                // Up to three octal digits, reduced to a byte: "\\101" gives "A" and "\\777" gives
                // 511 & 0xFF = 0xFF.
                if (IsOctalDigit(e)) {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i < n && IsOctalDigit(s[i]); ++k, ++i)
                        value = value * 8 + (s[i] - '0');
                    out += static_cast<char>(value & 0xFF);
                } else {
                    // "(", ")", "\" and any other character stand for themselves.
                    out += e;
                }
                break;
            }
            continue;
        }
        // An unescaped CR or CR LF becomes a single LF when asked.
        if (c == '\r' && lineEndsToLineFeed) {
            out += '\n';
            i += (i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string HexTextToBytes(std::string_view text)
{
    // Text without both angle brackets gives an empty result.
    if (text.size() < 2 || text.front() != '<' || text.back() != '>')
        return {};
    std::string digits;
    digits.reserve(text.size());
    for (char c : text.substr(1, text.size() - 2)) {
        // Every letter is kept, in upper case, and everything else is dropped; a pair holding a
        // non-hex letter such as "G" becomes byte 0 instead of being skipped.
        if (IsDecimalDigit(c))
            digits += c;
        else if (c >= 'a' && c <= 'z')
            digits += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            digits += c;
    }
    // An odd count is padded with 0: "<ABC>" gives AB C0.
    if (digits.size() % 2 != 0)
        digits += '0';
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigitValue(digits[i]);
        const int low = HexDigitValue(digits[i + 1]);
        bytes += static_cast<char>(high < 0 || low < 0 ? 0 : high * 16 + low);
    }
    return bytes;
}

// --- TPDFLexer ---

TPDFLexer::TPDFLexer(std::string_view text, std::size_t position) : FText(text)
{
    SetPosition(position);
}

void TPDFLexer::SetPosition(std::size_t position)
{
    // A position past the end is held at the end, so AtEnd holds instead of reading out of range.
    FPos = std::min(position, FText.size());
}

void TPDFLexer::SkipWhiteSpaceAndComments()
{
    const std::size_t n = FText.size();
    while (FPos < n) {
        const char c = FText[FPos];
        if (IsPDFWhiteSpace(c)) {
            ++FPos;
        } else if (c == '%') {
            // The comment stops before its line end, which the next round skips as white space.
            while (FPos < n && FText[FPos] != '\n' && FText[FPos] != '\r')
                ++FPos;
        } else {
            break;
        }
    }
}

TPDFToken TPDFLexer::Next()
{
    SkipWhiteSpaceAndComments();
    TPDFToken token;
    token.Position = FPos;
    if (AtEnd())
        return token;
    const char c = FText[FPos];
    const char following = FPos + 1 < FText.size() ? FText[FPos + 1] : '\0';
    // Advances past the token's characters; Text is cut from the position range at the end of Next
    // for every kind.
    auto single = [&](TPDFTokenKind kind, std::size_t length) {
        token.Kind = kind;
        FPos += length;
    };
    switch (c) {
    case '[':
        single(TPDFTokenKind::ArrayBegin, 1);
        break;
    case ']':
        single(TPDFTokenKind::ArrayEnd, 1);
        break;
    case '{':
        single(TPDFTokenKind::ProcedureBegin, 1);
        break;
    case '}':
        single(TPDFTokenKind::ProcedureEnd, 1);
        break;
    case '<':
        if (following == '<') {
            single(TPDFTokenKind::DictionaryBegin, 2);
        } else {
            token.Kind = TPDFTokenKind::HexString;
            token.Bytes = ScanHexString();
        }
        break;
    case '>':
        // A lone ">" is a one-character invalid token.
        single(following == '>' ? TPDFTokenKind::DictionaryEnd : TPDFTokenKind::Invalid, following == '>' ? 2 : 1);
        break;
    case ')':
        single(TPDFTokenKind::Invalid, 1);
        break;
    case '(':
        if (ScanLiteralString(token.Bytes)) {
            token.Kind = TPDFTokenKind::String;
        } else {
            // Never closed: the rest of the text is that one bad token.
            token.Kind = TPDFTokenKind::Invalid;
            FPos = FText.size();
        }
        break;
    case '/':
        token.Kind = TPDFTokenKind::Name;
        token.Bytes = ScanName();
        break;
    default:
        // A sign or dot starts a number even on its own: a lone "-" reads as 0.
        if (c == '+' || c == '-' || c == '.' || IsDecimalDigit(c)) {
            bool hasDot = false;
            const std::string_view text = ScanNumberText(hasDot);
            token.Kind = TPDFTokenKind::Number;
            token.Number = NumberValue(text, hasDot);
            token.IsInteger = !hasDot;
        } else {
            std::size_t end = FPos;
            while (end < FText.size() && IsPDFRegular(FText[end]))
                ++end;
            token.Kind = TPDFTokenKind::Keyword;
            token.Bytes = std::string(FText.substr(FPos, end - FPos));
            FPos = end;
        }
        break;
    }
    token.Text = FText.substr(token.Position, FPos - token.Position);
    return token;
}

TPDFToken TPDFLexer::Peek()
{
    // Only FPos is restored after the full token is lexed.
    const std::size_t position = FPos;
    TPDFToken token = Next();
    FPos = position;
    return token;
}

bool TPDFLexer::ScanKeyword(std::string_view word)
{
    // A word followed by a regular character is a longer keyword and does not match: "obj" fails
    // on "objx".
    if (FText.substr(FPos, word.size()) != word)
        return false;
    const std::size_t end = FPos + word.size();
    if (end < FText.size() && IsPDFRegular(FText[end]))
        return false;
    FPos = end;
    return true;
}

std::string_view TPDFLexer::ScanNumberText(bool& hasDot)
{
    const std::size_t start = FPos;
    // The first character is taken as it is; a second dot ends the number, so "1.2.3" reads "1.2".
    hasDot = FText[FPos] == '.';
    ++FPos;
    const std::size_t n = FText.size();
    while (FPos < n) {
        const char c = FText[FPos];
        if (IsDecimalDigit(c)) {
            ++FPos;
        } else if (c == '.' && !hasDot) {
            hasDot = true;
            ++FPos;
        } else {
            break;
        }
    }
    return FText.substr(start, FPos - start);
}

double TPDFLexer::NumberValue(std::string_view token, bool hasDot)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty())
        return 0;
    // Under nine characters without a dot, even "99999999", fits an int32 and is summed directly;
    // anything longer or with a dot goes through PDFTextToReal.
    if (!hasDot && token.size() < 9) {
        bool negative = false;
        std::size_t i = 0;
        if (token[0] == '-') {
            negative = true;
            i = 1;
        }
        int32_t value = 0;
        for (; i < token.size(); ++i)
            value = value * 10 + (token[i] - '0');
        return negative ? -value : value;
    }
    std::string text;
    text.reserve(token.size() + 2);
    // ".5" becomes "0.5" and "5." becomes "5.0" before conversion.
    if (token.front() == '.')
        text += '0';
    text += token;
    if (text.back() == '.')
        text += '0';
    return PDFTextToReal(text);
}

bool TPDFLexer::ScanLiteralString(std::string& bytes)
{
    // A string already found unterminated at this position fails at once instead of scanning to
    // the end again.
    if (FPos == FUnterminated)
        return false;
    const std::size_t n = FText.size();
    std::size_t i = FPos + 1;
    int level = 1;
    while (i < n) {
        const char c = FText[i];
        // Escaped parentheses and backslashes leave the nesting level alone; all escapes are
        // decoded afterwards by DecodeLiteralContent.
        if (c == '\\' && i + 1 < n && (FText[i + 1] == '(' || FText[i + 1] == ')' || FText[i + 1] == '\\')) {
            i += 2;
            continue;
        }
        if (c == '(') {
            ++level;
        } else if (c == ')') {
            if (--level == 0)
                break;
        }
        ++i;
    }
    // FReach records how far the scan looked, whether or not it succeeded.
    FReach = std::max(FReach, i);
    if (level != 0) {
        FUnterminated = FPos;
        return false;
    }
    // Example: "(a(b)c)" nests to level 2 and back, giving the bytes "a(b)c".
    bytes = DecodeLiteralContent(FText.substr(FPos + 1, i - FPos - 1), true);
    FPos = i + 1;
    return true;
}

std::string TPDFLexer::ScanHexString()
{
    const std::size_t n = FText.size();
    const std::size_t end = FText.find('>', FPos + 1);
    std::string_view content;
    if (end == std::string_view::npos) {
        content = FText.substr(FPos + 1, n - 1 > FPos + 1 ? n - 1 - (FPos + 1) : 0);
        FPos = n;
    } else {
        content = FText.substr(FPos + 1, end - FPos - 1);
        FPos = end + 1;
    }
    std::string bytes;
    bytes.reserve(content.size() / 2 + 1);
    int high = -1;
    for (char c : content) {
        const int v = HexDigitValue(c);
        // Non-hex characters, white space included, are skipped: "<4 1>" gives "A".
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // An odd last digit becomes a high nibble: "<4>" gives 0x40.
    if (high >= 0)
        bytes += static_cast<char>(high * 16);
    return bytes;
}

std::string TPDFLexer::ScanName()
{
    const std::size_t n = FText.size();
    std::size_t end = FPos + 1;
    while (end < n && IsPDFRegular(FText[end]))
        ++end;
    const std::string_view raw = FText.substr(FPos + 1, end - FPos - 1);
    FPos = end;
    if (raw.find('#') == std::string_view::npos)
        return std::string(raw);
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // "#" with two hex digits is one byte: "/A#20B" gives "A B"; a "#" without them is kept as
        // it is.
        if (raw[i] == '#' && i + 2 < raw.size() && IsHexDigit(raw[i + 1]) && IsHexDigit(raw[i + 2])) {
            value += static_cast<char>(HexDigitValue(raw[i + 1]) * 16 + HexDigitValue(raw[i + 2]));
            i += 2;
        } else {
            value += raw[i];
        }
    }
    return value;
}

std::size_t TPDFLexer::ReferencesAhead(std::size_t& end)
{
    // Arrays nested inside one another share their closing bracket, so the
    // count is carried forward from the previous call.
    if (FLettersFrom == std::string_view::npos || FPos < FLettersFrom || FPos > FLettersEnd) {
        // With no "]" ahead the range runs to the end of the text.
        FLettersEnd = std::min(FText.find(']', FPos), FText.size());
        FLetters = static_cast<std::size_t>(std::count(FText.begin() + FPos, FText.begin() + FLettersEnd, 'R'));
    } else {
        // Within the cached range, moving forward subtracts the "R"s passed since the last call:
        // with 5 to the bracket and 2 now behind FPos, 3 remain.
        FLetters -= static_cast<std::size_t>(std::count(FText.begin() + FLettersFrom, FText.begin() + FPos, 'R'));
    }
    FLettersFrom = FPos;
    // Counting looked ahead to the bracket, so FReach covers that span.
    FReach = std::max(FReach, FLettersEnd);
    end = FLettersEnd;
    return FLetters;
}

} // namespace pw::pdf
