/*
 * Reads Type 1 font programs and turns their glyphs into outlines. LoadType1Stream or
 * LoadType1Data splits a program into its clear text, encrypted part and trailer. ParseType1Header
 * rewrites the clear text's PostScript into PDF object syntax and takes the font matrix, bounding
 * box and encoding from the resulting dictionary. ParseType1Private decrypts the private part and
 * collects its Subrs and CharStrings, either at once or, after DeferType1Private, on first need
 * through EnsurePrivate. Drawing converts a glyph's char string once into a list of glyph
 * commands, interprets that list into a shape kept in the shape cache, and draws the cached shape
 * through the combined matrix.
 */
#include "pdf/fonts/LeafPDFType1.h"

#include "pdf/fonts/LeafPDFType1Conversion.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

using type1detail::Pop;
using type1detail::PopN;

namespace {

// Upper bound on the operand stack and on the othersubr results: numbers pushed beyond it are
// dropped, and Results keeps only its newest 256 entries.
constexpr std::size_t MaxStack = 256;

// Written without the C library, whose numbers follow the numeric locale.
std::string NumberText(double v)
{
    return FormatPDFNumber(6, v);
}

// PostScript white space: NUL, tab, line feed, form feed, carriage return and space.
bool IsSpace(char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// Characters that end a name or number token without being part of it.
bool IsDelimiter(char c)
{
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}

// One PostScript token as the font reader sees it; binary strings follow RD
// tokens as tokens of their own.
struct TPSToken {
    std::string Text;
    bool Binary = false;
};

// Splits PostScript text into tokens. The readstring, def and put names in FNames are matched
// first as whole tokens, so "-|" stays one token instead of the number "-" followed by "/ps:|".
// Executable words get a "/ps:" prefix to tell them from literal names, which keep their "/".
class TPSTokenizer {
public:
    TPSTokenizer(std::string_view text, const std::string& rd, const std::string& nd, const std::string& np)
        : FText(text), FNames{rd, nd, np}
    {
    }
    bool Next(TPSToken& token);
    std::size_t Pos() const { return FPos; }
    // Clamped so a position past a binary string's end leaves the tokenizer at the end of the
    // text.
    void SetPos(std::size_t pos) { FPos = std::min(pos, FText.size()); }
    std::string_view Text() const { return FText; }
    void SetNames(const std::string& rd, const std::string& nd, const std::string& np) { FNames = {rd, nd, np}; }

private:
    std::string_view FText;
    std::size_t FPos = 0;
    std::vector<std::string> FNames;
};

// Skips white space and % comments up to a line end, then reads one token and returns true;
// returns false only when nothing but white space and comments is left.
bool TPSTokenizer::Next(TPSToken& token)
{
    token = TPSToken();
    while (FPos < FText.size()) {
        const char c = FText[FPos];
        if (IsSpace(c)) {
            ++FPos;
        } else if (c == '%') {
            while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
                ++FPos;
        } else
            break;
    }
    if (FPos >= FText.size())
        return false;
    const std::size_t start = FPos;
    // A procedure name counts only when white space, a delimiter or the end of the text follows
    // it, so a name "RD" does not match the start of "RDX".
    for (const std::string& name : FNames) {
        if (!name.empty() && FText.substr(FPos, name.size()) == name &&
            (FPos + name.size() >= FText.size() || IsSpace(FText[FPos + name.size()]) ||
             IsDelimiter(FText[FPos + name.size()]))) {
            FPos += name.size();
            token.Text = name;
            return true;
        }
    }
    const char c = FText[FPos];
    if (c == '[' || c == ']' || c == '{' || c == '}') {
        ++FPos;
        token.Text = std::string(1, c);
    } else if (c == '(') {
        // Literal string: depth counts the parentheses and a backslash skips the next character,
        // so "(a\)b)" ends at its last parenthesis; an unclosed string runs to the end of the
        // text.
        int depth = 0;
        while (FPos < FText.size()) {
            const char d = FText[FPos++];
            if (d == '\\')
                ++FPos;
            else if (d == '(')
                ++depth;
            else if (d == ')' && --depth == 0)
                break;
        }
        // The backslash skip can step one past the end; this brings the position back inside the
        // text.
        FPos = std::min(FPos, FText.size());
        token.Text = std::string(FText.substr(start, FPos - start));
    } else if (c == '<') {
        // Hex string or dictionary bracket: the token runs through the next ">" or to the end of
        // the text.
        const std::size_t end = FText.find('>', FPos);
        FPos = end == std::string_view::npos ? FText.size() : end + 1;
        token.Text = std::string(FText.substr(start, FPos - start));
    } else if (c == '/') {
        ++FPos;
        while (FPos < FText.size() && !IsSpace(FText[FPos]) && !IsDelimiter(FText[FPos]))
            ++FPos;
        token.Text = std::string(FText.substr(start, FPos - start));
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+') {
        bool dot = c == '.';
        ++FPos;
        while (FPos < FText.size() && ((FText[FPos] >= '0' && FText[FPos] <= '9') || (FText[FPos] == '.' && !dot))) {
            dot = dot || FText[FPos] == '.';
            ++FPos;
        }
        token.Text = std::string(FText.substr(start, FPos - start));
    } else {
        // Any other run of characters is an executable word, marked with "/ps:".
        while (FPos < FText.size() && !IsSpace(FText[FPos]) && !IsDelimiter(FText[FPos]))
            ++FPos;
        if (FPos == start)
            ++FPos; // a stray ")" or ">"
        token.Text = "/ps:" + std::string(FText.substr(start, FPos - start));
    }
    return true;
}

// The name a token stands for: without "/ps:" or "/".
std::string_view Bare(std::string_view text)
{
    // "/ps:" is tested first, since it also starts with "/".
    if (text.substr(0, 4) == "/ps:")
        return text.substr(4);
    if (!text.empty() && text[0] == '/')
        return text.substr(1);
    return text;
}

// Reads an optionally signed decimal integer; any other character, or a lone sign, fails. At most
// 18 characters keeps the value inside int64_t, since 18 digits stay below 9.2e18.
bool ParseInteger(std::string_view text, int64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return true;
}

} // namespace

// Writes a glyph command as text: the operator's name, then its arguments in parentheses separated
// by commas. The names array is indexed by the operator's enum value, so its order must follow
// TGlyphOp, with Unknown last.
std::string GlyphCommandText(const TGlyphCommand& command)
{
    static const char* const names[] = {"hsbw",       "sbw",      "rmoveto",         "rlineto",   "rrcurveto",
                                        "flex",       "t2flex",   "setcurrentpoint", "closepath", "endchar",
                                        "seac",       "hstem",    "vstem",           "hstem3",    "vstem3",
                                        "dotsection", "hintmask", "cntrmask",        "Unknown"};
    const auto op = std::size_t(command.Op);
    std::string text = names[op];
    // Unknown shows its first argument after a colon, or 0 when it has none.
    if (command.Op == TGlyphOp::Unknown)
        return text + ": " + (command.Args.empty() ? std::string("0") : NumberText(command.Args[0]));
    // These operators are written without parentheses even when they carry arguments, such as the
    // six of hstem3 and vstem3.
    if (command.Op == TGlyphOp::ClosePath || command.Op == TGlyphOp::EndChar || command.Op == TGlyphOp::DotSection ||
        command.Op == TGlyphOp::Hstem3 || command.Op == TGlyphOp::Vstem3)
        return text;
    text += '(';
    for (std::size_t i = 0; i < command.Args.size(); ++i)
        text += (i ? "," : "") + NumberText(command.Args[i]);
    return text + ')';
}

// Decrypts with a running key: each plain byte is the cipher byte XOR the key's high byte. When
// the text contains "eexec", decryption starts six bytes after it, past the word and one
// separator. The first skip plain bytes are dropped, and data no longer than skip gives an empty
// string.
std::string DecryptType1(std::string_view data, uint16_t key, std::size_t skip)
{
    std::size_t start = 0;
    const std::size_t eexec = data.find("eexec");
    if (eexec != std::string_view::npos)
        start = std::min(data.size(), eexec + 6);
    if (data.size() - start <= skip)
        return {};
    // The skipped bytes only advance the key; the rest is written in place.
    std::string plain(data.size() - start - skip, '\0');
    uint16_t r = key;
    for (std::size_t i = start; i < data.size(); ++i) {
        const auto cipher = uint8_t(data[i]);
        if (i - start >= skip)
            plain[i - start - skip] = char(cipher ^ (r >> 8));
        // The sum and product are done in unsigned arithmetic and cut to 16 bits, so the key wraps
        // modulo 65536.
        r = uint16_t((cipher + r) * 52845u + 22719u);
    }
    return plain;
}

// FCurrent starts at the empty program so Interpret always has a program to read; the font
// dictionary starts empty and the encoding standard until ParseType1Header replaces them.
TPDFType1Decoder::TPDFType1Decoder() : FCurrent(&FEmpty)
{
    FFontDict = FStore.NewDictionary();
    BuildEncodingGlyphNames(ENCODING_STANDARD, FEncoding);
}

TPDFType1Decoder::~TPDFType1Decoder() = default;

// An estimate of the bytes held: string and vector capacities, a fixed 32 bytes per map entry for
// node overhead, and the shape cache's own count.
std::size_t TPDFType1Decoder::MemoryUse() const
{
    const auto strings = [](const std::vector<std::string>& list) {
        std::size_t bytes = list.capacity() * sizeof(std::string);
        for (const std::string& text : list)
            bytes += text.capacity();
        return bytes;
    };
    // The clear text's dictionary, parsed into the decoder's own store, counts as the text four times over.
    std::size_t bytes = sizeof(*this) + 5 * FClearText.capacity() + FEncrypted.capacity() + FTrailer.capacity() +
                        strings(FSubrs) + strings(FGlobalSubrs) + strings(FGlyphNames) + strings(FCharStrings) +
                        FGlyphIndex.size() * (sizeof(std::string) + sizeof(int) + 32) + FShapes.MemoryUse();
    for (const std::vector<std::string>& list : FSubrLists)
        bytes += strings(list);
    for (const auto& [name, program] : FPrograms) {
        bytes += sizeof(name) + name.capacity() + 32 + program.capacity() * sizeof(TGlyphCommand);
        for (const TGlyphCommand& command : program)
            bytes += command.Args.capacity() * sizeof(double);
    }
    return bytes;
}

// Length1 and Length2 must be present and not negative, while a missing Length3 counts as 0.
// Returns 0 without a stream dictionary; the decoded data is bounded by the store's decoded-stream
// limit.
int TPDFType1Decoder::LoadType1Stream(TPDFStream* stream)
{
    if (!stream || !stream->GetDictionary())
        return 0;
    const TPDFDictionary* dict = stream->GetDictionary();
    auto length = [&](std::string_view key) {
        const auto* number = PDFCast<TPDFNumeric>(dict->GetValue(key, true));
        return number ? number->GetInt64() : int64_t(-1);
    };
    const int64_t length1 = length("Length1"), length2 = length("Length2"), length3 = length("Length3");
    if (length1 < 0 || length2 < 0)
        return 0;
    return LoadType1Data(stream->GetDecodedData(FStore.Context().Limits().DecodedStreamLimit), length1, length2,
                         std::max<int64_t>(length3, 0));
}

// Splits data at the given lengths; returns 0 when the first two are not positive or the three do
// not fit. The bounds are tested by subtraction so large lengths cannot overflow a sum: with 100
// bytes, lengths 40, 50 and 20 fail because 20 exceeds 100 - 40 - 50 = 10.
int TPDFType1Decoder::LoadType1Data(std::string_view data, int64_t length1, int64_t length2, int64_t length3)
{
    if (length1 <= 0 || length2 <= 0 || length3 < 0 || uint64_t(length1) > data.size() ||
        uint64_t(length2) > data.size() - uint64_t(length1) ||
        uint64_t(length3) > data.size() - uint64_t(length1) - uint64_t(length2))
        return 0;
    // New data drops any deferred private part from an earlier load.
    FPrivatePending = false;
    FClearText = std::string(data.substr(0, std::size_t(length1)));
    FEncrypted = std::string(data.substr(std::size_t(length1), std::size_t(length2)));
    FTrailer = std::string(data.substr(std::size_t(length1 + length2), std::size_t(length3)));
    return 1;
}

// Rewrites the clear text into PDF object syntax and parses it: begin after dict opens a
// dictionary, end closes it, procedures become arrays, and def, readonly, dup, put and the like
// are dropped, so "/FontName /X def" becomes "/FontName /X". Returns 0 when the result is no
// dictionary; otherwise the font dictionary, bounding box, matrix and encoding are replaced.
int TPDFType1Decoder::ParseType1Header()
{
    // Reset to standard so that codes set by an earlier header do not remain.
    BuildEncodingGlyphNames(ENCODING_STANDARD, FEncoding);
    TPSTokenizer tokenizer(FClearText, FRDName, FNDName, FNPName);
    std::vector<std::string> tokens;
    TPSToken token;
    // A clear-text part is small; this bounds a hostile one all the same.
    while (tokenizer.Next(token) && tokens.size() < 1000000)
        tokens.push_back(std::move(token.Text));

    std::vector<std::string> kept;
    bool inEncoding = false;
    bool encodingStarted = false;
    bool beginPending = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // Skips every token up to the next dict and drops the last token kept before it; the begin
        // after that dict then opens the dictionary.
        if (t == "/ps:FontDirectory") {
            while (i < tokens.size() && tokens[i] != "/ps:dict")
                ++i;
            if (i < tokens.size() && !kept.empty())
                kept.pop_back();
            beginPending = i < tokens.size();
            continue;
        }
        // Inside a built encoding, tokens up to the first dup are skipped. The dups and puts after
        // it are dropped by the filter below, so "dup 65 /A put" leaves "65 /A", and the next def
        // or readonly closes the array.
        if (inEncoding) {
            if (!encodingStarted) {
                if (t == "/ps:dup") {
                    encodingStarted = true;
                }
                continue;
            }
            if (t == "/ps:def" || t == "/ps:readonly") {
                kept.push_back("]");
                inEncoding = false;
                continue;
            }
        }
        if (t == "/ps:readonly" || t == "/ps:def" || t == "/ps:currentdict" || t == "/ps:currentfile" ||
            t == "/ps:dup" || t == "/ps:put")
            continue;
        if (t == "/ps:end") {
            kept.push_back(">>");
        } else if (t == "{") {
            kept.push_back("[");
        } else if (t == "}") {
            kept.push_back("]");
        } else if (t == "/ps:dict") {
            if (!kept.empty())
                kept.pop_back();
            beginPending = true;
        } else if (t == "/ps:begin" && beginPending) {
            kept.push_back("<<");
            beginPending = false;
        } else if (t == "/Encoding" && i + 1 < tokens.size() && tokens[i + 1] == "/ps:StandardEncoding") {
            kept.push_back("/Encoding");
            kept.push_back("/StandardEncoding");
            ++i;
        } else if (t == "/Encoding" && i + 2 < tokens.size() && tokens[i + 2] == "/ps:array") {
            kept.push_back("/Encoding");
            kept.push_back("[");
            i += 2;
            inEncoding = true;
            encodingStarted = false;
        } else
            kept.push_back(t);
    }
    // Tokens are joined with spaces for the object parser.
    std::string text;
    for (const std::string& t : kept) {
        text += t;
        text += ' ';
    }
    TPDFObject* object = nullptr;
    try {
        object = FStore.ParseObject(text);
    } catch (const PDFError&) {
        object = nullptr; // nesting beyond the job's limit: no dictionary
    }
    auto* dict = PDFCast<TPDFDictionary>(object);
    if (!dict)
        return 0;
    FFontDict = dict;
    // FontBBox stays null when it is missing or not an array.
    FFontBBox = PDFCast<TPDFArray>(dict->GetValue("FontBBox"));
    // Reset to the default matrix, which stays when ReadFontMatrix rejects the font's own.
    FFontMatrix = TPDFMatrix();
    ReadFontMatrix(PDFCast<TPDFArray>(dict->GetValue("FontMatrix")), FFontMatrix);
    // The rewritten encoding array holds pairs: a number sets the code and a name after it is
    // stored at that code, so "65 /A" sets entry 65 to A; codes outside 0 to 255 are ignored.
    if (const auto* encoding = PDFCast<TPDFArray>(dict->GetValue("Encoding"))) {
        int code = 0;
        for (int i = 0; i < encoding->Count(); ++i) {
            TPDFObject* item = encoding->GetItem(i);
            if (const auto* number = PDFCast<TPDFNumeric>(item))
                code = number->GetInteger();
            else if (const auto* name = PDFCast<TPDFName>(item)) {
                if (code >= 0 && code <= 255)
                    FEncoding[std::size_t(code)] = name->GetValue();
            }
        }
    }
    return 1;
}

// Scales the font matrix by 1000, so the common [0.001 0 0 0.001 0 0] becomes the identity for
// glyph coordinates in 1/1000 em. Fails and leaves result unchanged for a missing array, a count
// other than six, a non-number, a non-finite product or a zero determinant.
bool ReadFontMatrix(const TPDFArray* matrix, TPDFMatrix& result)
{
    if (!matrix || matrix->Count() != 6)
        return false;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        const auto* number = PDFCast<TPDFNumeric>(matrix->GetItem(i));
        if (!number || !std::isfinite(number->GetValue() * 1000))
            return false;
        v[i] = number->GetValue() * 1000;
    }
    if (v[0] * v[3] - v[1] * v[2] == 0)
        return false;
    result = TPDFMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

// Appends a glyph; a repeated name points the index at the newest entry, while the older char
// string stays stored.
void TPDFType1Decoder::AddGlyph(std::string name, std::string charString)
{
    FGlyphIndex[name] = int(FGlyphNames.size());
    FGlyphNames.push_back(std::move(name));
    FCharStrings.push_back(std::move(charString));
}

namespace {

// Follows the private part's procedure definitions: a font may name its
// readstring, def and put procedures as it likes ("/-| {string currentfile
// exch readstring pop} executeonly def"), and binary strings follow the
// readstring name.
struct TProcedureNames {
    bool AfterPrivate = false;
    bool InProcedure = false;
    std::string Remembered;

    // A literal name met after /Private outside a procedure is remembered. When a following
    // procedure contains readstring, def or put, that name becomes the readstring, def or put
    // name, and the tokenizer is told at once, so later uses come back as single tokens.
    void See(const std::string& t, std::string& rd, std::string& nd, std::string& np, TPSTokenizer& tokenizer)
    {
        if (t == "/Private")
            AfterPrivate = true;
        else if (AfterPrivate && !InProcedure && t.size() > 1 && t[0] == '/' && t.substr(0, 4) != "/ps:")
            Remembered = t.substr(1);
        else if (t == "{")
            InProcedure = true;
        else if (t == "}")
            InProcedure = false;
        else if (InProcedure && AfterPrivate && !Remembered.empty()) {
            if (t == "/ps:readstring")
                rd = Remembered;
            else if (t == "/ps:def")
                nd = Remembered;
            else if (t == "/ps:put")
                np = Remembered;
            tokenizer.SetNames(rd, nd, np);
        }
    }
};

} // namespace

// Decrypts the private part, dropping its first four bytes, and reads it in two passes. The first
// tokenizes everything, cutting out the binary string after each readstring name; the second
// collects lenIV, Subrs and CharStrings. Earlier glyphs, programs and shapes are cleared between
// the passes, so a reparse starts anew.
void TPDFType1Decoder::ParseType1Private()
{
    FPrivatePending = false;
    const std::string plain = DecryptType1(FEncrypted, 55665, 4);
    TPSTokenizer tokenizer(plain, FRDName, FNDName, FNPName);
    std::vector<TPSToken> tokens;
    TProcedureNames procedures;
    bool afterSubrs = false;
    // The RD and -| spellings count besides the font's own readstring name.
    auto isRD = [&](const std::string& t) {
        const std::string_view b = Bare(t);
        return b == "RD" || b == "-|" || b == FRDName;
    };
    auto isND = [&](const std::string& t) {
        const std::string_view b = Bare(t);
        return b == "ND" || b == "|-" || b == FNDName;
    };
    TPSToken token;
    while (tokenizer.Next(token)) {
        const std::string& t = token.Text;
        procedures.See(t, FRDName, FNDName, FNPName, tokenizer);
        afterSubrs = afterSubrs || t == "/Subrs" || t == "/CharStrings";
        // Binary strings come only in the Subrs and CharStrings; before them
        // the procedure names themselves are written as names.
        const bool rd = afterSubrs && !procedures.InProcedure && isRD(t) && !tokens.empty();
        tokens.push_back(std::move(token));
        if (rd) {
            int64_t length = 0;
            // The token before RD gives the string's length, as in "23 RD"; a bad or negative
            // length reads no bytes.
            if (!ParseInteger(tokens[tokens.size() - 2].Text, length) || length < 0)
                length = 0;
            // A binary string starts one byte after its RD token and never
            // reaches past the data.
            const std::size_t start = std::min(plain.size(), tokenizer.Pos() + 1);
            const std::size_t n = std::min<std::size_t>(std::size_t(length), plain.size() - start);
            tokens.push_back({plain.substr(start, n), true});
            tokenizer.SetPos(start + n);
        }
        // Bounds the tokens kept for an oversized private part.
        if (tokens.size() > MaxPrivateTokens)
            break;
    }

    // lenIV, the count of leading char string bytes dropped after decryption, defaults to 4.
    FLenIV = 4;
    FSubrs.clear();
    FGlyphNames.clear();
    FCharStrings.clear();
    FGlyphIndex.clear();
    FPrograms.clear();
    FShapes.Clear();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Binary)
            continue;
        const std::string& t = tokens[i].Text;
        if (t == "/lenIV" && i + 1 < tokens.size()) {
            int64_t value = 4;
            // Values from -1 to 255 are taken, where -1 leaves char strings undecrypted in
            // RunType1; anything else falls back to 4.
            FLenIV = ParseInteger(tokens[i + 1].Text, value) && value >= -1 && value < 256 ? int(value) : 4;
        } else if (t == "/Subrs") {
            int64_t count = 0;
            if (i + 1 < tokens.size())
                ParseInteger(tokens[i + 1].Text, count);
            // The array's stated size bounds the indexes it may hold.
            count = std::clamp<int64_t>(count, 0, 65536);
            for (++i; i < tokens.size(); ++i) {
                if (tokens[i].Binary)
                    continue;
                // Stops at ND or at /CharStrings, stepping back so that the outer loop sees
                // /CharStrings.
                if (isND(tokens[i].Text) || tokens[i].Text == "/CharStrings") {
                    --i;
                    break;
                }
                if (isRD(tokens[i].Text) && i >= 2 && i + 1 < tokens.size() && tokens[i + 1].Binary) {
                    int64_t index = -1;
                    if (ParseInteger(tokens[i - 2].Text, index) && index >= 0 && index < count) {
                        // Grows to the highest index seen; Subrs never set stay empty strings.
                        if (FSubrs.size() <= std::size_t(index))
                            FSubrs.resize(std::size_t(index) + 1);
                        FSubrs[std::size_t(index)] = tokens[i + 1].Text;
                    }
                }
            }
        } else if (t == "/CharStrings") {
            int64_t count = 0;
            if (i + 1 < tokens.size())
                ParseInteger(tokens[i + 1].Text, count);
            int64_t found = 0;
            for (++i; i < tokens.size() && found < count; ++i) {
                if (tokens[i].Binary)
                    continue;
                if (tokens[i].Text == "/ps:end")
                    break;
                if (isRD(tokens[i].Text) && i >= 2 && i + 1 < tokens.size() && tokens[i + 1].Binary) {
                    AddGlyph(std::string(Bare(tokens[i - 2].Text)), tokens[i + 1].Text);
                    ++found;
                }
            }
            break;
        }
    }
}

// Reports whether the private part holds any glyph and leaves the full parse to EnsurePrivate on
// first need.
bool TPDFType1Decoder::DeferType1Private()
{
    const bool glyphs = ScanType1Private();
    FPrivatePending = true;
    return glyphs;
}

void TPDFType1Decoder::EnsurePrivate() const
{
    // Decoders are made by their users and never const themselves: the
    // deferred part is read in place on first need.
    if (FPrivatePending)
        const_cast<TPDFType1Decoder*>(this)->ParseType1Private();
}

// Returns true when at least one glyph would be found. Nothing is stored, and the names it follows
// are local copies, so the decoder's own readstring, def and put names stay as they were.
bool TPDFType1Decoder::ScanType1Private() const
{
    // The tokens of ParseType1Private, met one by one and not kept. Its
    // reading of the CharStrings, which comes after all the tokens, is
    // followed as it goes: from the first /CharStrings, with the count the
    // next token gives, up to /ps:end. A glyph is a token that was a
    // readstring name when met, so that a binary string follows it, and
    // still is one by the names at the end; those can change after it, so
    // the candidates are judged at the end.
    const std::string plain = DecryptType1(FEncrypted, 55665, 4);
    std::string rdName = FRDName, ndName = FNDName, npName = FNPName;
    TPSTokenizer tokenizer(plain, rdName, ndName, npName);
    TProcedureNames procedures;
    bool afterSubrs = false;
    auto isRD = [&](std::string_view t) {
        const std::string_view b = Bare(t);
        return b == "RD" || b == "-|" || b == rdName;
    };
    // Count waits for the token after /CharStrings, CharStrings lasts while glyphs may be read,
    // and Done follows end or a count of 0 or less.
    enum class TStage { BeforeCharStrings, Count, CharStrings, Done };
    TStage stage = TStage::BeforeCharStrings;
    const auto count = [&](std::string_view text) {
        int64_t value = 0;
        ParseInteger(text, value);
        stage = value > 0 ? TStage::CharStrings : TStage::Done;
    };
    std::vector<std::string> candidates;
    std::size_t tokens = 0;
    // The token before the current one, which gives a binary string's length.
    std::string previous;
    TPSToken token;
    while (tokenizer.Next(token)) {
        const std::string& t = token.Text;
        procedures.See(t, rdName, ndName, npName, tokenizer);
        afterSubrs = afterSubrs || t == "/Subrs" || t == "/CharStrings";
        const bool rd = afterSubrs && !procedures.InProcedure && isRD(t) && tokens > 0;
        // The index the token would have in ParseType1Private's list; the test index >= 2 mirrors
        // its test i >= 2.
        const std::size_t index = tokens++;
        if (stage == TStage::Count)
            count(t);
        else if (stage == TStage::BeforeCharStrings && t == "/CharStrings")
            stage = TStage::Count;
        if (stage == TStage::CharStrings && t == "/ps:end")
            stage = TStage::Done;
        if (!rd) {
            previous = std::move(token.Text);
        } else {
            int64_t length = 0;
            if (!ParseInteger(previous, length) || length < 0)
                length = 0;
            const std::size_t start = std::min(plain.size(), tokenizer.Pos() + 1);
            const std::size_t n = std::min<std::size_t>(std::size_t(length), plain.size() - start);
            if (stage == TStage::CharStrings && index >= 2 &&
                std::find(candidates.begin(), candidates.end(), t) == candidates.end())
                candidates.push_back(t);
            // A binary string is passed over; it counts only as the count after /CharStrings.
            ++tokens;
            const std::string_view binary = std::string_view(plain).substr(start, n);
            if (stage == TStage::Count)
                count(binary);
            previous = binary;
            tokenizer.SetPos(start + n);
        }
        if (tokens > MaxPrivateTokens)
            break;
    }
    // A candidate is the readstring token itself, so the font's final readstring name decides
    // whether any of them still reads as one.
    return std::any_of(candidates.begin(), candidates.end(), isRD);
}

// Looks the key up by name. A "GID:" key also tries the matching "CID:" name, and in CFF mode it
// falls back to the number itself as the glyph index when that is below the glyph count; -1 when
// nothing matches.
int TPDFType1Decoder::GlyphIndexOf(const std::string& glyphName) const
{
    auto found = FGlyphIndex.find(glyphName);
    const int64_t gid = GlyphKeyNumber(glyphName, "GID:");
    if (found == FGlyphIndex.end() && gid >= 0)
        found = FGlyphIndex.find("CID:" + std::to_string(gid));
    if (found != FGlyphIndex.end())
        return found->second;
    if (FMode == ModeCFF && gid >= 0 && gid < int64_t(FCharStrings.size()))
        return int(gid);
    return -1;
}

// With font dictionary matrices, the glyph's FDSelect entry picks one; a glyph outside FDSelect,
// or an entry past the matrices, uses the font matrix.
const TPDFMatrix& TPDFType1Decoder::GlyphMatrix(const std::string& glyphKey) const
{
    if (FFDMatrices.empty())
        return FFontMatrix;
    const int index = GlyphIndexOf(glyphKey);
    if (index < 0 || std::size_t(index) >= FFDSelect.size())
        return FFontMatrix;
    const auto fd = std::size_t(FFDSelect[std::size_t(index)]);
    return fd < FFDMatrices.size() ? FFDMatrices[fd] : FFontMatrix;
}

// FCurrentFD is reset before the lookup, so a missing glyph leaves -1 rather than the previous
// glyph's font dictionary.
bool TPDFType1Decoder::GetCharString(const std::string& glyphName, std::string& charString)
{
    EnsurePrivate();
    FCurrentFD = -1;
    const int index = GlyphIndexOf(glyphName);
    if (index < 0)
        return false;
    charString = FCharStrings[std::size_t(index)];
    if (std::size_t(index) < FFDSelect.size())
        FCurrentFD = FFDSelect[std::size_t(index)];
    return true;
}

// Converts a glyph once per name and caches the program, even an empty one for a missing glyph;
// FCurrent then points at the cached program. Always returns 1.
int TPDFType1Decoder::GetGlyphProgram(const std::string& glyphName)
{
    EnsurePrivate();
    auto found = FPrograms.find(glyphName);
    if (found == FPrograms.end()) {
        TGlyphProgram program;
        if (FMode == ModeCFF)
            ConvertCFFGlyph(glyphName, program);
        else
            ConvertType1Glyph(glyphName, program);
        found = FPrograms.emplace(glyphName, std::move(program)).first;
    }
    FCurrent = &found->second;
    return 1;
}

void TPDFType1Decoder::ConvertType1Glyph(const std::string& glyphName, TGlyphProgram& program)
{
    std::string charString;
    if (!GetCharString(glyphName, charString))
        return;
    TConversion state;
    state.Program = &program;
    RunType1(charString, state, 0);
}

// Decrypts a char string, unless lenIV is -1, and appends its operators to state's program. Subrs
// calls recurse on the same state with depth + 1, up to MaxSubrDepth, so the stack, flex state and
// operator count carry across calls.
void TPDFType1Decoder::RunType1(std::string_view encrypted, TConversion& state, int depth)
{
    const std::string plain = FLenIV < 0 ? std::string(encrypted) : DecryptType1(encrypted, 4330, std::size_t(FLenIV));
    std::vector<double>& stack = state.Stack;
    TGlyphProgram& program = *state.Program;
    auto add = [&](TGlyphOp op, std::vector<double> args) { program.push_back({op, std::move(args)}); };
    // While a flex is open, moves only record their offsets in the next of seven point slots, and
    // a point beyond the seventh is not kept.
    auto moveTo = [&](double dx, double dy) {
        if (state.Flex) {
            if (state.FlexCount < 7) {
                state.FlexPoints[2 * state.FlexCount] = dx;
                state.FlexPoints[2 * state.FlexCount + 1] = dy;
            }
        } else
            add(TGlyphOp::Rmoveto, {dx, dy});
    };
    const std::size_t n = plain.size();
    for (std::size_t i = 0; i < n && !state.Ended;) {
        const auto v = uint8_t(plain[i++]);
        // Bytes 32 to 246 encode v - 139, so 139 gives 0. Bytes 247 to 250 with the next byte w
        // give (v - 247) * 256 + w + 108, so 247 0 is 108, and 251 to 254 give the negative
        // counterpart. Byte 255 takes a signed 32-bit big-endian integer, and a truncated number
        // ends the char string.
        if (v >= 32) {
            double number = 0;
            if (v <= 246)
                number = v - 139;
            else if (v <= 250) {
                if (i >= n)
                    break;
                number = (v - 247) * 256 + uint8_t(plain[i++]) + 108;
            } else if (v <= 254) {
                if (i >= n)
                    break;
                number = -(v - 251) * 256 - uint8_t(plain[i++]) - 108;
            } else {
                if (i + 4 > n)
                    break;
                number = int32_t(uint32_t(uint8_t(plain[i])) << 24 | uint32_t(uint8_t(plain[i + 1])) << 16 |
                                 uint32_t(uint8_t(plain[i + 2])) << 8 | uint32_t(uint8_t(plain[i + 3])));
                i += 4;
            }
            if (stack.size() < MaxStack)
                stack.push_back(number);
            continue;
        }
        // Each operator counts towards MaxOperators, and the count is shared across Subrs and seac
        // parts; a program already longer than that also stops conversion.
        if (++state.Operators > MaxOperators || program.size() > std::size_t(MaxOperators)) {
            state.Ended = true;
            break;
        }
        switch (v) {
        case 1:
            add(TGlyphOp::Hstem, PopN(stack, 2));
            break;
        case 3:
            add(TGlyphOp::Vstem, PopN(stack, 2));
            break;
        case 4:
            // Operators 4, 21 and 22 (vertical, relative and horizontal moves) all go through
            // moveTo so that they feed an open flex.
            moveTo(0, Pop(stack));
            break;
        case 5:
            add(TGlyphOp::Rlineto, PopN(stack, 2));
            break;
        case 6:
            add(TGlyphOp::Rlineto, {Pop(stack), 0});
            break;
        case 7: {
            const double dy = Pop(stack);
            add(TGlyphOp::Rlineto, {0, dy});
            break;
        }
        case 8:
            add(TGlyphOp::Rrcurveto, PopN(stack, 6));
            break;
        case 9:
            add(TGlyphOp::ClosePath, {});
            break;
        case 10: {
            // An index outside the Subrs, or a call past the depth limit, is ignored once popped.
            const double index = Pop(stack);
            if (depth < MaxSubrDepth && index >= 0 && index < double(FSubrs.size()))
                RunType1(FSubrs[std::size_t(index)], state, depth + 1);
            break;
        }
        case 13: {
            // Pops the side bearing x and the width; the width is remembered unless this glyph is
            // a seac part.
            const auto args = PopN(stack, 2);
            add(TGlyphOp::Hsbw, args);
            if (!state.InSeac)
                FLastWidth = args[1];
            break;
        }
        case 14:
            add(TGlyphOp::EndChar, {});
            state.Ended = true;
            break;
        case 21: {
            const auto args = PopN(stack, 2);
            moveTo(args[0], args[1]);
            break;
        }
        case 22:
            moveTo(Pop(stack), 0);
            break;
        // Operators 30 and 31 expand to rrcurveto with the implied zero offsets.
        case 30: {
            const auto a = PopN(stack, 4);
            add(TGlyphOp::Rrcurveto, {0, a[0], a[1], a[2], a[3], 0});
            break;
        }
        case 31: {
            const auto a = PopN(stack, 4);
            add(TGlyphOp::Rrcurveto, {a[0], 0, a[1], a[2], 0, a[3]});
            break;
        }
        case 12: {
            if (i >= n)
                break;
            const auto escape = uint8_t(plain[i++]);
            switch (escape) {
            case 0:
                add(TGlyphOp::DotSection, {});
                break;
            case 1:
                add(TGlyphOp::Vstem3, PopN(stack, 6));
                break;
            case 2:
                add(TGlyphOp::Hstem3, PopN(stack, 6));
                break;
            // Pops side bearing, accent offsets and the base and accent codes, which are looked up
            // in the standard encoding. The base's program is appended without its endchar, then a
            // Seac command carrying the offsets, then the accent's program; the base glyph's width
            // is restored afterwards. A failed lookup ends the glyph with no parts.
            case 6: {
                const auto a = PopN(stack, 5);
                const int bchar = int(a[3]), achar = int(a[4]);
                TGlyphNames standard;
                BuildEncodingGlyphNames(ENCODING_STANDARD, standard);
                std::string baseCharString, accentCharString;
                // An accented glyph is made of plain glyphs only: no seac inside seac.
                if (!state.InSeac && bchar >= 0 && bchar < 256 && achar >= 0 && achar < 256 &&
                    !standard[std::size_t(bchar)].empty() && !standard[std::size_t(achar)].empty() &&
                    GetCharString(standard[std::size_t(bchar)], baseCharString) &&
                    GetCharString(standard[std::size_t(achar)], accentCharString)) {
                    // Both parts share the program and the operator count but each starts with its
                    // own stack.
                    state.InSeac = true;
                    const double width = FLastWidth;
                    TConversion part;
                    part.Program = &program;
                    part.InSeac = true;
                    part.Operators = state.Operators;
                    RunType1(baseCharString, part, depth + 1);
                    if (!program.empty() && program.back().Op == TGlyphOp::EndChar)
                        program.pop_back();
                    add(TGlyphOp::Seac, {a[0], a[1], a[2]});
                    TConversion accent;
                    accent.Program = &program;
                    accent.InSeac = true;
                    accent.Operators = part.Operators;
                    RunType1(accentCharString, accent, depth + 1);
                    state.Operators = accent.Operators;
                    FLastWidth = width;
                }
                // seac ends the glyph either way, leaving one endchar at the end of the program.
                state.Ended = true;
                if (program.empty() || program.back().Op != TGlyphOp::EndChar)
                    add(TGlyphOp::EndChar, {});
                break;
            }
            case 7: {
                const auto args = PopN(stack, 4);
                add(TGlyphOp::Sbw, args);
                if (!state.InSeac)
                    FLastWidth = args[2];
                break;
            }
            case 12: {
                const double b = Pop(stack), a = Pop(stack);
                // Division rounded to six decimals; a zero divisor gives 0.
                stack.push_back(b == 0 ? 0 : std::round(a / b * 1e6) / 1e6);
                break;
            }
            // Pops the othersubr number, then the argument count, then that many arguments, at
            // most the stack's size. 1 opens a flex, 2 moves to the next point slot, 0 closes the
            // flex and emits a Flex command when all seven points came in, and 3 returns 3.
            case 16: {
                const int other = int(Pop(stack));
                const int count = int(Pop(stack));
                std::vector<double> args = PopN(stack, std::size_t(std::clamp(count, 0, int(stack.size()))));
                if (other == 1) {
                    state.Flex = true;
                    state.FlexCount = 0;
                    std::fill(std::begin(state.FlexPoints), std::end(state.FlexPoints), 0.0);
                } else if (other == 2) {
                    if (state.Flex)
                        ++state.FlexCount;
                } else if (other == 0) {
                    args.resize(3, 0.0);
                    const double x = args[1], y = args[2];
                    if (state.Flex && state.FlexCount >= 7)
                        add(TGlyphOp::Flex, std::vector<double>(state.FlexPoints, state.FlexPoints + 14));
                    state.Flex = false;
                    // y is pushed before x so that two pops return x, then y, ready for
                    // setcurrentpoint.
                    state.Results.push_back(y);
                    state.Results.push_back(x);
                } else if (other == 3) {
                    state.Results.push_back(3);
                } else {
                    // Unknown othersubrs hand their arguments back.
                    for (auto it = args.rbegin(); it != args.rend(); ++it)
                        state.Results.push_back(*it);
                }
                if (state.Results.size() > MaxStack)
                    state.Results.erase(state.Results.begin(), state.Results.end() - MaxStack);
                break;
            }
            case 17:
                // Takes the newest othersubr result, or 0 when none is left.
                if (stack.size() < MaxStack)
                    stack.push_back(state.Results.empty() ? 0 : Pop(state.Results));
                break;
            case 33:
                add(TGlyphOp::SetCurrentPoint, PopN(stack, 2));
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}

// Builds the glyph's shape on first use and draws it through the glyph matrix, then the offset,
// then matrix. Returns 0 only when a newly built program has no endchar, and a cached shape
// returns 1. A null canvas still builds and caches the shape.
int TPDFType1Decoder::DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey,
                                double offsetX, double offsetY)
{
    EnsurePrivate();
    // The offset is in 1/1000 of the text size, so it is applied after the
    // font's own scale.
    // The font's own matrix (slant included) maps the outline into glyph space first.
    const TPDFMatrix m =
        MatrixMultiply(GlyphMatrix(glyphKey), MatrixMultiply(TPDFMatrix{1, 0, 0, 1, offsetX, offsetY}, matrix));
    const TPDFGenericShape* shape = FShapes.Find(glyphKey);
    int result = 1;
    if (!shape) {
        TPDFGenericShape& added = FShapes.Add(glyphKey);
        GetGlyphProgram(glyphKey);
        // FCurrent points at the program that GetGlyphProgram just cached for this key.
        Interpret(*FCurrent, added);
        ++FShapesBuilt;
        shape = &added;
        result = std::any_of(FCurrent->begin(), FCurrent->end(),
                             [](const TGlyphCommand& c) { return c.Op == TGlyphOp::EndChar; })
                     ? 1
                     : 0;
    }
    if (canvas)
        DrawShapeOnCanvas(*canvas, *shape, m);
    return result;
}

// Walks the relative commands with a current point that starts at the side bearing. A subpath
// opens at the first move or drawing command and is closed by closepath, endchar, seac, the next
// move or the end of the program. After Seac the accent's own hsbw no longer resets the point, so
// its outline starts at the seac offsets added to the base's side bearing.
void TPDFType1Decoder::Interpret(const TGlyphProgram& program, TPDFGenericShape& shape)
{
    double x = 0, y = 0, sbx = 0, sby = 0;
    bool accent = false, open = false;
    auto arg = [](const TGlyphCommand& c, std::size_t i) { return i < c.Args.size() ? c.Args[i] : 0.0; };
    auto curve = [&](double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
        if (!open) {
            shape.MoveTo(x, y);
            open = true;
        }
        const double x1 = x + dx1, y1 = y + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
        x = x2 + dx3;
        y = y2 + dy3;
        shape.CurveTo(x1, y1, x2, y2, x, y);
    };
    for (const TGlyphCommand& c : program) {
        switch (c.Op) {
        case TGlyphOp::Hsbw:
        case TGlyphOp::Sbw:
            sbx = arg(c, 0);
            sby = c.Op == TGlyphOp::Sbw ? arg(c, 1) : 0;
            if (!accent) {
                x = sbx;
                y = sby;
            }
            break;
        case TGlyphOp::Rmoveto:
            if (open)
                shape.ClosePath();
            x += arg(c, 0);
            y += arg(c, 1);
            shape.MoveTo(x, y);
            open = true;
            break;
        case TGlyphOp::Rlineto:
            if (!open) {
                shape.MoveTo(x, y);
                open = true;
            }
            x += arg(c, 0);
            y += arg(c, 1);
            shape.LineTo(x, y);
            break;
        case TGlyphOp::SetCurrentPoint:
            x = arg(c, 0);
            y = arg(c, 1);
            break;
        case TGlyphOp::Rrcurveto:
            curve(arg(c, 0), arg(c, 1), arg(c, 2), arg(c, 3), arg(c, 4), arg(c, 5));
            break;
        case TGlyphOp::Flex:
            // The first flex point is the reference point, whose offset is folded into the first
            // curve's first control point; the other six points form two curves.
            curve(arg(c, 0) + arg(c, 2), arg(c, 1) + arg(c, 3), arg(c, 4), arg(c, 5), arg(c, 6), arg(c, 7));
            curve(arg(c, 8), arg(c, 9), arg(c, 10), arg(c, 11), arg(c, 12), arg(c, 13));
            break;
        case TGlyphOp::T2Flex:
            curve(arg(c, 0), arg(c, 1), arg(c, 2), arg(c, 3), arg(c, 4), arg(c, 5));
            curve(arg(c, 6), arg(c, 7), arg(c, 8), arg(c, 9), arg(c, 10), arg(c, 11));
            break;
        case TGlyphOp::ClosePath:
            if (open)
                shape.ClosePath();
            open = false;
            break;
        case TGlyphOp::Seac:
            if (open)
                shape.ClosePath();
            open = false;
            accent = true;
            x = arg(c, 1) + sbx;
            y = arg(c, 2) + sby;
            break;
        case TGlyphOp::EndChar:
            if (open)
                shape.ClosePath();
            open = false;
            break;
        default:
            break;
        }
    }
    // A path still open at the end is closed, so no subpath is left open.
    if (open)
        shape.ClosePath();
}

} // namespace pw::pdf
