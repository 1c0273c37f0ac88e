/*
 * Reads the PostScript text of an embedded CMap into codespace ranges, Unicode destinations, CID
 * ranges and notdef ranges, then answers lookups on them. A local token reader turns the text into
 * hex strings, names, integers and keywords. Parse walks those tokens, fills one range vector per
 * kind from each begin…end section, and keeps Unicode destinations as runs in one shared unit
 * buffer. After parsing, BuildSegments resolves overlapping ranges into sorted, disjoint segments,
 * which FindSegment binary-searches for CodeToUnicode, CodeToCID and CodeOfUnit, while SplitCodes
 * cuts a byte string into codes by the codespace. Parse resets all state, so it must run before
 * any query.
 */
#include "pdf/fonts/PDFEmbeddedCMap.h"

#include "pdf/fonts/LeafPDFFontConst.h"

#include <algorithm>
#include <numeric>

namespace pw::pdf {

namespace {

// Longest Unicode text that one code maps to; longer destinations are cut.
constexpr std::size_t MaxTextUnits = 256;
// Splitting tries every codespace range at each byte; real CMaps have a
// handful, so ranges beyond this many are read but not kept.
constexpr std::size_t MaxCodespaceRanges = 256;

// The PostScript tokens that a CMap is written in. Kept to this file so that
// it can give way to the document's shared tokenizer; every step moves on by
// at least one byte and never reads past the text.
class TCMapTokenReader {
public:
    // Other covers a stray ")", "{", "}" or a lone ">"; End comes at the end of the text or from a
    // hex string that is never closed.
    enum class TKind { End, Hex, Literal, Name, Number, Keyword, ArrayOpen, ArrayClose, DictOpen, DictClose, Other };
    struct TToken {
        TKind Kind = TKind::End;
        std::string Text; // hex bytes, name or keyword
        int64_t Number = 0;
        bool Valid = true; // false for a hex string with other characters than digits
    };

    explicit TCMapTokenReader(std::string_view text) : FText(text) {}

    // There is only one pushback slot, so a second PushBack before a Next overwrites the first
    // token.
    TToken Next()
    {
        if (FHasPushed) {
            FHasPushed = false;
            return std::move(FPushed);
        }
        return Read();
    }
    // Hands a token back so that the next Next() gives it again.
    void PushBack(TToken token)
    {
        FPushed = std::move(token);
        FHasPushed = true;
    }

private:
    // NUL counts as white space, as it does in PostScript.
    static bool IsSpace(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
    static bool IsDelimiter(char c)
    {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool AtEnd() const { return FPosition >= FText.size(); }
    char Peek(std::size_t ahead = 0) const
    {
        // Past the end this gives '\0', which matches neither '<' nor '>', so one byte of
        // lookahead at the end of the text does no harm.
        return FPosition + ahead < FText.size() ? FText[FPosition + ahead] : '\0';
    }

    // A "%" comment runs up to the line break, and the break itself is then skipped as white space
    // on the next pass of the loop.
    TToken Read()
    {
        TToken token;
        while (!AtEnd()) {
            const char c = FText[FPosition];
            if (IsSpace(c)) {
                ++FPosition;
            } else if (c == '%') {
                while (!AtEnd() && FText[FPosition] != '\n' && FText[FPosition] != '\r')
                    ++FPosition;
            } else {
                break;
            }
        }
        if (AtEnd())
            return token;
        // The first character is consumed here; only the default branch steps back so that the
        // number or keyword keeps it.
        const char c = FText[FPosition++];
        switch (c) {
        case '<':
            if (Peek() == '<') {
                ++FPosition;
                token.Kind = TKind::DictOpen;
            } else {
                ReadHex(token);
            }
            return token;
        case '>':
            token.Kind = Peek() == '>' ? (++FPosition, TKind::DictClose) : TKind::Other;
            return token;
        case '(':
            SkipLiteral();
            token.Kind = TKind::Literal;
            return token;
        case '[':
            token.Kind = TKind::ArrayOpen;
            return token;
        case ']':
            token.Kind = TKind::ArrayClose;
            return token;
        case '/':
            token.Kind = TKind::Name;
            token.Text = ReadRegular();
            return token;
        case ')':
        case '{':
        case '}':
            token.Kind = TKind::Other;
            return token;
        default:
            // Every delimiter and every space has been handled above, so ReadRegular always takes
            // at least this one byte and the reader always advances.
            --FPosition;
            token.Text = ReadRegular();
            // "12" gives Number 12 and "-3" gives Number -3, but "1.5" and "def" become Keyword
            // because a non-digit fails the parse.
            token.Kind = ParseInteger(token.Text, token.Number) ? TKind::Number : TKind::Keyword;
            return token;
        }
    }

    std::string ReadRegular()
    {
        const std::size_t start = FPosition;
        while (!AtEnd() && !IsSpace(FText[FPosition]) && !IsDelimiter(FText[FPosition]))
            ++FPosition;
        return std::string(FText.substr(start, FPosition - start));
    }

    static bool ParseInteger(std::string_view text, int64_t& value)
    {
        // A sign is only taken when more follows, so a lone "-" fails the digit check and becomes
        // a keyword. At most 18 digits keeps the result below the int64 limit.
        std::size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (i >= text.size() || text.size() - i > 18)
            return false;
        int64_t result = 0;
        for (std::size_t k = i; k < text.size(); ++k) {
            if (text[k] < '0' || text[k] > '9')
                return false;
            result = result * 10 + (text[k] - '0');
        }
        value = text[0] == '-' ? -result : result;
        return true;
    }

    // After "<": digits up to ">", blanks skipped; an odd last digit counts as followed by 0.
    void ReadHex(TToken& token)
    {
        token.Kind = TKind::Hex;
        // high holds the pending first nibble of a byte, or -1 when none is pending.
        int high = -1;
        while (!AtEnd()) {
            const char c = FText[FPosition++];
            if (c == '>') {
                // For example, "<ABC>" gives the bytes 0xAB and 0xC0.
                if (high >= 0)
                    token.Text += char(high << 4);
                return;
            }
            if (IsSpace(c))
                continue;
            const int digit = HexValue(c);
            if (digit < 0) {
                // The string is still read up to its ">", so a bad character spoils only this
                // token and not the ones after it.
                token.Valid = false;
                continue;
            }
            if (high < 0) {
                high = digit;
            } else {
                token.Text += char(high << 4 | digit);
                high = -1;
            }
        }
        // No closing ">": the text was cut inside the string.
        token.Kind = TKind::End;
    }

    void SkipLiteral()
    {
        int depth = 1;
        while (!AtEnd() && depth > 0) {
            const char c = FText[FPosition++];
            // The escaped character is skipped even when it is the last byte, which can step one
            // past the end; the clamp below brings the position back.
            if (c == '\\')
                ++FPosition;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
        FPosition = std::min(FPosition, FText.size());
    }

    std::string_view FText;
    std::size_t FPosition = 0;
    TToken FPushed;
    bool FHasPushed = false;
};

using TToken = TCMapTokenReader::TToken;
using TKind = TCMapTokenReader::TKind;

// One to four bytes, so the value always fits in a uint32.
bool IsCode(const TToken& token)
{
    return token.Kind == TKind::Hex && token.Valid && !token.Text.empty() && token.Text.size() <= 4;
}

// Big-endian: the bytes 0x01 0x2C give 0x012C, which is 300.
uint32_t CodeValue(std::string_view bytes)
{
    uint32_t value = 0;
    for (char byte : bytes)
        value = value << 8 | uint8_t(byte);
    return value;
}

// The big-endian UTF-16 units of a destination string; one byte is one unit.
std::u16string DestinationUnits(const TToken& token)
{
    // A lone byte becomes one unit. Longer strings are read in pairs, so an odd trailing byte is
    // dropped; for example, <00410042> gives "AB".
    std::u16string units;
    const std::string& bytes = token.Text;
    if (bytes.size() == 1)
        units += char16_t(uint8_t(bytes[0]));
    for (std::size_t i = 0; i + 1 < bytes.size() && units.size() < MaxTextUnits; i += 2)
        units += char16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]));
    return units;
}

// Which range owns each part of the code space, the earliest range winning
// where ranges overlap, or the latest with latestWins: the ranges' ends cut
// the codes into pieces, each range in turn claims the pieces no range
// before it holds (a union-find skips claimed pieces), and neighbouring
// pieces of one range join again.
std::vector<TPDFEmbeddedCMap::TSegment> BuildSegments(const std::vector<TPDFEmbeddedCMap::TRange>& ranges,
                                                      bool latestWins)
{
    // Each range gives its first code and the code one past its last. uint64 keeps a Last of
    // 0xFFFFFFFF from wrapping to 0.
    std::vector<uint64_t> cuts;
    cuts.reserve(ranges.size() * 2);
    for (const auto& range : ranges) {
        cuts.push_back(range.First);
        cuts.push_back(uint64_t(range.Last) + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (cuts.size() < 2)
        return {};
    const std::size_t pieces = cuts.size() - 1;
    // -1 marks a piece that no range has claimed yet.
    std::vector<int64_t> owner(pieces, -1);
    // The extra entry at index "pieces" is a root that never moves, so find can return it once
    // every later piece is claimed.
    std::vector<std::size_t> nextFree(pieces + 1);
    std::iota(nextFree.begin(), nextFree.end(), 0);
    // find follows the links to the first unclaimed piece at or after the given one, and points
    // the visited entries straight at it so later searches are short.
    auto find = [&](std::size_t piece) {
        std::size_t root = piece;
        while (nextFree[root] != root)
            root = nextFree[root];
        while (nextFree[piece] != root) {
            const std::size_t next = nextFree[piece];
            nextFree[piece] = root;
            piece = next;
        }
        return root;
    };
    for (std::size_t turn = 0; turn < ranges.size(); ++turn) {
        // With latestWins the ranges take their turns last to first, so later ranges claim first
        // and win the overlaps.
        const std::size_t r = latestWins ? ranges.size() - 1 - turn : turn;
        // A range's First and Last+1 are both cuts, so lower_bound lands exactly on its first
        // piece and on the piece just past it.
        const std::size_t first =
            std::size_t(std::lower_bound(cuts.begin(), cuts.end(), ranges[r].First) - cuts.begin());
        const std::size_t end =
            std::size_t(std::lower_bound(cuts.begin(), cuts.end(), uint64_t(ranges[r].Last) + 1) - cuts.begin());
        // Each claimed piece is linked to the next one, so no piece is visited twice. For example,
        // A=[10,19] and B=[15,29] give the pieces [10,14], [15,19] and [20,29]. With earliest
        // winning, A gets the first two and B the third.
        for (std::size_t piece = find(first); piece < end; piece = find(piece)) {
            owner[piece] = int64_t(r);
            nextFree[piece] = piece + 1;
        }
    }
    std::vector<TPDFEmbeddedCMap::TSegment> segments;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        if (owner[piece] < 0)
            continue;
        const uint32_t first = uint32_t(cuts[piece]);
        const uint32_t last = uint32_t(cuts[piece + 1] - 1);
        // Only pieces that touch and share one owner join, so a gap that no range covers keeps the
        // segments apart.
        if (!segments.empty() && segments.back().Range == uint32_t(owner[piece]) && segments.back().Last + 1 == first)
            segments.back().Last = last;
        else
            segments.push_back({first, last, uint32_t(owner[piece])});
    }
    return segments;
}

} // namespace

void TPDFEmbeddedCMap::Parse(std::string_view text)
{
    *this = TPDFEmbeddedCMap();
    TCMapTokenReader reader(text);

    // Each range records where its destination starts in FUnits and how many units it has. An
    // empty destination or a reversed range is dropped.
    auto addUnicode = [&](uint32_t first, uint32_t last, const std::u16string& units) {
        if (units.empty() || last < first)
            return;
        FUnicodeRanges.push_back({first, last, uint32_t(FUnits.size()), uint32_t(units.size())});
        FUnits.insert(FUnits.end(), units.begin(), units.end());
    };
    // Reads entries until the end keyword. A token that fits no entry ends
    // the section; a keyword among them is handed back, so that a section cut
    // short does not hide the next one.
    auto reject = [&](const TToken& token) {
        if (token.Kind == TKind::Keyword)
            reader.PushBack(token);
        return false;
    };
    // At the end of the text, readEntry gets an End token, which no entry accepts, so every
    // section stops there.
    auto section = [&](std::string_view endKeyword, auto readEntry) {
        for (;;) {
            const TToken token = reader.Next();
            if (token.Kind == TKind::Keyword && token.Text == endKeyword)
                return;
            if (!readEntry(token))
                return;
        }
    };

    // previous lets pairs such as "/CMapName /X", "/WMode 1" and "/X usecmap" be recognised from
    // their second token.
    TToken previous;
    for (TToken token = reader.Next(); token.Kind != TKind::End; previous = std::move(token), token = reader.Next()) {
        if (token.Kind == TKind::Name && previous.Kind == TKind::Name && previous.Text == "CMapName") {
            FName = token.Text;
        } else if (token.Kind == TKind::Number && previous.Kind == TKind::Name && previous.Text == "WMode") {
            // Any other number is clamped to 0 or 1.
            FWMode = int(std::clamp<int64_t>(token.Number, 0, 1));
        } else if (token.Kind != TKind::Keyword) {
            continue;
        } else if (token.Text == "usecmap") {
            if (previous.Kind == TKind::Name)
                FUseCMap = previous.Text;
        } else if (token.Text == "begincodespacerange") {
            section("endcodespacerange", [&](const TToken& low) {
                if (!IsCode(low))
                    return reject(low);
                const TToken high = reader.Next();
                if (!IsCode(high))
                    return reject(high);
                // Unequal lengths and ranges past the cap are skipped, but the entry still counts
                // as read, so the section goes on.
                if (high.Text.size() == low.Text.size() && FCodespace.size() < MaxCodespaceRanges) {
                    TCodespaceRange range;
                    range.Length = uint8_t(low.Text.size());
                    for (std::size_t i = 0; i < low.Text.size(); ++i) {
                        range.Low[i] = uint8_t(low.Text[i]);
                        range.High[i] = uint8_t(high.Text[i]);
                    }
                    FCodespace.push_back(range);
                }
                return true;
            });
        } else if (token.Text == "beginbfchar") {
            section("endbfchar", [&](const TToken& code) {
                if (!IsCode(code))
                    return reject(code);
                const TToken destination = reader.Next();
                const uint32_t value = CodeValue(code.Text);
                if (destination.Kind == TKind::Hex && destination.Valid) {
                    addUnicode(value, value, DestinationUnits(destination));
                } else if (destination.Kind == TKind::Name) {
                    // A name that gives unit 0 adds no mapping.
                    if (const char16_t unit = GlyphNameToUnicode(destination.Text))
                        addUnicode(value, value, std::u16string(1, unit));
                } else {
                    return reject(destination);
                }
                return true;
            });
        } else if (token.Text == "beginbfrange") {
            section("endbfrange", [&](const TToken& low) {
                if (!IsCode(low))
                    return reject(low);
                const TToken high = reader.Next();
                if (!IsCode(high))
                    return reject(high);
                const uint32_t first = CodeValue(low.Text);
                const uint32_t last = CodeValue(high.Text);
                TToken destination = reader.Next();
                if (destination.Kind == TKind::Hex && destination.Valid) {
                    // The last unit counts up along the range: <20> <22> <0041> maps 0x20, 0x21
                    // and 0x22 to "A", "B" and "C".
                    addUnicode(first, last, DestinationUnits(destination));
                    return true;
                }
                if (destination.Kind != TKind::ArrayOpen)
                    return reject(destination);
                // One destination per code, as many as the array holds.
                uint64_t code = first;
                for (TToken item = reader.Next(); item.Kind != TKind::ArrayClose; item = reader.Next()) {
                    if (item.Kind != TKind::Hex)
                        return reject(item);
                    if (item.Valid && code <= last)
                        addUnicode(uint32_t(code), uint32_t(code), DestinationUnits(item));
                    ++code;
                }
                return true;
            });
        } else if (token.Text == "begincidchar" || token.Text == "beginnotdefchar") {
            // Both sections have the same entry shape; only the target vector and the end keyword
            // differ.
            std::vector<TRange>& target = token.Text == "begincidchar" ? FCIDRanges : FNotdefRanges;
            section(token.Text == "begincidchar" ? "endcidchar" : "endnotdefchar", [&](const TToken& code) {
                if (!IsCode(code))
                    return reject(code);
                const TToken cid = reader.Next();
                if (cid.Kind != TKind::Number)
                    return reject(cid);
                // A CID outside the uint32 range is dropped, but the section continues.
                if (cid.Number >= 0 && cid.Number <= 0xFFFFFFFF)
                    target.push_back({CodeValue(code.Text), CodeValue(code.Text), uint32_t(cid.Number), 0});
                return true;
            });
        } else if (token.Text == "begincidrange" || token.Text == "beginnotdefrange") {
            std::vector<TRange>& target = token.Text == "begincidrange" ? FCIDRanges : FNotdefRanges;
            section(token.Text == "begincidrange" ? "endcidrange" : "endnotdefrange", [&](const TToken& low) {
                if (!IsCode(low))
                    return reject(low);
                const TToken high = reader.Next();
                if (!IsCode(high))
                    return reject(high);
                const TToken cid = reader.Next();
                if (cid.Kind != TKind::Number)
                    return reject(cid);
                const uint32_t first = CodeValue(low.Text);
                const uint32_t last = CodeValue(high.Text);
                if (first <= last && cid.Number >= 0 && cid.Number <= 0xFFFFFFFF)
                    target.push_back({first, last, uint32_t(cid.Number), 0});
                return true;
            });
        }
    }
    // For Unicode a later entry overrides an earlier one; for CIDs and notdefs the earliest entry
    // is kept.
    FUnicodeSegments = BuildSegments(FUnicodeRanges, true);
    FCIDSegments = BuildSegments(FCIDRanges, false);
    FNotdefSegments = BuildSegments(FNotdefRanges, false);
}

std::vector<uint32_t> TPDFEmbeddedCMap::SplitCodes(std::string_view bytes) const
{
    std::vector<uint32_t> codes;
    // With no codespace, codes are read as fixed two-byte values and an odd trailing byte is
    // dropped.
    if (FCodespace.empty()) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            codes.push_back(uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]));
        return codes;
    }
    // shortest is the fallback width, capped at 4. IsCode makes every range at least one byte
    // long, so the loop always advances.
    std::size_t shortest = 4;
    for (const TCodespaceRange& range : FCodespace)
        shortest = std::min<std::size_t>(shortest, range.Length);
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t remaining = bytes.size() - position;
        std::size_t length = 0;
        // The shortest length whose bytes fall inside some range of that length wins. With
        // <00>-<80> and <8140>-<9FFC>, the byte 0x41 gives code 0x41, while 0x81 0x50 fails at one
        // byte and gives 0x8150.
        for (std::size_t candidate = 1; candidate <= 4 && candidate <= remaining && !length; ++candidate) {
            for (const TCodespaceRange& range : FCodespace) {
                if (range.Length != candidate)
                    continue;
                bool inside = true;
                for (std::size_t i = 0; i < candidate && inside; ++i) {
                    const uint8_t byte = uint8_t(bytes[position + i]);
                    // Each byte is checked against its own bounds, not the code against the range
                    // as one number.
                    inside = byte >= range.Low[i] && byte <= range.High[i];
                }
                if (inside) {
                    length = candidate;
                    break;
                }
            }
        }
        // With no match, "shortest" bytes are taken as one code; for example, 0xFF becomes code
        // 0xFF when the shortest range is one byte.
        if (!length)
            length = std::min(shortest, remaining);
        codes.push_back(CodeValue(bytes.substr(position, length)));
        position += length;
    }
    return codes;
}

const TPDFEmbeddedCMap::TSegment* TPDFEmbeddedCMap::FindSegment(const std::vector<TSegment>& segments, uint32_t code)
{
    // The segments are sorted and disjoint, so only the segment just before the first one that
    // starts after the code can hold it.
    auto after = std::upper_bound(segments.begin(), segments.end(), code,
                                  [](uint32_t key, const TSegment& segment) { return key < segment.First; });
    if (after == segments.begin())
        return nullptr;
    const TSegment& segment = *(after - 1);
    return code <= segment.Last ? &segment : nullptr;
}

std::u16string TPDFEmbeddedCMap::CodeToUnicode(uint32_t code) const
{
    const TSegment* segment = FindSegment(FUnicodeSegments, code);
    if (!segment)
        return {};
    return RangeText(FUnicodeRanges[segment->Range], code);
}

std::u16string TPDFEmbeddedCMap::RangeText(const TRange& range, uint32_t code) const
{
    // addUnicode never keeps an empty destination, so back() always has a unit.
    std::u16string text(FUnits.begin() + range.Value, FUnits.begin() + range.Value + range.Length);
    // The offset is added in 16 bits: a range starting at 0x20 with "A" gives "C" for code 0x22.
    text.back() = char16_t(text.back() + (code - range.First));
    return text;
}

int64_t TPDFEmbeddedCMap::CodeOfUnit(char16_t unit) const
{
    // Segments lie in code order, so the first one that holds such a code holds the lowest.
    for (const TSegment& segment : FUnicodeSegments) {
        const TRange& range = FUnicodeRanges[segment.Range];
        // Only single-unit destinations are searched, so text that maps to several units is never
        // found here.
        if (range.Length != 1)
            continue;
        // The unit counts up from the range's first code and wraps at 16
        // bits, so it comes back every 65536 codes.
        uint64_t code = uint64_t(range.First) + uint16_t(unit - FUnits[range.Value]);
        // The segment can begin after the range's first code when an earlier part belongs to
        // another range. The code is then raised by whole multiples of 65536 to reach
        // segment.First.
        if (code < segment.First)
            code += (uint64_t(segment.First) - code + 0xFFFF) / 0x10000 * 0x10000;
        if (code <= segment.Last)
            return int64_t(code);
    }
    return -1;
}

int64_t TPDFEmbeddedCMap::CodeToCID(uint32_t code) const
{
    if (const TSegment* segment = FindSegment(FCIDSegments, code)) {
        const TRange& range = FCIDRanges[segment->Range];
        // For example, <0100>-<01FF> with CID 500 gives 505 for code 0x0105.
        return int64_t(range.Value) + (code - range.First);
    }
    // A notdef range gives the same CID to every code in it.
    if (const TSegment* segment = FindSegment(FNotdefSegments, code))
        return FNotdefRanges[segment->Range].Value;
    // -1 means the code has neither a CID nor a notdef mapping.
    return -1;
}

} // namespace pw::pdf
