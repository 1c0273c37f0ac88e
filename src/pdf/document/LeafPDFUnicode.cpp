/*
 * Converts text between UTF-8, UTF-16 and UCS-2 (in native or byte-swapped order), between PDF
 * text strings and UTF-16, and between numbers, dates and page ranges and their PDF text. The
 * three public transcoders check their forms and then share one loop, Transcode. It pulls one
 * character at a time from a form-specific decoder, screens it with IsInvalidCodePoint and writes
 * it with the Encode overload for the target string type. The PDF text helpers sit on top of
 * these: they choose PDFDocEncoding, through a 256-entry table, or FE FF-led UTF-16, and call the
 * transcoders with BOM mode 1 or 2 and error mode 3. Number formatting uses PDFTextToReal so that
 * a written number reads back unchanged.
 */
#include "pdf/document/LeafPDFUnicode.h"

#include "pdf/document/LeafPDFEncrypt.h"
#include "pdf/document/LeafPDFExtra.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace pw::pdf {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr char32_t BYTE_ORDER_MARK = 0xFEFF;

// One character taken from a source: its value, how many units it used, and
// whether the decoding already found it malformed.
struct TDecoded {
    char32_t Value = 0;
    // Used defaults to 1, so a one-unit character or a lone bad unit moves the loop on by one; the
    // loop adds Used to its position, so it must never be 0.
    size_t Used = 1;
    bool Malformed = false;
};

// Exchanges the two bytes of a unit, e.g. 0x1234 becomes 0x3412; it is used both to read and to
// write the swapped forms.
char16_t Swap16(char16_t unit)
{
    return static_cast<char16_t>(((unit & 0xFF) << 8) | (unit >> 8));
}

// True for forms 1 to 4, the UTF-16 and UCS-2 forms in either byte order; UTF-8 (0) and any other
// number give false.
bool IsSixteenBitForm(int form)
{
    return form >= UNICODE_FORM_UTF16 && form <= UNICODE_FORM_UCS2_SWAPPED;
}

bool IsSwappedForm(int form)
{
    return form == UNICODE_FORM_UTF16_SWAPPED || form == UNICODE_FORM_UCS2_SWAPPED;
}

// The UCS-2 forms (3 and 4) stop at U+FFFF because they have no surrogate pairs; the other forms
// reach U+10FFFF.
char32_t LargestCodePoint(int form)
{
    return form >= UNICODE_FORM_UCS2 ? 0xFFFF : 0x10FFFF;
}

bool IsInBand(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Decodes the UTF-8 sequence that starts at pos, which must be less than source.size(); follow is
// the number of bytes left after the lead. For a malformed sequence, Value keeps the lead byte and
// Used counts from the lead up to and including the byte that breaks the sequence. Example: C3 A9
// gives ((0x03) << 6) | 0x29 = U+00E9 with Used 2.
TDecoded DecodeUTF8(const std::string& source, size_t pos)
{
    const size_t follow = source.size() - pos - 1;
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(source[pos + i]); };
    const unsigned char lead = byteAt(0);
    TDecoded d;
    d.Value = lead;
    if (lead <= 0x7F)
        return d;
    auto malformed = [&](size_t used) {
        d.Used = used;
        d.Malformed = true;
        return d;
    };
    // Bytes 0x80 to 0xBF cannot lead. 0xC0 and 0xC1 could only start overlong two-byte forms, and
    // 0xF5 and above would go past U+10FFFF.
    if (lead <= 0xC1 || lead >= 0xF5)
        return malformed(1);
    if (lead <= 0xDF) {
        if (follow < 1)
            return malformed(1);
        if (!IsInBand(byteAt(1), 0x80, 0xBF))
            return malformed(2);
        d.Value = ((lead & 0x1F) << 6) | (byteAt(1) & 0x3F);
        d.Used = 2;
        return d;
    }
    if (lead <= 0xEF) {
        if (follow < 2)
            return malformed(1);
        // Narrowing the range of the second byte refuses overlong three-byte forms after 0xE0 and
        // the surrogate range U+D800 to U+DFFF after 0xED.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        if (!IsInBand(byteAt(1), low, high))
            return malformed(2);
        if (!IsInBand(byteAt(2), 0x80, 0xBF))
            return malformed(3);
        d.Value = ((lead & 0x0F) << 12) | ((byteAt(1) & 0x3F) << 6) | (byteAt(2) & 0x3F);
        d.Used = 3;
        return d;
    }
    if (follow < 3)
        return malformed(follow == 2 ? 2 : 1);
    // In the same way, 0xF0 needs a second byte of 0x90 or more to rule out overlong four-byte
    // forms, and 0xF4 allows at most 0x8F so the value stays at or below U+10FFFF.
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (!IsInBand(byteAt(1), low, high))
        return malformed(2);
    if (!IsInBand(byteAt(2), 0x80, 0xBF))
        return malformed(3);
    if (!IsInBand(byteAt(3), 0x80, 0xBF))
        return malformed(4);
    d.Value = ((lead & 0x07) << 18) | ((byteAt(1) & 0x3F) << 12) | ((byteAt(2) & 0x3F) << 6) | (byteAt(3) & 0x3F);
    d.Used = 4;
    return d;
}

// Decodes the unit at pos, swapping its bytes for forms 2 and 4. A high surrogate followed by a
// low one gives one code point with Used 2; e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600. A lone low surrogate, a high one at the end, or any surrogate in a UCS-2 form is
// malformed with Used 1. A high surrogate followed by a unit that is not a low one is malformed
// with Used 2, so both units are consumed.
TDecoded DecodeUTF16(const std::u16string& source, size_t pos, int form)
{
    const bool swapped = IsSwappedForm(form);
    auto unitAt = [&](size_t i) { return swapped ? Swap16(source[i]) : source[i]; };
    TDecoded d;
    const char16_t unit = unitAt(pos);
    d.Value = unit;
    const bool isSurrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (!isSurrogate)
        return d;
    if (form >= UNICODE_FORM_UCS2 || unit >= 0xDC00) {
        d.Malformed = true;
        return d;
    }
    if (pos + 1 >= source.size()) {
        d.Malformed = true;
        return d;
    }
    const char16_t next = unitAt(pos + 1);
    d.Used = 2;
    if (next < 0xDC00 || next > 0xDFFF) {
        d.Malformed = true;
        return d;
    }
    d.Value = 0x10000 + ((static_cast<char32_t>(unit) & 0x3FF) << 10) + (next & 0x3FF);
    return d;
}

// Rejects U+FFFD, values above the target form's limit, surrogates, the last two values of every
// plane (xFFFE and xFFFF) and U+FDD0 to U+FDEF. Because U+FFFD itself counts as invalid, a
// replacement character already in the source goes through the error mode like any other bad
// character.
bool IsInvalidCodePoint(char32_t c, int targetForm)
{
    return c == REPLACEMENT_CHARACTER || c > LargestCodePoint(targetForm) || (c >= 0xD800 && c <= 0xDFFF) ||
           (c & 0xFFFF) >= 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
}

// The cast keeps the low 16 bits of the value.
void PutUnit(std::u16string& target, char32_t unit, bool swapped)
{
    const auto u = static_cast<char16_t>(unit);
    target.push_back(swapped ? Swap16(u) : u);
}

// Values up to U+FFFF take one unit and higher ones a surrogate pair. Example for U+1F600:
// (0x1F600 - 0x10000) >> 10 = 0x3D gives D83D, and 0x1F600 & 0x3FF = 0x200 gives DE00.
void Encode(std::u16string& target, char32_t c, int targetForm)
{
    const bool swapped = IsSwappedForm(targetForm);
    if (c <= 0xFFFF) {
        PutUnit(target, c, swapped);
    } else {
        PutUnit(target, 0xD800 + ((c - 0x10000) >> 10), swapped);
        PutUnit(target, 0xDC00 + (c & 0x3FF), swapped);
    }
}

// Writes one to four UTF-8 bytes by range; e.g. U+20AC is above 0x7FF and at most 0xFFFF, so it
// gives E2 82 AC. The unnamed form argument gives this overload the same parameters as the UTF-16
// one, so Transcode can call either.
void Encode(std::string& target, char32_t c, int)
{
    if (c <= 0x7F) {
        target.push_back(static_cast<char>(c));
    } else if (c <= 0x7FF) {
        target.push_back(static_cast<char>(0xC0 | (c >> 6)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        target.push_back(static_cast<char>(0xE0 | (c >> 12)));
        target.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        target.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
        target.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The loop shared by the three transcoders; Decode reads one character of the source.
template <typename TSource, typename TTarget, typename TDecode>
bool Transcode(const TSource& source, TTarget& target, int targetForm, int bomMode, int errorMode, TDecode decode)
{
    // In BOM mode 2 the mark is written first. markLength records where the characters begin, so
    // that error mode 0 can cut back to the mark alone and the leading U+FEFF test can tell that
    // nothing has been written yet.
    if (bomMode == 2)
        Encode(target, BYTE_ORDER_MARK, targetForm);
    const size_t markLength = target.size();
    // Reserves room for the source length plus a tenth and 40 units more, to allow for characters
    // that grow when encoded; reserve changes no content.
    target.reserve(markLength + source.size() + source.size() / 10 + 40);
    size_t pos = 0;
    while (pos < source.size()) {
        const TDecoded d = decode(pos);
        pos += d.Used;
        const bool invalid = d.Malformed || IsInvalidCodePoint(d.Value, targetForm);
        if (!invalid) {
            // A U+FEFF is dropped only while nothing has been written after the mark. In modes 1
            // and 2, one leading mark therefore disappears and any later U+FEFF is kept.
            if (d.Value == BYTE_ORDER_MARK && bomMode != 0 && target.size() == markLength)
                continue;
            Encode(target, d.Value, targetForm);
            continue;
        }
        // Modes 0 and 1 return false at the first bad character, and mode 0 leaves only the mark.
        // Modes 2 and 3 carry on and can still return true. Above mode 3 the raw Value is written,
        // which for a malformed sequence is its lead byte or lead unit.
        switch (errorMode) {
        case 0:
            target.resize(markLength);
            return false;
        case 1:
            return false;
        case 2:
            break;
        case 3:
            Encode(target, REPLACEMENT_CHARACTER, targetForm);
            break;
        default:
            Encode(target, d.Value, targetForm);
            break;
        }
    }
    return true;
}

// PDFDocEncoding: every byte is its own Unicode value except those set here.
constexpr std::array<char16_t, 256> MakePDFDocEncoding()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<char16_t>(i);
    table[0x16] = 0x0017;
    constexpr char16_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    // Bytes 24 to 31 take the eight values of accents, in order.
    for (int i = 0; i < 8; ++i)
        table[24 + i] = accents[i];
    constexpr char16_t upper[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
    // Bytes 128 to 158 take the 31 values of upper, in order; byte 159 is set separately below.
    for (int i = 0; i < 31; ++i)
        table[128 + i] = upper[i];
    table[160] = 0x20AC;
    // Bytes 127, 159 and 173 map to U+FFFD, so PDFTextToWide gives a replacement character for
    // each of them.
    table[127] = 0xFFFD;
    table[159] = 0xFFFD;
    table[173] = 0xFFFD;
    return table;
}

// Computed once at compile time; PDFDocEncodingValue, PDFDocCodeOf and PDFTextToWide all read it.
constexpr std::array<char16_t, 256> PDF_DOC_ENCODING = MakePDFDocEncoding();

// Reads FE FF-led bytes as big-endian units; an odd last byte is the high byte of a last unit.
std::u16string UTF16BEBytesToWide(std::string_view bytes)
{
    // Each pair of bytes is joined as big-endian and then swapped, and the transcoder, reading
    // form 2, swaps it back. Example: FE FF 00 41 gives the units FEFF and 0041; BOM mode 1 drops
    // the leading FEFF, so the result is just 'A'. Error mode 3 puts U+FFFD in place of an
    // unpaired surrogate, so the call never stops early.
    std::u16string stored;
    stored.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[i]);
        // A missing low byte counts as 0, so an odd final byte 0x41 gives the unit 0x4100.
        const auto low = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        // Kept as the bytes lie in memory, that is in the swapped form.
        stored.push_back(Swap16(static_cast<char16_t>((high << 8) | low)));
    }
    std::u16string wide;
    UTF16ToUTF16(stored, wide, UNICODE_FORM_UTF16_SWAPPED, UNICODE_FORM_UTF16, 1, 3);
    return wide;
}

bool StartsWithFEFF(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
           static_cast<unsigned char>(bytes[1]) == 0xFF;
}

// Every byte up to and including the space, control characters among them, counts as blank; bytes
// above 0x7F do not.
bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal integer with an optional leading "-"; false when S is anything else.
template <typename T> bool ParseInteger(std::string_view s, T& value)
{
    if (s.empty())
        return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts no leading '+' or blanks. The end == last test rejects trailing text such
    // as "12a", and a value out of range for T sets result_out_of_range, so it is refused as well.
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

} // namespace

// Converts only UTF-8 to a 16-bit form. For any other pair of forms the result is false, and the
// target holds nothing or, in BOM mode 2 with a 16-bit target, only the mark.
bool UTF8ToUTF16(const std::string& source, std::u16string& target, int sourceForm, int targetForm, int bomMode,
                 int errorMode)
{
    target.clear();
    if (sourceForm != UNICODE_FORM_UTF8 || !IsSixteenBitForm(targetForm)) {
        if (bomMode == 2 && IsSixteenBitForm(targetForm))
            Encode(target, BYTE_ORDER_MARK, targetForm);
        return false;
    }
    return Transcode(source, target, targetForm, bomMode, errorMode,
                     [&](size_t pos) { return DecodeUTF8(source, pos); });
}

// Converts between any two 16-bit forms. For example, form 2 to form 1 swaps every unit, and form
// 1 to form 3 refuses characters above U+FFFF through IsInvalidCodePoint.
bool UTF16ToUTF16(const std::u16string& source, std::u16string& target, int sourceForm, int targetForm, int bomMode,
                  int errorMode)
{
    target.clear();
    if (!IsSixteenBitForm(sourceForm) || !IsSixteenBitForm(targetForm)) {
        if (bomMode == 2 && IsSixteenBitForm(targetForm))
            Encode(target, BYTE_ORDER_MARK, targetForm);
        return false;
    }
    return Transcode(source, target, targetForm, bomMode, errorMode,
                     [&](size_t pos) { return DecodeUTF16(source, pos, sourceForm); });
}

// Makes the same checks as the other transcoders, here requiring form 0 as the target.
bool UTF16ToUTF8(const std::u16string& source, std::string& target, int sourceForm, int targetForm, int bomMode,
                 int errorMode)
{
    target.clear();
    if (!IsSixteenBitForm(sourceForm) || targetForm != UNICODE_FORM_UTF8) {
        if (bomMode == 2 && targetForm == UNICODE_FORM_UTF8)
            Encode(target, BYTE_ORDER_MARK, targetForm);
        return false;
    }
    return Transcode(source, target, targetForm, bomMode, errorMode,
                     [&](size_t pos) { return DecodeUTF16(source, pos, sourceForm); });
}

// Every byte has an entry, so any input gives a value; bytes 127, 159 and 173 give U+FFFD.
char16_t PDFDocEncodingValue(unsigned char byte)
{
    return PDF_DOC_ENCODING[byte];
}

// Tries the byte equal to the unit's low eight bits first, which finds every unit that the table
// maps to itself, and only then scans all 256 entries, returning the first match. Example: 'A'
// (0x41) returns 65 at once, while U+20AC misses at 0xAC and the scan finds 160.
int PDFDocCodeOf(char16_t code)
{
    const int low = code & 0xFF;
    if (PDF_DOC_ENCODING[low] == code)
        return low;
    for (int i = 0; i < 256; ++i) {
        if (PDF_DOC_ENCODING[i] == code)
            return i;
    }
    return -1;
}

// A marked text begins with two units whose high bytes are 0xE7 and 0xF8. Their low bytes hold a
// length, and the first unit's low byte is the length's low byte. Example: E705 F800 followed by
// seven units keeps the first 5 of them; a length beyond the units that follow is cut to the units
// present. Any other text is returned whole.
std::u16string StripLengthMarker(const std::u16string& text)
{
    if (text.size() < 2 || (text[0] >> 8) != 0xE7 || (text[1] >> 8) != 0xF8)
        return text;
    const size_t length = (static_cast<size_t>(text[1] & 0xFF) << 8) | (text[0] & 0xFF);
    return text.substr(2, std::min(length, text.size() - 2));
}

// Writes PDFDocEncoding when every unit has a byte, and otherwise FE FF followed by UTF-16BE;
// forceUnicode skips the first attempt. Example: U+20AC alone gives the single byte 160, while one
// unit with no table entry switches the whole text to UTF-16BE.
std::string WideToPDFText(const std::u16string& marked, bool forceUnicode)
{
    const std::u16string text = StripLengthMarker(marked);
    if (text.empty())
        return {};
    if (!forceUnicode) {
        std::string bytes;
        bytes.reserve(text.size());
        for (char16_t unit : text) {
            const int code = PDFDocCodeOf(unit);
            if (code < 0)
                break;
            bytes.push_back(static_cast<char>(code));
        }
        // The loop stops at the first unit that has no byte, so equal sizes mean every unit had
        // one.
        if (bytes.size() == text.size())
            return bytes;
    }
    std::u16string swapped;
    // BOM mode 2 writes U+FEFF, which the byte loop below turns into FE FF. It also drops any FEFF
    // already leading the text, so the result never has a second one.
    UTF16ToUTF16(text, swapped, UNICODE_FORM_UTF16, UNICODE_FORM_UTF16_SWAPPED, 2, 3);
    std::string bytes;
    bytes.reserve(swapped.size() * 2);
    for (char16_t unit : swapped) {
        // The units as they lie in memory: low byte first.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Text that starts with FE FF is read as UTF-16BE. Any other text goes through the table byte by
// byte, so the result has exactly one unit per byte.
std::u16string PDFTextToWide(std::string_view bytes)
{
    if (StartsWithFEFF(bytes))
        return UTF16BEBytesToWide(bytes);
    std::u16string wide;
    wide.reserve(bytes.size());
    for (char c : bytes)
        wide.push_back(PDF_DOC_ENCODING[static_cast<unsigned char>(c)]);
    return wide;
}

// Makes the same FE FF test as PDFTextToWide, but reads any other text as UTF-8 rather than
// PDFDocEncoding.
std::u16string UTF16BEOrUTF8ToWide(std::string_view bytes)
{
    if (StartsWithFEFF(bytes))
        return UTF16BEBytesToWide(bytes);
    return UTF8ToWide(bytes);
}

std::u16string UTF8ToWide(std::string_view bytes)
{
    std::u16string wide;
    // The view is copied because the transcoder takes a std::string. BOM mode 1 drops a leading
    // U+FEFF, and error mode 3 puts U+FFFD in place of each bad sequence.
    UTF8ToUTF16(std::string(bytes), wide, UNICODE_FORM_UTF8, UNICODE_FORM_UTF16, 1, 3);
    return wide;
}

std::string WideToUTF8(const std::u16string& text)
{
    std::string utf8;
    // The length marker is removed first, so its two units never reach the UTF-8 output.
    UTF16ToUTF8(StripLengthMarker(text), utf8, UNICODE_FORM_UTF16, UNICODE_FORM_UTF8, 1, 3);
    return utf8;
}

// Blanks at both ends are ignored. Inside, only digits, at most one '.', and a '-' as the very
// first character pass. Example: " -1.5 " passes, while "1-2", "1.2.3" and "1e3" fail.
bool IsPDFNumber(std::string_view s)
{
    s = TrimView(s);
    bool dotSeen = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            if (dotSeen)
                return false;
            dotSeen = true;
        } else if (c == '-') {
            if (i != 0)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Splits the text at the dot, reads the whole and fraction parts as integers and adds them, then
// takes the sign from any '-'. Example: for "-0.25", the whole part "-0" gives 0 and the fraction
// "25" gives 25 / 100, so the magnitude is 0.25 and the result -0.25. Testing for '-', rather than
// the sign of the whole part, is what keeps this result negative.
double PDFTextToReal(std::string_view s)
{
    if (!IsPDFNumber(s))
        return 0;
    s = TrimView(s);
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) {
        int64_t value = 0;
        return ParseInteger(s, value) ? static_cast<double>(value) : 0.0;
    }
    int64_t whole = 0;
    // An empty whole part, as in ".5", fails to parse and counts as 0; so does a whole part
    // outside int64.
    if (!ParseInteger(s.substr(0, dot), whole))
        whole = 0;
    // Digits beyond the ninth add nothing a PDF can express.
    const std::string_view fractionText = s.substr(dot + 1, ReadFractionDigits);
    int64_t fraction = 0;
    double scale = 1;
    // Example: "1.2345678901" keeps "123456789", so fraction is 123456789 and scale 1e9. An empty
    // fraction, as in "3.", fails to parse and adds nothing.
    if (ParseInteger(fractionText, fraction))
        scale = std::pow(10.0, static_cast<double>(fractionText.size()));
    else
        fraction = 0;
    // Negating in uint64_t gives the magnitude without overflow, even for the smallest int64.
    const double magnitude =
        static_cast<double>(whole < 0 ? -static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole)) +
        static_cast<double>(fraction) / scale;
    return s.find('-') != std::string_view::npos ? -magnitude : magnitude;
}

namespace {

// The digits of to_chars without trailing fraction zeros, a bare "." or the sign of a zero.
std::string TidyNumberText(std::string text)
{
    // Only a text with a dot loses trailing zeros, so "100" stays whole: "2.500" becomes "2.5",
    // and "3.000" becomes "3." and then "3". A rounded negative zero such as "-0.000" becomes "-0"
    // and then "0".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

std::string ExactNumberText(double value)
{
    // The fewest fraction digits that this library reads back as the value
    // itself, so that a number read from a file is written as it stood.
    // PDFTextToReal takes whole parts of at most 64 bits.
    std::array<char, 400> buffer{};
    // 9.2e18 lies below 2^63, so the whole part of any text tried fits the int64 that
    // PDFTextToReal parses. Example: 0.1 gives "0" at 0 digits, which reads back as 0, then "0.1"
    // at 1 digit, which reads back as 0 + 1 / 10 and is returned.
    if (std::fabs(value) < 9.2e18) {
        for (int digits = 0; digits <= ReadFractionDigits; ++digits) {
            const auto result =
                std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
            std::string text = TidyNumberText(std::string(buffer.data(), result.ptr));
            if (PDFTextToReal(text) == value)
                return text;
        }
    }
    // A value that no such text gives (one computed, or of more digits than
    // a reader here keeps): the shortest text that a correctly rounding
    // reader takes for it.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return TidyNumberText(std::string(buffer.data(), result.ptr));
}

} // namespace

// A negative decimals value, such as ExactDecimals, selects the round-trip text. Otherwise
// FormatFloatText gets a pattern with one '#' per decimal, e.g. 2 gives "0.##".
std::string FormatPDFNumber(int decimals, double value)
{
    // NaN or infinity would write a token that no reader takes for a number.
    if (!std::isfinite(value))
        return "0";
    if (decimals < 0)
        return ExactNumberText(value);
    return FormatFloatText("0." + std::string(static_cast<size_t>(decimals), '#'), value);
}

// A negative number gives width zeros (none for a negative width), and a number longer than width
// is kept whole. Example: PadNumber(7, 2) is "07" and PadNumber(12345, 4) is "12345".
std::string PadNumber(int64_t number, int width)
{
    if (number < 0)
        return std::string(static_cast<size_t>(std::max(width, 0)), '0');
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

// Both int32 bounds are exact as doubles, so values at or past them clamp to them. Anything
// between is truncated toward zero, e.g. -2.9 gives -2.
int32_t SaturatedToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int64_t SaturatedToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    // -2^63 is exactly the int64 minimum, so returning the minimum at this bound loses nothing.
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// tm_year counts from 1900 and tm_mon from 0, hence the additions. The offset is split into the
// hours and minutes of its magnitude, e.g. -330 gives "-05'30'", and 0 gives "Z".
std::string PDFDateText(const std::tm& localTime, int offsetMinutes)
{
    std::string text = "D:" + PadNumber(localTime.tm_year + 1900, 4) + PadNumber(localTime.tm_mon + 1, 2) +
                       PadNumber(localTime.tm_mday, 2) + PadNumber(localTime.tm_hour, 2) +
                       PadNumber(localTime.tm_min, 2) + PadNumber(localTime.tm_sec, 2);
    if (offsetMinutes == 0)
        return text + "Z";
    const int magnitude = std::abs(offsetMinutes);
    text += offsetMinutes > 0 ? "+" : "-";
    text += PadNumber(magnitude / 60, 2) + "'" + PadNumber(magnitude % 60, 2) + "'";
    return text;
}

std::string PDFDateNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be found, an all-zero tm with offset 0 is formatted instead of
    // failing.
    if (!localtime_r(&now, &local))
        return PDFDateText(std::tm{}, 0);
    // tm_gmtoff holds seconds east of UTC, so 3600 becomes 60 minutes, written "+01'00'".
    return PDFDateText(local, static_cast<int>(local.tm_gmtoff / 60));
}

// Reads comma-separated items, each a page or a range "a-b", and appends the pages inside
// [minPage, maxPage] in the item's own direction, so "3-1" gives 3, 2, 1. A page already seen
// anywhere earlier in the text counts as a duplicate. Items with an empty part or a part that is
// not a whole number, such as "-5", "5-" or "1-2-3", are skipped without failing.
bool ParsePageRange(std::string_view text, int32_t minPage, int32_t maxPage, bool failOutOfRange,
                    bool failOnBadCharacter, bool failOnDuplicate, bool keepDuplicates, bool sortResult,
                    TLeafPDFPageList& list)
{
    list.clear();
    std::string kept;
    // Characters other than digits, ',' and '-' are dropped unless failOnBadCharacter is set, so
    // "1 - 3" reads as "1-3".
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == ',' || c == '-')
            kept.push_back(c);
        else if (failOnBadCharacter)
            return false;
    }
    // A text with nothing kept fails, with the list already empty.
    if (kept.empty())
        return false;

    auto readPart = [](std::string_view part) {
        int32_t value = -1;
        // A part that overflows int32 also gives -1, so its item is skipped.
        return ParseInteger(part, value) ? value : -1;
    };
    TLPLSortedUniqueIntegerList seen;
    std::string_view rest = kept;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // The last item has no comma after it; an empty item between two commas is skipped through
        // readPart.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t dash = item.find('-');
        const int32_t first = readPart(item.substr(0, dash));
        const int32_t last = dash == std::string_view::npos ? first : readPart(item.substr(dash + 1));
        if (first < 0 || last < 0)
            continue;
        const int32_t low = std::min(first, last);
        const int32_t high = std::max(first, last);
        // Only the part of the item inside the document is walked, so "1-2000000000" costs nothing.
        if (failOutOfRange && (low < minPage || high > maxPage)) {
            list.clear();
            return false;
        }
        // Only the clamped range is walked; an item wholly outside the pages gives from > to and
        // adds nothing.
        const int32_t from = std::max(low, minPage);
        const int32_t to = std::min(high, maxPage);
        if (from > to)
            continue;
        const bool downwards = first > last;
        // int64_t keeps the count exact even when from and to span the whole int32 range.
        const int64_t count = static_cast<int64_t>(to) - from + 1;
        for (int64_t i = 0; i < count; ++i) {
            const auto page = static_cast<int32_t>(downwards ? to - i : from + i);
            // seen lasts across items, so in "1-3,2" the page 2 comes up a second time; the result
            // of Add is taken as whether the page is new.
            const bool isNew = seen.Add(static_cast<uint32_t>(page));
            if (!isNew && failOnDuplicate) {
                list.clear();
                return false;
            }
            if (isNew || keepDuplicates)
                list.push_back(page);
        }
    }
    // Sorting happens after duplicates have been kept or dropped, so kept duplicates end up next
    // to each other.
    if (sortResult)
        std::sort(list.begin(), list.end());
    return true;
}

// Seeds MD5 with 16 random bytes from OpenSSL, or the steady clock's tick count if those cannot be
// had, plus the current date-time as a decimal day count. It keeps the first 8 characters of the
// digest's hex text.
std::string NewDocumentID()
{
    std::string seed(16, '\0');
    // RAND_bytes returns 1 on success; otherwise the seed is replaced by the raw bytes of the tick
    // count, sizeof ticks of them.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), static_cast<int>(seed.size())) != 1) {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        seed.assign(reinterpret_cast<const char*>(&ticks), sizeof ticks);
    }
    // The date-time as days since 1899-12-30, the moment's usual serial form.
    const double days =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
    std::array<char, 64> buffer{};
    // to_chars without a format writes the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), days);
    seed.append(buffer.data(), result.ptr);
    return MD5DigestToHex(MD5Digest(seed)).substr(0, 8);
}

} // namespace pw::pdf
