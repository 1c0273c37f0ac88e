#pragma once

#include "platform/Download.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QObject;

namespace pw {

// ---- Identity and colours -------------------------------------------------

// A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38
// characters; used to make file names unique.
QString NewGUIDString();

// Window colours are 0x00BBGGRR, the player's are 0xRRGGBB.
std::uint32_t ColorToFlashRGB(std::uint32_t color);
std::uint32_t FlashRGBToColor(std::uint32_t rgb);

// 0xAARRGGBB with the alpha given in tenths (0..10): 5 gives 127, 10 gives
// 255. The book model keeps these in 64-bit properties.
std::int64_t ColorToARGB(std::uint32_t color, int alphaTenths);
int AlphaOfARGB(std::int64_t argb);

// ---- Fitting --------------------------------------------------------------

// Aspect fit of content W x H into a box BW x BH, centred, to whole pixels
// with halves rounding to the even neighbour. Content without an area (a
// side of 0 or less) gives the empty rectangle at 0, 0.
QRect FitIntoBox(int w, int h, int bw, int bh);
bool ContentIsWider(int w, int h, int bw, int bh);

// Nearest integer, halves to the even neighbour (1.5 -> 2, 2.5 -> 2); 0 for
// a value that is not finite.
int RoundHalfEven(double value);

// ---- Media and address tests ----------------------------------------------

bool IsSWFFile(const QString& fileName);
bool IsVideoFile(const QString& fileName);
// By extension only, or (byExtension false) by the first two bytes of the
// file. Reading raises CoreError when the file cannot be opened.
bool IsImageFile(const QString& fileName, bool byExtension);
bool IsURL(const QString& text);

// ---- Number and list text -------------------------------------------------

// The book XML always uses "."; these convert to and from the locale's
// decimal separator.
QString DotToDecimalSeparator(const QString& numberText);
QString DecimalSeparatorToDot(const QString& numberText);
// The program's one text form of a double, "." as the separator: at most
// 15 significant digits, 0.5, 1, -0.5, 0.333333333333333, and the exponent
// form (1E-5, 1E20) only below 0.0001 or beyond 15 integer digits; NAN,
// INF and -INF for the values that are no numbers.
QString FloatToGeneralText(double value);
// The value as it survives a round trip through 15 significant digits.
double NormalizeFloat(double value);
double RoundToDecimals(int decimals, double value);
std::uint32_t SwapBytes32(std::uint32_t value);

// Splits at every delimiter; empty pieces are dropped, except the rest after
// the last delimiter, which is always added ("a..b." gives a, b, "").
QStringList SplitByDelimiter(const QString& text, const QString& delimiter);

// Leading blanks, a sign and "$" or "0x" for hexadecimal are accepted.
// value receives what the digits before the first unfitting character gave
// (0 when none); the result is true only when the whole text parsed.
bool TryParseInteger(const QString& text, int& value);

// Sort order of page-number lists: numbers ascending; when neither text is
// a number, the texts in descending locale order. CompareNumericText is the
// raw comparison; SortCompareNumeric is the one to sort with (< 0: the item
// at index1 goes first).
int CompareNumericText(const QStringList& list, int index1, int index2);
int SortCompareNumeric(const QStringList& list, int index1, int index2);
// Stable sort of a whole list by SortCompareNumeric.
void SortNumeric(QStringList& list);

// ---- Versions -------------------------------------------------------------

// The version compiled into the program, "%d.%d.%d" (short) or
// "%d.%d.%d.%d"; empty for any file other than the running program, since
// executables here carry no version resource.
QString GetFileVersionText(const QString& fileName, bool shortForm);

// 0 equal, 1 when a is newer, 2 when b is newer. Pieces compare as numbers
// one by one, a missing piece counting as 0; a piece that is no number
// makes the answer 0, so a garbled version never looks newer.
int CompareVersion(const QString& a, const QString& b);

// ---- Mail and download ---------------------------------------------------

// The text shown for a mail result code ("Send mail successfully." for 0).
QString MailResultText(int code);

// Shows the outcome of SendMail. The window side installs its message box
// at start-up (see ui/MessageBoxes.h); without a handler the text goes to
// the log, so a tool without windows loses nothing. An empty handler
// removes the installed one.
using TMailResultHandler = std::function<void(QObject* owner, int code, const QString& text)>;
void SetMailResultHandler(TMailResultHandler handler);

// Opens the default mail program's compose window with the files attached,
// subject "Pagewright" and a short footer as the body, waits for it and
// shows the outcome. owner is the window the outcome belongs to, or null.
// Returns 0 when the mail program took the message, 11 when an attachment
// was missing, else 2.
int SendMail(QObject* owner, const QStringList& files);

// Downloads an http or https address to fileName with progress and cancel
// (see DownloadToFile). True when the whole file arrived; on failure, with
// log set, the reason goes to the log, and fileName is left as it was.
bool DownloadURLToFile(QObject* owner, const QString& url, const QString& fileName, bool log,
                       const TDownloadProgressHandler& progress = {});

} // namespace pw
