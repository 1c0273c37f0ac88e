#include "pdf/document/PDFInlineImage.h"

#include "pdf/document/PDFContentOperators.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pw::pdf {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// How far past a candidate EI the search looks for more content.
constexpr std::size_t LookAheadBytes = 256;
constexpr int LookAheadTokens = 16;

template <std::size_t N>
std::string_view Expand(std::string_view name, const std::array<TPDFInlineAbbreviation, N>& table)
{
    for (const TPDFInlineAbbreviation& entry : table) {
        if (entry.Short == name)
            return entry.Full;
    }
    return name;
}

// EI standing at position with no regular byte after it; with
// boundaryBefore also none before it (the data's first byte excepted).
bool IsEICandidate(std::string_view content, std::size_t at, std::size_t dataStart, bool boundaryBefore)
{
    if (at + 2 > content.size() || content[at] != 'E' || content[at + 1] != 'I')
        return false;
    if (boundaryBefore && at > dataStart && IsPDFRegular(content[at - 1]))
        return false;
    return at + 2 == content.size() || !IsPDFRegular(content[at + 2]);
}

// EI after optional white space at the end of data of a known size; npos
// when none stands there or no content follows it.
std::size_t EIAfter(std::string_view content, std::size_t position)
{
    // Writers put a byte or two there: a bound keeps many images that land
    // in one long run of white space linear.
    const std::size_t stop = position + std::min(content.size() - position, LookAheadBytes);
    while (position < stop && IsPDFWhiteSpace(content[position]))
        ++position;
    if (IsEICandidate(content, position, position, false) && LooksLikeContentOperators(content, position + 2))
        return position;
    return npos;
}

// Colour components of the image's own space: device and CIE families by
// full or abbreviated name; 0 for named resources, whose size is unknown here.
int Components(const TPDFDictionary& dictionary)
{
    if (auto* mask = PDFCast<TPDFBoolean>(GetImageValue(dictionary, "ImageMask", true)); mask && mask->GetValue())
        return 1;
    TPDFObject* space = GetImageValue(dictionary, "ColorSpace", true);
    if (auto* array = PDFCast<TPDFArray>(space); array && array->Count() > 0) {
        space = array->GetItem(0);
        if (auto* ref = PDFCast<TPDFIndRef>(space))
            space = ref->Resolve();
    }
    auto* name = PDFCast<TPDFName>(space);
    if (!name)
        return 0;
    const std::string_view family = ExpandInlineColorSpace(name->GetValue());
    if (family == "DeviceGray" || family == "CalGray" || family == "Indexed")
        return 1;
    if (family == "DeviceRGB" || family == "CalRGB" || family == "Lab")
        return 3;
    if (family == "DeviceCMYK")
        return 4;
    return 0;
}

// The data size of unfiltered samples, 0 when the dictionary does not tell it.
uint64_t UnfilteredSize(const TPDFDictionary& dictionary)
{
    auto integer = [&](std::string_view key) {
        auto* number = PDFCast<TPDFNumeric>(GetImageValue(dictionary, key, true));
        return number ? number->GetInt64() : int64_t(0);
    };
    const int64_t width = integer("Width"), height = integer("Height"), components = Components(dictionary);
    int64_t bits = integer("BitsPerComponent");
    // A stencil has one bit whatever it says; a gray image without a depth is guessed as one.
    if (auto* mask = PDFCast<TPDFBoolean>(GetImageValue(dictionary, "ImageMask", true)); mask && mask->GetValue())
        bits = 1;
    if (components == 1 && bits == 0)
        bits = 1;
    constexpr int64_t largest = int64_t(1) << 32;
    if (width <= 0 || height <= 0 || components <= 0 || bits <= 0 || bits > 16 || width > largest || height > largest)
        return 0;
    const uint64_t row = (uint64_t(width) * uint64_t(components) * uint64_t(bits) + 7) / 8;
    if (uint64_t(height) > UINT64_MAX / row)
        return 0;
    return row * uint64_t(height);
}

// The end of DCT data: its markers walked up to EOI, entropy-coded data
// stepped over byte by byte (stuffed zeros, restart markers and fill bytes
// do not end it). npos when the data does not start as JPEG or has no end
// before size; reached tells how far the walk went.
std::size_t EndOfJPEG(std::string_view content, std::size_t at, std::size_t size, std::size_t& reached)
{
    reached = at;
    if (at + 2 > size || uint8_t(content[at]) != 0xFF || uint8_t(content[at + 1]) != 0xD8)
        return npos;
    at += 2;
    while (at + 1 < size) {
        reached = at;
        if (uint8_t(content[at]) != 0xFF)
            return npos;
        const uint8_t marker = uint8_t(content[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return at + 2;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            return npos;
        const std::size_t length = std::size_t(uint8_t(content[at + 2])) << 8 | uint8_t(content[at + 3]);
        if (length < 2)
            return npos;
        at += 2 + length;
        if (marker != 0xDA)
            continue;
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
        reached = std::min(at, size);
    }
    reached = std::min(at, size);
    return npos;
}

bool IsBinary(char c)
{
    const auto byte = uint8_t(c);
    return (byte < 32 && !IsPDFWhiteSpace(c)) || byte >= 127;
}

} // namespace

std::string_view ExpandInlineImageKey(std::string_view key)
{
    return Expand(key, PDFInlineImageKeys);
}

std::string_view ExpandInlineColorSpace(std::string_view name)
{
    return Expand(name, PDFInlineColorSpaceNames);
}

std::string_view ExpandInlineFilter(std::string_view name)
{
    for (const TPDFFilterName& entry : PDFFilterNames) {
        if (!entry.Abbreviation.empty() && entry.Abbreviation == name)
            return entry.Name;
    }
    return name;
}

TPDFObject* GetImageValue(const TPDFDictionary& dictionary, std::string_view key, bool inlineImage)
{
    if (TPDFObject* value = dictionary.GetValue(key, true); value || !inlineImage)
        return value;
    for (const TPDFInlineAbbreviation& entry : PDFInlineImageKeys) {
        if (entry.Full == key)
            return dictionary.GetValue(entry.Short, true);
    }
    return nullptr;
}

bool LooksLikeContentOperators(std::string_view content, std::size_t position)
{
    if (position >= content.size())
        return true;
    const std::size_t length = std::min(content.size() - position, LookAheadBytes);
    const bool windowCut = length < content.size() - position;
    TPDFLexer lexer(content.substr(position, length));
    for (int i = 0; i < LookAheadTokens; ++i) {
        const TPDFToken token = lexer.Next();
        if (token.Kind == TPDFTokenKind::End)
            return true;
        // Binary bytes outside a string mean data, whatever the lexer makes of them.
        if (token.Kind != TPDFTokenKind::String && std::any_of(token.Text.begin(), token.Text.end(), IsBinary))
            return false;
        // A token that runs into the end of the window may go on beyond it.
        if (windowCut && lexer.Position() >= length)
            return true;
        switch (token.Kind) {
        case TPDFTokenKind::Keyword:
            if (token.Text == "true" || token.Text == "false" || token.Text == "null")
                break;
            if (const TPDFContentOperatorInfo* info = FindContentOperator(token.Text)) {
                // Image data or its end cannot follow an image's end.
                return info->Operator != TPDFContentOperator::InlineImageData &&
                       info->Operator != TPDFContentOperator::EndInlineImage;
            }
            return false;
        case TPDFTokenKind::Invalid:
        case TPDFTokenKind::ProcedureBegin:
        case TPDFTokenKind::ProcedureEnd:
            return false;
        default:
            break;
        }
    }
    return true;
}

std::size_t TPDFInlineImageScanner::Search(std::size_t from, std::size_t dataStart, bool boundaryBefore,
                                           std::size_t& first)
{
    std::size_t& unconfirmedFrom = FUnconfirmedFrom[boundaryBefore ? 0 : 1];
    for (std::size_t p = FContent.find("EI", from); p != npos; p = FContent.find("EI", p + 1)) {
        if (!IsEICandidate(FContent, p, dataStart, boundaryBefore))
            continue;
        if (first == npos)
            first = p;
        // An earlier search found no candidate from here on: asking again
        // would make many images in damaged content quadratic.
        if (p >= unconfirmedFrom)
            break;
        if (LooksLikeContentOperators(FContent, p + 2))
            return p;
    }
    unconfirmedFrom = std::min(unconfirmedFrom, from);
    return npos;
}

bool TPDFInlineImageScanner::Find(std::size_t dataStart, const TPDFDictionary* dictionary, TPDFInlineImageEnd& end)
{
    end = {};
    const std::string_view content = FContent;
    if (dataStart > content.size())
        return false;
    auto known = [&](std::size_t dataEnd, std::size_t ei) {
        end.DataEnd = dataEnd;
        end.EI = ei;
        end.Confirmed = true;
        return true;
    };

    std::size_t from = dataStart;
    if (dictionary) {
        const uint64_t left = content.size() - dataStart;
        // A length that the writer stated.
        if (auto* length = PDFCast<TPDFNumeric>(GetImageValue(*dictionary, "Length", true))) {
            const int64_t count = length->GetInt64();
            if (count >= 0 && uint64_t(count) <= left)
                if (std::size_t ei = EIAfter(content, dataStart + std::size_t(count)); ei != npos)
                    return known(dataStart + std::size_t(count), ei);
        }
        const std::vector<TPDFFilterStep> filters = ReadFilterChain(*dictionary, true);
        // Unfiltered samples have a size of their own.
        if (const uint64_t size = filters.empty() ? UnfilteredSize(*dictionary) : 0; size > 0 && size <= left) {
            if (std::size_t ei = EIAfter(content, dataStart + std::size_t(size)); ei != npos)
                return known(dataStart + std::size_t(size), ei);
        }
        // DCT data ends at its EOI marker; an EI inside it is no end.
        if (filters.size() == 1 && filters[0].Filter == TPDFFilter::DCT) {
            // Walks that end nowhere would make many such images quadratic:
            // together they step over a few times the content at most.
            const std::size_t stop = dataStart + std::min<std::size_t>(left, FWalkBudget);
            std::size_t reached = dataStart;
            const std::size_t jpegEnd = EndOfJPEG(content, dataStart, stop, reached);
            FWalkBudget -= std::min(reached, stop) - dataStart;
            if (jpegEnd != npos) {
                if (std::size_t ei = EIAfter(content, jpegEnd); ei != npos)
                    return known(jpegEnd, ei);
                from = jpegEnd;
            }
        }
    }

    // Binary data can hold the bytes EI: a candidate counts when more content
    // follows it, first one standing as a token, then one right after data
    // that ends in a regular byte.
    std::size_t first = npos;
    std::size_t found = Search(from, dataStart, true, first);
    if (found == npos) {
        std::size_t firstLoose = npos;
        found = Search(from, dataStart, false, firstLoose);
        if (first == npos)
            first = firstLoose;
    }
    end.Confirmed = found != npos;
    end.EI = end.Confirmed ? found : first;
    if (end.EI == npos)
        return false;
    end.DataEnd = end.EI;
    // The white space before EI separates it from the data.
    if (end.DataEnd > dataStart && IsPDFWhiteSpace(content[end.DataEnd - 1]))
        --end.DataEnd;
    return true;
}

std::size_t FindInlineImageEnd(std::string_view content, std::size_t dataStart, const TPDFDictionary& dictionary)
{
    TPDFInlineImageScanner scanner(content);
    TPDFInlineImageEnd end;
    return scanner.Find(dataStart, &dictionary, end) && end.Confirmed ? end.EI : npos;
}

} // namespace pw::pdf
