/*
 * Small helpers shared across the core: colour byte-order conversion, aspect fitting with
 * half-to-even rounding, file-type tests by extension or by leading bytes, number text in a fixed
 * form and in the locale's form, lenient integer parsing behind a numbers-first sort, version
 * comparison, and wrappers for mail and download. The functions stand alone except where one calls
 * another: FitIntoBox rounds through RoundHalfEven, SortNumeric orders through SortCompareNumeric
 * and TryParseInteger, and SendMail reports through the handler from SetMailResultHandler, or
 * through the log when none is set.
 */
#include "core/MediaUtils.h"

#include "core/CoreError.h"
#include "core/MorLog.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#ifndef PW_VERSION_TEXT
// Used when the build defines no version; GetFileVersionText pads these three pieces with a fourth
// "0".
#define PW_VERSION_TEXT "0.0.0"
#endif

namespace pw {

namespace {

QString LowerSuffix(const QString& fileName)
{
    // The suffix is the text after the last dot, so "a.tar.JPG" gives "jpg"; a name without a dot
    // gives an empty text.
    return QFileInfo(fileName).suffix().toLower();
}

int DigitOf(QChar c, bool hex)
{
    // Returns the digit's value, or -1 for any character that is not a digit in the chosen base,
    // which ends TryParseInteger's digit loop.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString LocaleDecimalPoint()
{
    return QLocale().decimalPoint();
}

} // namespace

QString NewGUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

std::uint32_t ColorToFlashRGB(std::uint32_t color)
{
    // Swaps the lowest and third bytes and keeps the middle one, so the same formula works in both
    // directions: 0x000000FF becomes 0x00FF0000. The top byte is dropped.
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

std::uint32_t FlashRGBToColor(std::uint32_t rgb)
{
    return ColorToFlashRGB(rgb);
}

std::int64_t ColorToARGB(std::uint32_t color, int alphaTenths)
{
    // Outside 0..10 the alpha would spill beyond the top byte.
    const int tenths = std::clamp(alphaTenths, 0, 10);
    // Integer division rounds down: 5 tenths gives 1275 / 10 = 127, and 10 tenths gives 255.
    const std::int64_t alpha = tenths * 255 / 10;
    return (alpha << 24) | ColorToFlashRGB(color);
}

int AlphaOfARGB(std::int64_t argb)
{
    // Inverse of the alpha part of ColorToARGB; the colour bytes below are ignored.
    return static_cast<int>((argb >> 24) & 0xFF);
}

int RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    // A fraction of exactly one half rounds up only from an odd floor: 2.5 has floor 2 and stays
    // 2; 3.5 has floor 3 and becomes 4; -2.5 has floor -3, and fmod(-3, 2) is -1, so it becomes
    // -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        result = lower + 1.0;
    // Clamping before the cast keeps values beyond the int range from being converted out of
    // range.
    result = std::clamp(result, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return static_cast<int>(result);
}

bool ContentIsWider(int w, int h, int bw, int bh)
{
    // Compares aspect ratios as doubles: the content is wider when its width-to-height ratio
    // exceeds the box's.
    return double(bw) / double(bh) < double(w) / double(h);
}

QRect FitIntoBox(int w, int h, int bw, int bh)
{
    if (w <= 0 || h <= 0)
        return QRect(0, 0, 0, 0);
    int width = 0;
    int height = 0;
    // Wider content fills the box's width and the height follows the aspect ratio; otherwise the
    // height fills. Example: 400 x 300 into 200 x 200 gives width 200 and height 150 rounded from
    // 200 * 300 / 400.
    if (ContentIsWider(w, h, bw, bh)) {
        width = bw;
        height = RoundHalfEven(double(bw) * h / w);
    } else {
        height = bh;
        width = RoundHalfEven(double(bh) * w / h);
    }
    // The leftover space is split evenly: in the example, top is (200 - 150) / 2 = 25 and left is
    // 0, giving QRect(0, 25, 200, 150).
    const int left = RoundHalfEven((double(bw) - width) / 2.0);
    const int top = RoundHalfEven((double(bh) - height) / 2.0);
    return QRect(left, top, width, height);
}

bool IsSWFFile(const QString& fileName)
{
    return LowerSuffix(fileName) == QLatin1String("swf");
}

bool IsVideoFile(const QString& fileName)
{
    static const QStringList video = {QStringLiteral("flv"), QStringLiteral("mp4"), QStringLiteral("f4v"),
                                      QStringLiteral("mov")};
    return video.contains(LowerSuffix(fileName));
}

bool IsImageFile(const QString& fileName, bool byExtension)
{
    static const QStringList neverImage = {QStringLiteral("flv"), QStringLiteral("swf"), QStringLiteral("pdf"),
                                           QStringLiteral("mp4"), QStringLiteral("mp3"), QStringLiteral("f4v")};
    static const QStringList imageExtensions = {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png"),
                                                QStringLiteral("bmp"), QStringLiteral("gif")};
    const QString ext = LowerSuffix(fileName);
    // These checks run before the file is opened, so a file without an extension or with one of
    // these extensions never raises CoreError here.
    if (ext.isEmpty() || neverImage.contains(ext))
        return false;
    if (byExtension)
        return imageExtensions.contains(ext);

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CoreError("Cannot open file \"" + fileName.toStdString() + "\": " + file.errorString().toStdString());
    const QByteArray head = file.read(2);
    if (head.isEmpty())
        return false;
    // A one-byte file reads as that byte with a zero high byte.
    const unsigned first = static_cast<unsigned char>(head[0]);
    const unsigned second = head.size() > 1 ? static_cast<unsigned char>(head[1]) : 0u;
    // The two bytes are read little-endian, first byte low, and the resulting number is looked up
    // in the table below.
    const unsigned magic = first | (second << 8);
    // PCX, PSD, GIF, TIFF (II), BMP, PNG, Sun raster, JPEG, SGI.
    static const unsigned known[] = {1290, 16952, 18759, 18761, 19778, 20617, 42585, 55551, 55809};
    return std::find(std::begin(known), std::end(known), magic) != std::end(known);
}

bool IsURL(const QString& text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString FloatToGeneralText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits, then the decimal point placed by hand.
    char buf[64];
    // Scientific notation with 14 digits after the point yields 15 significant digits; for 1500 it
    // gives "1.50000000000000e+03".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    (void)ec;
    const std::string sci(buf, end);
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    // Trailing zeros are dropped but one digit always stays: "150000000000000" shrinks to "15".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    const int pointPos = exp10 + 1; // digits before the decimal point

    std::string out = value < 0 ? "-" : "";
    // Exponent form when the point falls more than 3 places before the first digit or after the
    // fifteenth: 1e-5 has pointPos -4 and becomes "1E-5", while 0.0001 has pointPos -3 and becomes
    // "0.0001".
    if (pointPos > 15 || pointPos < -3) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(exp10);
    } else if (pointPos <= 0) {
        // Zeros fill the gap before the first digit: 0.05 has digits "5" and pointPos -1, giving
        // "0.05".
        out += "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
    } else if (static_cast<int>(digits.size()) <= pointPos) {
        // Digits that end at or before the point are padded with zeros: 1500 has digits "15" and
        // pointPos 4, giving "1500".
        out += digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
    } else {
        // Otherwise the point goes inside the digits: 12.5 has digits "125" and pointPos 2, giving
        // "12.5".
        out += digits.substr(0, static_cast<size_t>(pointPos)) + "." + digits.substr(static_cast<size_t>(pointPos));
    }
    return QString::fromLatin1(out.c_str());
}

QString DotToDecimalSeparator(const QString& numberText)
{
    QString result = numberText;
    return result.replace(QLatin1Char('.'), LocaleDecimalPoint());
}

QString DecimalSeparatorToDot(const QString& numberText)
{
    QString result = numberText;
    const QString separator = LocaleDecimalPoint();
    // Returns early for "." or an empty separator, where replacing would change nothing or could
    // not be done.
    if (separator.isEmpty() || separator == QLatin1String("."))
        return result;
    return result.replace(separator, QStringLiteral("."));
}

double NormalizeFloat(double value)
{
    bool ok = false;
    // QString::number always writes "."; converting it to the locale's separator lets QLocale
    // parse it back, and the original value is returned when parsing fails.
    const double back = QLocale().toDouble(DotToDecimalSeparator(QString::number(value, 'g', 15)), &ok);
    return ok ? back : value;
}

double RoundToDecimals(int decimals, double value)
{
    bool ok = false;
    const double back = QString::number(value, 'f', std::max(decimals, 1)).toDouble(&ok);
    return ok ? back : value;
}

std::uint32_t SwapBytes32(std::uint32_t value)
{
    // Reverses all four bytes: 0x11223344 becomes 0x44332211.
    return qbswap(value);
}

QStringList SplitByDelimiter(const QString& text, const QString& delimiter)
{
    QStringList pieces;
    // An empty delimiter cannot be searched for, so the whole text comes back as the single piece.
    if (delimiter.isEmpty()) {
        pieces.append(text);
        return pieces;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, start);
        if (at < 0)
            break;
        // A delimiter directly at start, at the very beginning or right after another one, adds no
        // empty piece.
        if (at > start)
            pieces.append(text.mid(start, at - start));
        start = at + delimiter.size();
    }
    // The rest after the last delimiter is added even when empty, so an empty text gives one empty
    // piece.
    pieces.append(text.mid(start));
    return pieces;
}

bool TryParseInteger(const QString& text, int& value)
{
    // value is reset first so that text without digits leaves 0.
    value = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    const qsizetype digitsStart = i;
    // Hexadecimal may use all 32 bits (as "$FFFFFFFF" for -1); decimal stops
    // before it overflows.
    std::int64_t accumulated = 0;
    // The negative decimal limit is one larger so that "-2147483648" fits.
    const std::int64_t limit = hex ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    for (; i < n; ++i) {
        const int digit = DigitOf(text[i], hex);
        if (digit < 0)
            break;
        const std::int64_t next = accumulated * (hex ? 16 : 10) + digit;
        // Parsing stops at the digit that would pass the limit, so "99999999999" leaves value at
        // 999999999 and returns false because characters remain.
        if (next > limit)
            break;
        accumulated = next;
    }
    std::int64_t signedValue = negative ? -accumulated : accumulated;
    // Only the low 32 bits are kept as a signed int: "$FFFFFFFF" and "-$1" both give -1.
    if (hex)
        signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(signedValue & 0xFFFFFFFF));
    value = static_cast<int>(signedValue);
    // True only when at least one digit was read and nothing follows it; trailing blanks therefore
    // fail.
    return i == n && i > digitsStart;
}

int CompareNumericText(const QStringList& list, int index1, int index2)
{
    int value1 = 0;
    int value2 = 0;
    const bool whole1 = TryParseInteger(list.at(index1), value1);
    const bool whole2 = TryParseInteger(list.at(index2), value2);
    // When either text is a whole number both are compared by parsed value, the other one by
    // whatever TryParseInteger left for it. The sign is reversed: -1 means value1 is the larger.
    if (whole1 || whole2)
        return value2 < value1 ? -1 : (value2 > value1 ? 1 : 0);
    return QString::localeAwareCompare(list.at(index1), list.at(index2));
}

int SortCompareNumeric(const QStringList& list, int index1, int index2)
{
    // The swapped indices turn the reversed number order into ascending: for {"3", "10"} comparing
    // index 0 with 1 compares 10 with 3, gives -1, and "3" goes first. Texts that are not numbers
    // come out in descending locale order.
    return CompareNumericText(list, index2, index1);
}

void SortNumeric(QStringList& list)
{
    // Indices are sorted rather than the strings, because the comparison takes a list and two
    // indices.
    std::vector<int> order(static_cast<size_t>(list.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, and safe with a comparison that is not a strict weak order.
    std::stable_sort(order.begin(), order.end(), [&list](int a, int b) { return SortCompareNumeric(list, a, b) < 0; });
    QStringList sorted;
    sorted.reserve(list.size());
    for (int index : order)
        sorted.append(list.at(index));
    list = sorted;
}

QString GetFileVersionText(const QString& fileName, bool shortForm)
{
    const QString own = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QFileInfo asked(fileName);
    if (own.isEmpty() || !asked.exists() || asked.canonicalFilePath() != QFileInfo(own).canonicalFilePath())
        return QString();
    // Pieces missing from the compiled version count as "0", and pieces that are no numbers become
    // 0 through toInt.
    QStringList parts = QString::fromLatin1(PW_VERSION_TEXT).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    QStringList numbers;
    for (int i = 0; i < (shortForm ? 3 : 4); ++i)
        numbers.append(QString::number(parts.at(i).toInt()));
    return numbers.join(QLatin1Char('.'));
}

namespace {

// A version piece as digits without leading zeros; empty when it is no number.
QString VersionPiece(const QStringList& pieces, qsizetype index, bool& valid)
{
    // A piece beyond the end counts as "0", so "1.2" equals "1.2.0".
    if (index >= pieces.size())
        return QStringLiteral("0");
    const QString piece = pieces.at(index).trimmed();
    if (piece.isEmpty() ||
        std::any_of(piece.begin(), piece.end(), [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); })) {
        valid = false;
        return QString();
    }
    qsizetype firstNonZero = 0;
    // Leading zeros go but the last digit stays, so "000" becomes "0" and "007" becomes "7".
    while (firstNonZero < piece.size() - 1 && piece[firstNonZero] == QLatin1Char('0'))
        ++firstNonZero;
    return piece.mid(firstNonZero);
}

} // namespace

int CompareVersion(const QString& a, const QString& b)
{
    const QStringList piecesA = a.trimmed().split(QLatin1Char('.'));
    const QStringList piecesB = b.trimmed().split(QLatin1Char('.'));
    const qsizetype count = std::max(piecesA.size(), piecesB.size());
    int result = 0;
    bool valid = true;
    for (qsizetype i = 0; i < count; ++i) {
        // Digit texts without leading zeros compare by length, then by text,
        // so no piece can overflow.
        const QString pieceA = VersionPiece(piecesA, i, valid);
        const QString pieceB = VersionPiece(piecesB, i, valid);
        // valid is shared by both pieces and every later index, and the loop keeps going after a
        // result is found, so a bad piece anywhere, even after the deciding one, makes the answer
        // 0.
        if (!valid)
            return 0;
        if (result != 0)
            continue;
        if (pieceA.size() != pieceB.size())
            result = pieceA.size() > pieceB.size() ? 1 : 2;
        else if (pieceA != pieceB)
            result = pieceA > pieceB ? 1 : 2;
    }
    return result;
}

namespace {

TMailResultHandler mailResultHandler;

void ShowMailResult(QObject* owner, int code, const QString& text)
{
    // Without an installed handler the outcome is only logged, and owner is not used.
    if (mailResultHandler)
        mailResultHandler(owner, code, text);
    else
        LogInfo(QStringLiteral("[SendMail] ") + text);
}

QString MailFooter()
{
    // The footer is a blank line, a rule of 32 "=" signs, a sign-off line, the local date and time
    // in the locale's formats, and a closing rule, all with CR LF.
    const QString rule(32, QLatin1Char('='));
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return QStringLiteral("\r\n\r\n") + rule + QStringLiteral("\r\nSent with Pagewright Studio\r\n") +
           locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("\r\n") + rule;
}

} // namespace

QString MailResultText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Send mail successfully.");
    case 1:
        return QStringLiteral("User cancels the sending email.");
    case 2:
        return QStringLiteral("One or more unspecified errors occurred.");
    case 3:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully when the logon "
                              "dialog box was displayed.");
    case 5:
        return QStringLiteral("There was insufficient memory to proceed.");
    case 9:
        return QStringLiteral("There were too many file attachments.");
    case 10:
        return QStringLiteral("There were too many recipients.");
    case 11:
        return QStringLiteral("The specified attachment was not found.");
    case 12:
        return QStringLiteral("The specified attachment could not be open.");
    case 14:
        return QStringLiteral("A recipient did not appear in the address list.");
    case 15:
        return QStringLiteral("The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC.");
    case 18:
        return QStringLiteral("The text in the message was too large to sent.");
    case 21:
        return QStringLiteral("A recipient matched more than one of the recipient descriptor structures and "
                              "MAPI_DIALOG was not set.");
    default:
        return QStringLiteral("An unknown error, failed to send the email");
    }
}

void SetMailResultHandler(TMailResultHandler handler)
{
    mailResultHandler = std::move(handler);
}

int SendMail(QObject* owner, const QStringList& files)
{
    // xdg-email: 0 handed over, 2 an attachment is missing, 3 no mail
    // program, anything else a failure.
    const TMailComposeResult run = ComposeMail(QStringLiteral("Pagewright"), MailFooter(), files);
    // Every outcome other than exit code 0 or 2 from a started program is reported as code 2.
    int code = 2;
    QString text;
    if (run.Started && run.ExitCode == 0)
        code = 0;
    else if (run.Started && run.ExitCode == 2)
        code = 11;
    // The text depends on the run, not only on the code: a program that could not be started or
    // exited with 3 keeps code 2 but gets the no-mail-program message.
    if (!run.Started || run.ExitCode == 3)
        text = QStringLiteral("No mail program could be started. Please install or set up a default mail program.");
    else
        text = MailResultText(code);
    ShowMailResult(owner, code, text);
    return code;
}

bool DownloadURLToFile(QObject*, const QString& url, const QString& fileName, bool log,
                       const TDownloadProgressHandler& progress)
{
    try {
        // Only std::exception and its subclasses are caught; a failure becomes false, and with log
        // set its message goes to the log.
        DownloadToFile(url, fileName, progress);
        return true;
    } catch (const std::exception& error) {
        if (log)
            LogInfo(QString::fromStdString(error.what()) +
                    QStringLiteral("\r\nPlease check the validity of URL and try again."));
        return false;
    }
}

} // namespace pw
