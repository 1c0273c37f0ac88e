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
bool UTF8ToUTF16(const std::string& Source, std::u16string& Target, int SourceForm, int TargetForm, int BOMMode,
                 int ErrorMode);
bool UTF16ToUTF16(const std::u16string& Source, std::u16string& Target, int SourceForm, int TargetForm, int BOMMode,
                  int ErrorMode);
bool UTF16ToUTF8(const std::u16string& Source, std::string& Target, int SourceForm, int TargetForm, int BOMMode,
                 int ErrorMode);

// PDFDocEncoding: the Unicode value of each byte.
char16_t PDFDocEncodingValue(unsigned char Byte);
// The PDFDocEncoding byte of a code unit, or -1.
int PDFDocCodeOf(char16_t Code);

std::u16string StripLengthMarker(const std::u16string& Text);
std::string WideToPDFText(const std::u16string& Text, bool ForceUnicode = false);
std::u16string PDFTextToWide(std::string_view Bytes);
std::u16string UTF16BEOrUTF8ToWide(std::string_view Bytes);
std::u16string UTF8ToWide(std::string_view Bytes);
std::string WideToUTF8(const std::u16string& Text);

// Numbers: "." as decimal separator in every locale, never an exponent.
bool IsPDFNumber(std::string_view S);
double PDFTextToReal(std::string_view S);
std::string FormatPDFNumber(int Decimals, double Value);
std::string PadNumber(int64_t Number, int Width);

// Conversions of a double to an integer that saturate at the type's bounds; NaN gives 0.
int32_t SaturatedToInt32(double Value);
int64_t SaturatedToInt64(double Value);

// "D:yyyymmddhhmmss" and the offset from UTC ("Z", "+01'00'", "-05'00'").
std::string PDFDateText(const std::tm& LocalTime, int OffsetMinutes);
std::string PDFDateNow();

using TLeafPDFPageList = std::vector<int32_t>;

// Turns a text such as "1-3,7" into page numbers; returns false (and an empty list) on failure.
bool ParsePageRange(std::string_view Text, int32_t MinPage, int32_t MaxPage, bool FailOutOfRange,
                    bool FailOnBadCharacter, bool FailOnDuplicate, bool KeepDuplicates, bool SortResult,
                    TLeafPDFPageList& List);

// Eight lower-case hexadecimal digits, different for every call.
std::string NewDocumentID();

} // namespace pw::pdf
