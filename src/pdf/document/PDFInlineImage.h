#pragma once

// The parts of an inline image (BI ... ID data EI) that do not need the
// image decoder, for the content reader and the decoder alike: the one table
// of its abbreviated keys and colour-space names (filter names are in the
// filter table), and the one search for where its data ends inside the
// content stream, which the stream itself does not say.

#include <array>
#include <cstddef>
#include <string_view>

namespace pw::pdf {

class TPDFDictionary;
class TPDFObject;

struct TPDFInlineAbbreviation {
    std::string_view Short;
    std::string_view Full;
};

inline constexpr std::array<TPDFInlineAbbreviation, 10> PDFInlineImageKeys = {{
    {"BPC", "BitsPerComponent"},
    {"CS", "ColorSpace"},
    {"D", "Decode"},
    {"DP", "DecodeParms"},
    {"F", "Filter"},
    {"H", "Height"},
    {"I", "Interpolate"},
    {"IM", "ImageMask"},
    {"L", "Length"},
    {"W", "Width"},
}};

inline constexpr std::array<TPDFInlineAbbreviation, 4> PDFInlineColorSpaceNames = {{
    {"CMYK", "DeviceCMYK"},
    {"G", "DeviceGray"},
    {"I", "Indexed"},
    {"RGB", "DeviceRGB"},
}};

// The full name of an abbreviated key, colour space or filter; any other
// name as it is.
std::string_view ExpandInlineImageKey(std::string_view key);
std::string_view ExpandInlineColorSpace(std::string_view name);
std::string_view ExpandInlineFilter(std::string_view name);

// The value under the full key, else under its inline abbreviation (Width
// and W, BitsPerComponent and BPC, ...); references followed. With
// inlineImage false only the full key counts. Works on a dictionary as read
// between BI and ID and on one whose keys were already expanded.
TPDFObject* GetImageValue(const TPDFDictionary& dictionary, std::string_view key, bool inlineImage);

// Where an inline image's data ends.
struct TPDFInlineImageEnd {
    // One past the last data byte: the exact end where the size was known,
    // else the EI less the one white-space byte before it.
    std::size_t DataEnd = std::string_view::npos;
    // Where the "E" of EI stands.
    std::size_t EI = std::string_view::npos;
    // Content follows this EI; otherwise it is only the first EI found.
    bool Confirmed = false;
};

// Finds the ends of the inline images of one content. The data is stepped
// over where its size is known (/Length or /L, unfiltered samples, the
// markers of DCT data, restart markers included); otherwise, and when that
// lands on no EI, the first "EI" that stands as a token and is followed by
// bytes that read as content operators ends it, then one that follows a
// regular data byte. Each candidate is looked past by a bounded amount, and
// the scanner remembers from where on no candidate was confirmed, so that
// damaged content with many images stays linear.
class TPDFInlineImageScanner {
public:
    explicit TPDFInlineImageScanner(std::string_view content = {})
        : FContent(content), FWalkBudget(4 * content.size() + 65536)
    {
    }

    // dataStart is the first data byte (after "ID" and its one white-space
    // byte); the dictionary may be none. False when no EI follows at all.
    bool Find(std::size_t dataStart, const TPDFDictionary* dictionary, TPDFInlineImageEnd& end);

private:
    // The first candidate from `from` that content follows, else npos; first
    // gets the first candidate at all.
    std::size_t Search(std::size_t from, std::size_t dataStart, bool boundaryBefore, std::size_t& first);

    std::string_view FContent;
    // From here to the end no candidate of the strict and the loose search is followed by content.
    std::size_t FUnconfirmedFrom[2] = {std::string_view::npos, std::string_view::npos};
    // Bytes that walks over DCT data may still step over.
    std::size_t FWalkBudget;
};

// Where the data of a single inline image ends: the position of the "E" of
// the confirmed EI that closes it, or npos when there is none.
std::size_t FindInlineImageEnd(std::string_view content, std::size_t dataStart, const TPDFDictionary& dictionary);

// Whether the bytes at position read as content-stream tokens: a few
// operands up to a known operator (not ID or EI, which cannot follow an
// image's end), or the end of the content.
bool LooksLikeContentOperators(std::string_view content, std::size_t position);

} // namespace pw::pdf
