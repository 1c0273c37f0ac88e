#include "pdf/document/PDFParser.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace pw::pdf {

namespace {

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// Resolves the escapes of a literal string's content (without its
// parentheses). The parser turns unescaped line ends into line feeds; the
// content-stream decoder keeps a carriage return as it is.
std::string DecodeLiteralContent(std::string_view s, bool carriageReturnToLineFeed)
{
    if (s.find_first_of(carriageReturnToLineFeed ? std::string_view("\\\r") : std::string_view("\\")) ==
        std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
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
            case '\n':
                break;
            case '\r':
                if (i < n && s[i] == '\n')
                    ++i;
                break;
            default:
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
        if (c == '\r' && carriageReturnToLineFeed) {
            out += '\n';
            i += (i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

class TScanner {
public:
    TScanner(TPDFStructure& store, std::string_view text) : m_Store(store), m_Text(text) {}

    std::size_t Position() const { return m_Pos; }
    // How far into the text the scan has looked, which can lie beyond what
    // it consumed (an unterminated string, the search for a closing bracket).
    std::size_t Reach() const { return std::max(m_Reach, m_Pos); }

    void SkipWhiteSpaceAndComments()
    {
        const std::size_t n = m_Text.size();
        while (m_Pos < n) {
            const char c = m_Text[m_Pos];
            if (IsPDFWhiteSpace(c)) {
                ++m_Pos;
            } else if (c == '%') {
                while (m_Pos < n && m_Text[m_Pos] != '\n' && m_Text[m_Pos] != '\r')
                    ++m_Pos;
            } else {
                break;
            }
        }
    }

    TPDFObject* Scan(int depth)
    {
        SkipWhiteSpaceAndComments();
        const std::size_t n = m_Text.size();
        if (m_Pos >= n)
            return nullptr;
        const char c = m_Text[m_Pos];
        const std::size_t left = n - m_Pos;
        if (c == '<' && left >= 2 && m_Text[m_Pos + 1] == '<')
            return left >= 4 ? ScanDictionary(depth) : nullptr;
        switch (c) {
        case '[':
            return ScanArray(depth);
        case '(':
            return ScanLiteralString();
        case '<':
            return ScanHexString();
        case '/':
            return ScanName();
        case 't':
            if (Keyword("true"))
                return m_Store.NewBoolean(true);
            return nullptr;
        case 'f':
            if (Keyword("false"))
                return m_Store.NewBoolean(false);
            return nullptr;
        case 'n':
            if (Keyword("null"))
                return m_Store.NewNull();
            return nullptr;
        default:
            break;
        }
        if (c == '-' || c == '.' || IsDecimalDigit(c))
            return ScanNumberOrReference();
        return nullptr;
    }

private:
    bool Keyword(std::string_view word)
    {
        if (m_Text.substr(m_Pos, word.size()) != word)
            return false;
        const std::size_t end = m_Pos + word.size();
        if (end < m_Text.size() && !IsPDFWhiteSpace(m_Text[end]) && !IsPDFDelimiter(m_Text[end]))
            return false;
        m_Pos = end;
        return true;
    }

    TPDFObject* ScanDictionary(int depth)
    {
        if (depth >= m_Store.Context().Limits().ParseDepthLimit)
            throw TPDFNestingError();
        m_Pos += 2;
        TPDFDictionary* dictionary = m_Store.NewDictionary();
        for (;;) {
            TPDFObject* key = Scan(depth + 1);
            TPDFObject* value = Scan(depth + 1);
            auto* name = PDFCast<TPDFName>(key);
            if (!name || !value)
                break;
            dictionary->PutEntry(name, value);
        }
        const std::size_t end = m_Pos;
        SkipWhiteSpaceAndComments();
        if (m_Text.substr(m_Pos, 2) == ">>")
            m_Pos += 2;
        else
            m_Pos = end;
        return dictionary;
    }

    TPDFObject* ScanArray(int depth)
    {
        if (depth >= m_Store.Context().Limits().ParseDepthLimit)
            throw TPDFNestingError();
        ++m_Pos;
        TPDFArray* array = m_Store.NewArray();
        bool first = true;
        while (TPDFObject* item = Scan(depth + 1)) {
            array->Add(item);
            if (first && item->Tag() == TPDFIndRef::KindTag) {
                // Reference lists (Kids, Annots) are often long: size them once.
                std::size_t end = 0;
                const std::size_t letters = ReferencesAhead(end);
                // Each reference takes at least four characters, which bounds
                // what stray letters R can make us reserve.
                const std::size_t count = std::min<std::size_t>(letters, (end - m_Pos) / 4 + 1);
                array->Reserve(static_cast<int>(std::min<std::size_t>(count, 1u << 30)));
            }
            first = false;
        }
        const std::size_t end = m_Pos;
        SkipWhiteSpaceAndComments();
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == ']')
            ++m_Pos;
        else
            m_Pos = end;
        return array;
    }

    // The letters R from the read position up to the next "]" (end: its
    // position, or the end of the text). Arrays nested inside one another
    // share that bracket, so the count is carried forward from the previous
    // call instead of being made again for every level.
    std::size_t ReferencesAhead(std::size_t& end)
    {
        if (m_LettersFrom == std::string_view::npos || m_Pos < m_LettersFrom || m_Pos > m_LettersEnd) {
            m_LettersEnd = std::min(m_Text.find(']', m_Pos), m_Text.size());
            m_Letters =
                static_cast<std::size_t>(std::count(m_Text.begin() + m_Pos, m_Text.begin() + m_LettersEnd, 'R'));
        } else {
            m_Letters -=
                static_cast<std::size_t>(std::count(m_Text.begin() + m_LettersFrom, m_Text.begin() + m_Pos, 'R'));
        }
        m_LettersFrom = m_Pos;
        m_Reach = std::max(m_Reach, m_LettersEnd);
        end = m_LettersEnd;
        return m_Letters;
    }

    // A number token: its first character, then digits with at most one ".".
    std::string_view NumberToken(bool& hasDot)
    {
        const std::size_t start = m_Pos;
        hasDot = m_Text[m_Pos] == '.';
        ++m_Pos;
        const std::size_t n = m_Text.size();
        while (m_Pos < n) {
            const char c = m_Text[m_Pos];
            if (IsDecimalDigit(c)) {
                ++m_Pos;
            } else if (c == '.' && !hasDot) {
                hasDot = true;
                ++m_Pos;
            } else {
                break;
            }
        }
        return m_Text.substr(start, m_Pos - start);
    }

    static double NumberValue(std::string_view token, bool hasDot)
    {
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
        if (token.front() == '.')
            text += '0';
        text += token;
        if (text.back() == '.')
            text += '0';
        return PDFTextToReal(text);
    }

    TPDFObject* ScanNumberOrReference()
    {
        bool hasDot = false;
        const std::string_view token = NumberToken(hasDot);
        const double value = NumberValue(token, hasDot);
        if (hasDot)
            return m_Store.NewNumeric(value);
        const std::size_t afterFirst = m_Pos;
        SkipWhiteSpaceAndComments();
        if (m_Pos < m_Text.size() && IsDecimalDigit(m_Text[m_Pos])) {
            bool secondDot = false;
            const std::string_view second = NumberToken(secondDot);
            const double generation = NumberValue(second, secondDot);
            SkipWhiteSpaceAndComments();
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == 'R') {
                ++m_Pos;
                return m_Store.NewIndRef(SaturatedToInt32(std::trunc(value)), SaturatedToInt32(std::trunc(generation)));
            }
        }
        m_Pos = afterFirst;
        return m_Store.NewNumeric(value);
    }

    TPDFObject* ScanLiteralString()
    {
        // Every container around an unterminated string tries it again at
        // the same place: the search to the end of the text is made once.
        if (m_Pos == m_Unterminated)
            return nullptr;
        const std::size_t n = m_Text.size();
        std::size_t i = m_Pos + 1;
        int level = 1;
        while (i < n) {
            const char c = m_Text[i];
            if (c == '\\' && i + 1 < n && (m_Text[i + 1] == '(' || m_Text[i + 1] == ')' || m_Text[i + 1] == '\\')) {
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
        m_Reach = std::max(m_Reach, i);
        if (level != 0) {
            m_Unterminated = m_Pos;
            return nullptr;
        }
        const std::string_view content = m_Text.substr(m_Pos + 1, i - m_Pos - 1);
        m_Pos = i + 1;
        return m_Store.NewString(DecodeLiteralContent(content, true), TPDFString::ModeLiteral);
    }

    TPDFObject* ScanHexString()
    {
        const std::size_t n = m_Text.size();
        std::size_t end = m_Text.find('>', m_Pos + 1);
        std::string_view content;
        if (end == std::string_view::npos) {
            content = m_Text.substr(m_Pos + 1, n - 1 > m_Pos + 1 ? n - 1 - (m_Pos + 1) : 0);
            m_Pos = n;
        } else {
            content = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
            m_Pos = end + 1;
        }
        std::string bytes;
        bytes.reserve(content.size() / 2 + 1);
        int high = -1;
        for (char c : content) {
            const int v = HexDigitValue(c);
            if (v < 0)
                continue;
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        if (high >= 0)
            bytes += static_cast<char>(high * 16);
        return m_Store.NewString(std::move(bytes), TPDFString::ModeHex);
    }

    TPDFObject* ScanName()
    {
        const std::size_t n = m_Text.size();
        std::size_t end = m_Pos + 1;
        while (end < n && !IsPDFWhiteSpace(m_Text[end]) && !IsPDFDelimiter(m_Text[end]))
            ++end;
        const std::string_view raw = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
        m_Pos = end;
        if (raw.find('#') == std::string_view::npos)
            return m_Store.NewName(std::string(raw));
        std::string value;
        value.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size() && IsHexDigit(raw[i + 1]) && IsHexDigit(raw[i + 2])) {
                value += static_cast<char>(HexDigitValue(raw[i + 1]) * 16 + HexDigitValue(raw[i + 2]));
                i += 2;
            } else {
                value += raw[i];
            }
        }
        return m_Store.NewName(std::move(value));
    }

    TPDFStructure& m_Store;
    std::string_view m_Text;
    std::size_t m_Pos = 0;
    std::size_t m_Reach = 0;
    std::size_t m_Unterminated = std::string_view::npos;
    std::size_t m_LettersFrom = std::string_view::npos;
    std::size_t m_LettersEnd = 0;
    std::size_t m_Letters = 0;
};

} // namespace

bool SkipStreamLineEnd(std::string_view text, std::size_t& pos)
{
    std::size_t p = pos;
    while (p < text.size() && IsPDFInlineSpace(text[p]))
        ++p;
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

TPDFObject* TPDFStructure::ParseObjectAndLength(std::string_view text, std::size_t& consumed)
{
    std::size_t examined = 0;
    return ParseObjectAndLength(text, consumed, examined);
}

TPDFObject* TPDFStructure::ParseObjectAndLength(std::string_view text, std::size_t& consumed, std::size_t& examined)
{
    consumed = 0;
    examined = 0;
    TPDFObject* object = nullptr;
    TScanner scanner(*this, text);
    try {
        object = scanner.Scan(0);
        if (object)
            consumed = scanner.Position();
    } catch (const PDFError& error) {
        Context().Warn(std::string("Object not parsed: ") + error.what());
        object = nullptr;
    } catch (const std::bad_alloc&) {
        Context().Warn("Object not parsed: out of memory");
        object = nullptr;
    }
    examined = std::min(scanner.Reach(), text.size());
    if (!object) {
        consumed = 0;
        return NewNull();
    }
    return object;
}

TPDFObject* TPDFStructure::ParseObject(std::string_view text)
{
    std::size_t consumed = 0;
    return ParseObjectAndLength(text, consumed);
}

std::string TPDFStructure::DecodeLiteralString(std::string_view text)
{
    if (text.size() < 2)
        return {};
    return DecodeLiteralContent(text.substr(1, text.size() - 2), false);
}

std::string TPDFStructure::DecodeHexString(std::string_view text)
{
    if (text.size() < 2 || text.front() != '<' || text.back() != '>')
        return {};
    std::string digits;
    digits.reserve(text.size());
    for (char c : text.substr(1, text.size() - 2)) {
        if (IsDecimalDigit(c))
            digits += c;
        else if (c >= 'a' && c <= 'z')
            digits += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            digits += c;
    }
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

} // namespace pw::pdf
