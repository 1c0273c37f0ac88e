#pragma once

// Text and number conversions of the PDF library: the Unicode transcoders,
// PDF text strings (PDFDocEncoding or FE FF + UTF-16BE), locale-independent
// number text, PDF dates, page ranges and document identifiers.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

// Form codes of the transcoders.
constexpr int UNICODE_FORM_UTF8 = 0;
constexpr int UNICODE_FORM_UTF16 = 1;         // surrogate pairs, native order
constexpr int UNICODE_FORM_UTF16_SWAPPED = 2; // surrogate pairs, big-endian units
constexpr int UNICODE_FORM_UCS2 = 3;          // no surrogate pairs, native order
constexpr int UNICODE_FORM_UCS2_SWAPPED = 4;  // no surrogate pairs, big-endian units

// BOMMode: 0 keeps a leading U+FEFF, 1 drops it, 2 writes one mark and drops a leading U+FEFF.
// ErrorMode: 0 stop and cut back, 1 stop and keep, 2 skip, 3 write U+FFFD, above 3 write unchanged.
bool UTF8ToUTF16(const std::string& source, std::u16string& target, int sourceForm, int targetForm, int bomMode,
                 int errorMode);
bool UTF16ToUTF16(const std::u16string& source, std::u16string& target, int sourceForm, int targetForm, int bomMode,
                  int errorMode);
bool UTF16ToUTF8(const std::u16string& source, std::string& target, int sourceForm, int targetForm, int bomMode,
                 int errorMode);

// PDFDocEncoding: the Unicode value of each byte.
char16_t PDFDocEncodingValue(unsigned char byte);
// The PDFDocEncoding byte of a code unit, or -1.
int PDFDocCodeOf(char16_t code);

std::u16string StripLengthMarker(const std::u16string& text);
std::string WideToPDFText(const std::u16string& text, bool forceUnicode = false);
std::u16string PDFTextToWide(std::string_view bytes);
std::u16string UTF16BEOrUTF8ToWide(std::string_view bytes);
std::u16string UTF8ToWide(std::string_view bytes);
std::string WideToUTF8(const std::u16string& text);

// Numbers: "." as decimal separator in every locale, never an exponent.
bool IsPDFNumber(std::string_view s);
double PDFTextToReal(std::string_view s);
// Fraction digits that PDFTextToReal reads; later ones add nothing.
inline constexpr int ReadFractionDigits = 9;
// Decimals that make FormatPDFNumber write as many digits as reading the
// value back needs: the fewest that PDFTextToReal turns into the value
// itself, else (a value no such text gives) the shortest that a correctly
// rounding reader does.
inline constexpr int ExactDecimals = -1;
// At most decimals fraction digits, rounded; trailing zeros and a bare "." left out.
std::string FormatPDFNumber(int decimals, double value);
std::string PadNumber(int64_t number, int width);

// Conversions of a double to an integer that saturate at the type's bounds; NaN gives 0.
int32_t SaturatedToInt32(double value);
int64_t SaturatedToInt64(double value);

// "D:yyyymmddhhmmss" and the offset from UTC ("Z", "+01'00'", "-05'00'").
std::string PDFDateText(const std::tm& localTime, int offsetMinutes);
std::string PDFDateNow();

using TLeafPDFPageList = std::vector<int32_t>;

// Turns a text such as "1-3,7" into page numbers; returns false (and an empty list) on failure.
bool ParsePageRange(std::string_view text, int32_t minPage, int32_t maxPage, bool failOutOfRange,
                    bool failOnBadCharacter, bool failOnDuplicate, bool keepDuplicates, bool sortResult,
                    TLeafPDFPageList& list);

// Eight lower-case hexadecimal digits, different for every call.
std::string NewDocumentID();

} // namespace pw::pdf
