/*
 * Finds where the data of an inline image ends inside a content stream and reads image keys in
 * their full or abbreviated inline form. FindInlineImageEnd first steps over data of known size: a
 * stated /Length, unfiltered samples sized from width, height, components and bits, or DCT data
 * walked by its markers. A computed end is accepted only when EI follows it and the bytes after EI
 * pass LooksLikeContentOperators, which lexes a bounded window and rejects binary bytes or unknown
 * keywords. Failing that, it scans for EI candidates in two passes, checking each the same way.
 */
#include "pdf/document/PDFInlineImage.h"

#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace pw::pdf {

namespace {

struct TAbbreviation {
    std::string_view Key;
    std::string_view Short;
};

// Consulted only when the full key is missing and the dictionary is inline; each key has one short
// form.
constexpr std::array<TAbbreviation, 10> ImageKeyAbbreviations = {{
    {"BitsPerComponent", "BPC"},
    {"ColorSpace", "CS"},
    {"Decode", "D"},
    {"DecodeParms", "DP"},
    {"Filter", "F"},
    {"Height", "H"},
    {"ImageMask", "IM"},
    {"Interpolate", "I"},
    {"Width", "W"},
    {"Length", "L"},
}};

// Operators of content streams; anything else after a candidate EI is data.
constexpr std::array<std::string_view, 73> ContentOperators = {
    "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
    "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
    "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
    "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
    "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\""};

// Bytes past a candidate that are looked at.
constexpr std::size_t LookAhead = 256;
// Tokens past a candidate that are enough to accept it.
constexpr int TokensToCheck = 8;

bool IsOperator(std::string_view word)
{
    // A keyword that is not in the table, such as a data fragment that lexes as a word, rejects
    // the candidate.
    return std::find(ContentOperators.begin(), ContentOperators.end(), word) != ContentOperators.end();
}

// EI standing as a token at position: a token boundary before and after it.
bool IsEIToken(std::string_view content, std::size_t at, std::size_t from)
{
    // A byte before at is checked only when at lies past from, so EI right at from counts as
    // bounded; passing from equal to at skips the check.
    if (at + 2 > content.size() || content[at] != 'E' || content[at + 1] != 'I')
        return false;
    if (at > from && IsPDFRegular(content[at - 1]))
        return false;
    // EI ending the content is accepted.
    return at + 2 == content.size() || !IsPDFRegular(content[at + 2]);
}

// EI after optional white space at position, as the end of data of a known size.
std::size_t EIAfter(std::string_view content, std::size_t position)
{
    // Example: a /Length that lands on "\nEI Q" skips the newline and returns the position of E,
    // provided "Q" reads as an operator.
    while (position < content.size() && IsPDFWhiteSpace(content[position]))
        ++position;
    if (IsEIToken(content, position, position) && LooksLikeContentOperators(content, position + 2))
        return position;
    return std::string_view::npos;
}

int Components(const TPDFDictionary& dictionary)
{
    // An image mask has one component whatever its color space says.
    if (auto* mask = PDFCast<TPDFBoolean>(GetImageValue(dictionary, "ImageMask", true)); mask && mask->GetValue())
        return 1;
    TPDFObject* space = GetImageValue(dictionary, "ColorSpace", true);
    // For an array color space the name in its first slot decides; names not listed below, such as
    // ICCBased, give 0, so no sample size can be computed.
    if (auto* array = PDFCast<TPDFArray>(space); array && array->Count() > 0)
        space = array->GetItem(0);
    auto* name = PDFCast<TPDFName>(space);
    if (!name)
        return 0;
    const std::string& text = name->GetValue();
    // Indexed counts as one component, each sample being one index.
    if (text == "G" || text == "DeviceGray" || text == "I" || text == "Indexed" || text == "CalGray")
        return 1;
    if (text == "RGB" || text == "DeviceRGB" || text == "CalRGB" || text == "Lab")
        return 3;
    if (text == "CMYK" || text == "DeviceCMYK")
        return 4;
    return 0;
}

// The end of DCT data: its markers walked up to EOI, entropy-coded data
// stepped over byte by byte (stuffed zeros, restart markers and fill bytes
// do not end it). npos when the data does not start as JPEG.
std::size_t EndOfJPEG(std::string_view content, std::size_t at)
{
    const std::size_t size = content.size();
    // Data that does not open with FF D8 gives npos, and the caller falls back to searching from
    // dataStart.
    if (at + 2 > size || uint8_t(content[at]) != 0xFF || uint8_t(content[at + 1]) != 0xD8)
        return std::string_view::npos;
    at += 2;
    while (at + 1 < size) {
        // Between segments every marker must begin with FF; anything else gives npos.
        if (uint8_t(content[at]) != 0xFF)
            return std::string_view::npos;
        const uint8_t marker = uint8_t(content[at + 1]);
        // FF FF is a fill byte: stepping one keeps the second FF as a possible marker start.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return at + 2;
        // Markers without a length field take two bytes.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            return std::string_view::npos;
        // A big-endian length that counts its own two bytes: FF C0 00 11 steps 2 + 17 bytes.
        const std::size_t length = std::size_t(uint8_t(content[at + 2])) << 8 | uint8_t(content[at + 3]);
        if (length < 2)
            return std::string_view::npos;
        at += 2 + length;
        // Only a DA segment is followed by entropy-coded data.
        if (marker != 0xDA)
            continue;
        // In entropy-coded data FF 00 and restart markers belong to the data; any other marker
        // ends it and the outer loop reads that marker.
        while (at + 1 < size) {
            if (uint8_t(content[at]) != 0xFF) {
                ++at;
                continue;
            }
            const uint8_t next = uint8_t(content[at + 1]);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                ++at;
            else
                break;
        }
    }
    // Running out of content before the end marker gives npos.
    return std::string_view::npos;
}

} // namespace

TPDFObject* GetImageValue(const TPDFDictionary& dictionary, std::string_view key, bool inlineImage)
{
    // A value under the full key always wins; for a dictionary that is not inline the lookup ends
    // here even when it found nothing.
    if (TPDFObject* value = dictionary.GetValue(key, true); value || !inlineImage)
        return value;
    for (const TAbbreviation& entry : ImageKeyAbbreviations)
        if (entry.Key == key)
            return dictionary.GetValue(entry.Short, true);
    return nullptr;
}

bool LooksLikeContentOperators(std::string_view content, std::size_t position)
{
    // Nothing after the candidate means the content has ended, which counts as operators.
    if (position >= content.size())
        return true;
    // Only LookAhead bytes are lexed, so each candidate costs a bounded amount of work.
    const std::string_view window = content.substr(position, LookAhead);
    // Binary bytes between tokens mean data, whatever the lexer makes of them.
    TPDFLexer lexer(window);
    for (int tokens = 0; tokens < TokensToCheck; ++tokens) {
        lexer.SkipWhiteSpaceAndComments();
        const std::size_t start = lexer.Position();
        const TPDFToken token = lexer.Next();
        // At the end the candidate passes when the window is short, meaning the content really
        // ended, or when at least one token was read.
        if (token.Kind == TPDFTokenKind::End)
            return window.size() < LookAhead || tokens > 0;
        // A token cut by the window's end is given the benefit of the doubt.
        const bool cut = lexer.Position() >= window.size() && window.size() == LookAhead;
        // Literal strings may hold any bytes, so only other tokens are checked for control or high
        // bytes.
        for (std::size_t i = start; i < lexer.Position() && token.Kind != TPDFTokenKind::String; ++i) {
            const auto c = uint8_t(window[i]);
            if ((c < 32 && !IsPDFWhiteSpace(char(c))) || c >= 127)
                return false;
        }
        switch (token.Kind) {
        case TPDFTokenKind::Invalid:
            // An invalid token such as a stray ")" or an unclosed "(" rejects the candidate unless
            // the window cut it.
            return cut;
        case TPDFTokenKind::Keyword:
            // These keywords are operands, so they pass like numbers and names.
            if (token.Text == "true" || token.Text == "false" || token.Text == "null")
                break;
            return IsOperator(token.Text) || cut;
        default:
            break;
        }
        // A token that reaches the window's end stops the check with acceptance, since nothing
        // after it can be examined.
        if (cut)
            return true;
    }
    // TokensToCheck tokens without a rejection accept the candidate.
    return true;
}

std::size_t FindInlineImageEnd(std::string_view content, std::size_t dataStart, const TPDFDictionary& dictionary)
{
    if (dataStart > content.size())
        return std::string_view::npos;

    // A length that the writer stated.
    if (auto* length = PDFCast<TPDFNumeric>(GetImageValue(dictionary, "Length", true))) {
        const int64_t count = length->GetInt64();
        // A length past the content's end, or one that lands on no EI, is ignored and the other
        // methods are tried.
        if (count >= 0 && uint64_t(count) <= content.size() - dataStart)
            if (std::size_t end = EIAfter(content, dataStart + std::size_t(count)); end != std::string_view::npos)
                return end;
    }

    std::size_t from = dataStart;
    const std::vector<TPDFFilterStep> filters = ReadFilterChain(dictionary, true);
    if (filters.empty()) {
        // Unfiltered samples have a size of their own.
        auto integer = [&](std::string_view key) {
            auto* number = PDFCast<TPDFNumeric>(GetImageValue(dictionary, key, true));
            return number ? number->GetInt64() : int64_t(0);
        };
        const int64_t width = integer("Width"), height = integer("Height"), components = Components(dictionary);
        int64_t bits = integer("BitsPerComponent");
        // A one-component image without BitsPerComponent is taken as 1 bit per sample.
        if (components == 1 && bits == 0)
            bits = 1;
        // Width and height of at most 2^32 with at most 4 components of 16 bits keep the row
        // product within 64 bits, and height is compared by division, so no product overflows.
        if (width > 0 && height > 0 && components > 0 && bits > 0 && bits <= 16 && width <= (int64_t(1) << 32) &&
            height <= (int64_t(1) << 32)) {
            // Rows are padded to whole bytes: width 10 with 3 components of 8 bits gives 30; width
            // 10 with 1 component of 1 bit gives (10 + 7) / 8 = 2.
            const uint64_t row = (uint64_t(width) * uint64_t(components) * uint64_t(bits) + 7) / 8;
            const uint64_t left = content.size() - dataStart;
            if (row <= left && uint64_t(height) <= left / row)
                if (std::size_t end = EIAfter(content, dataStart + std::size_t(row * uint64_t(height)));
                    end != std::string_view::npos)
                    return end;
        }
    } else if (filters.size() == 1 && filters[0].Filter == TPDFFilter::DCT) {
        if (std::size_t end = EndOfJPEG(content, dataStart); end != std::string_view::npos) {
            if (std::size_t ei = EIAfter(content, end); ei != std::string_view::npos)
                return ei;
            // The token search then starts after the JPEG data, so EI-like bytes inside it are not
            // taken.
            from = end;
        }
    }

    // The first EI that stands as a token and is followed by operators; then
    // one right after data that ends in a regular byte.
    for (const bool boundaryBefore : {true, false}) {
        for (std::size_t at = from; at + 2 <= content.size(); ++at) {
            const std::size_t found = content.find("EI", at);
            if (found == std::string_view::npos)
                break;
            // The loop's ++at then resumes the search just past this E.
            at = found;
            if (IsEIToken(content, found, boundaryBefore ? dataStart : found) &&
                LooksLikeContentOperators(content, found + 2))
                return found;
        }
    }
    return std::string_view::npos;
}

} // namespace pw::pdf
