/*
 * Pins the behaviour of the MediaUtils helpers: GUID text, colour byte order, fitting content into
 * a box with half-to-even rounding, file type tests by extension and by leading bytes, locale
 * decimal separators, splitting, integer parsing, numeric sorting, version comparison and the
 * running program's version. Most tests are tables of cases run in a loop. Each case streams its
 * input into the failure message, so a failure names the case. The locale test changes the
 * process-wide default QLocale and restores it afterwards.
 */
#include "core/MediaUtils.h"
#include "core/CoreError.h"

#include "support/CommaLocale.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(MediaUtils, NewGUIDStringIsBracedUpperCaseAndUnique)
{
    const QString a = NewGUIDString();
    const QString b = NewGUIDString();
    // 38 characters are 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
            .match(a)
            .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(MediaUtils, ColourConversions)
{
    // The low and high bytes swap places, so 255 (0x0000FF) becomes 0xFF0000, which is 16711680.
    EXPECT_EQ(ColorToFlashRGB(255u), 16711680u);
    EXPECT_EQ(ColorToFlashRGB(0x00332211u), 0x112233u);
    EXPECT_EQ(ColorToFlashRGB(0xFF332211u), 0x112233u) << "the top byte is dropped";
    EXPECT_EQ(FlashRGBToColor(0x112233u), 0x332211u);
    EXPECT_EQ(FlashRGBToColor(ColorToFlashRGB(0x00ABCDEFu)), 0x00ABCDEFu);
    // Alpha is given on a 0 to 10 scale. 10 gives 0xFF and 0 gives 0, while 5 gives 0x7F (127), so
    // the halfway value 127.5 lands on 127 rather than 128.
    EXPECT_EQ(ColorToARGB(0x00332211u, 5), 0x7F112233LL);
    EXPECT_EQ(ColorToARGB(0x00332211u, 10), 0xFF112233LL);
    EXPECT_EQ(ColorToARGB(0x00332211u, 0), 0x00112233LL);
    EXPECT_EQ(AlphaOfARGB(0xFF112233LL), 255);
    EXPECT_EQ(AlphaOfARGB(0x7F112233LL), 127);
}

TEST(MediaUtils, FitIntoBoxCentresAndRoundsHalvesToEven)
{
    // 200 x 100 into 100 x 100 uses scale 0.5, giving 100 x 50, centred at top (100 - 50) / 2 =
    // 25.
    EXPECT_EQ(FitIntoBox(200, 100, 100, 100), QRect(0, 25, 100, 50));
    EXPECT_EQ(FitIntoBox(100, 200, 100, 100), QRect(25, 0, 50, 100));
    // Smaller content is scaled up to fill the box, not left at its own size.
    EXPECT_EQ(FitIntoBox(50, 50, 100, 100), QRect(0, 0, 100, 100));
    // 3 x 1 into 100 x 101: height 33.33 -> 33, top (101 - 33) / 2 = 34.
    EXPECT_EQ(FitIntoBox(3, 1, 100, 101), QRect(0, 34, 100, 33));
    // Width 5 in a box of 10: left 2.5 goes to 2; in a box of 8 with width 5: 1.5 goes to 2.
    EXPECT_EQ(FitIntoBox(1, 2, 10, 10), QRect(2, 0, 5, 10));
    EXPECT_EQ(FitIntoBox(5, 10, 8, 10), QRect(2, 0, 5, 10));
    // Exact halves go to the even neighbour, negatives included. Anything past the half rounds
    // normally.
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    // Content without an area gives the empty rectangle, not a sliver in the middle of the box.
    for (const QSize content : {QSize(0, 0), QSize(0, 50), QSize(50, 0), QSize(-4, 10)})
        EXPECT_EQ(FitIntoBox(content.width(), content.height(), 100, 100), QRect(0, 0, 0, 0)) << content.width();
    // Aspect ratios are compared: 2:1 against 1:1 is wider, while equal ratios are not.
    EXPECT_TRUE(ContentIsWider(200, 100, 100, 100));
    EXPECT_FALSE(ContentIsWider(100, 100, 100, 100));
}

TEST(MediaUtils, MediaAndAddressTestsByExtension)
{
    EXPECT_TRUE(IsSWFFile(QStringLiteral("a/b.SWF")));
    // A bare 'swf' has no dot and so no extension, and it fails.
    EXPECT_FALSE(IsSWFFile(QStringLiteral("swf")));
    for (const char* name : {"v.flv", "v.MP4", "v.f4v", "v.mov"})
        EXPECT_TRUE(IsVideoFile(QString::fromLatin1(name))) << name;
    // m4v is not among the video extensions.
    EXPECT_FALSE(IsVideoFile(QStringLiteral("v.m4v")));
    for (const char* name : {"p.jpeg", "p.JPG", "p.png", "p.bmp", "p.gif"})
        EXPECT_TRUE(IsImageFile(QString::fromLatin1(name), true)) << name;
    // With true the test goes by extension only, and tif, swf, pdf and a name without an extension
    // are not on the image list.
    for (const char* name : {"p.tif", "p.swf", "p", "p.pdf"})
        EXPECT_FALSE(IsImageFile(QString::fromLatin1(name), true)) << name;
    EXPECT_TRUE(IsURL(QStringLiteral("http://x")));
    EXPECT_TRUE(IsURL(QStringLiteral("https://x")));
    // The scheme check is case-sensitive and accepts only http and https.
    EXPECT_FALSE(IsURL(QStringLiteral("HTTP://x")));
    EXPECT_FALSE(IsURL(QStringLiteral("ftp://x")));
}

TEST(MediaUtils, IsImageFileByContent)
{
    test::TempFolder folder;
    // With false, IsImageFile reads the file's first bytes. TIFF, PNG, JPEG, BMP and GIF
    // signatures count whatever the extension, while text, an empty file and a single byte do not.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool image;
    } cases[] = {
        {"tiff.tif", QByteArray("II*\0", 4), true},
        {"png.dat", QByteArray("\x89PNG\r\n", 6), true},
        {"jpeg.x", QByteArray("\xFF\xD8\xFF", 3), true},
        {"bmp.x", QByteArray("BM"), true},
        {"gif.x", QByteArray("GIF89a"), true},
        {"text.txt", QByteArray("hello"), false},
        {"empty.x", QByteArray(), false},
        {"one.x", QByteArray("B"), false},
        // The extension still rules out movies and documents.
        {"movie.swf", QByteArray("GIF89a"), false},
    };
    for (const Case& c : cases) {
        const QString file = folder.file(QString::fromLatin1(c.name));
        test::WriteFileBytes(file, c.bytes);
        EXPECT_EQ(IsImageFile(file, false), c.image) << c.name;
    }
    // A file that cannot be read raises CoreError rather than returning false.
    EXPECT_THROW(IsImageFile(folder.file(QStringLiteral("missing.img")), false), CoreError);
}

TEST(MediaUtils, DecimalSeparatorFollowsLocale)
{
    {
        // CommaLocale makes the comma the decimal separator for this block only.
        test::CommaLocale comma;
        EXPECT_EQ(DotToDecimalSeparator(QStringLiteral("1.5")), QStringLiteral("1,5"));
        EXPECT_EQ(DecimalSeparatorToDot(QStringLiteral("1,5")), QStringLiteral("1.5"));
        // NormalizeFloat removes the binary noise in 0.1 + 0.2, which is 0.30000000000000004 as a
        // double.
        EXPECT_DOUBLE_EQ(NormalizeFloat(0.1 + 0.2), 0.3);
        EXPECT_EQ(FloatToGeneralText(2.5e-7), QStringLiteral("2.5E-7")) << "the general form keeps its dot";
    }
    const QLocale saved;
    // The C locale already uses '.', so both conversions below leave the text unchanged.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DotToDecimalSeparator(QStringLiteral("1.5")), QStringLiteral("1.5"));
    EXPECT_EQ(DecimalSeparatorToDot(QStringLiteral("1,5")), QStringLiteral("1,5"));
    // Restores the default so later tests keep the locale they started with.
    QLocale::setDefault(saved);
    EXPECT_DOUBLE_EQ(RoundToDecimals(2, 1.23456), 1.23);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1, 2.26), 2.3);
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
}

TEST(MediaUtils, SplitByDelimiter)
{
    // Empty pieces before or between delimiters are dropped, but a trailing delimiter leaves one
    // empty last piece, so 'a..b.' gives a, b, ''. Empty text gives one empty piece, and an empty
    // delimiter leaves the text whole.
    struct Case {
        const char* text;
        const char* delimiter;
        QStringList pieces;
    } cases[] = {
        {"a..b.", ".", {"a", "b", ""}}, {"a.b", ".", {"a", "b"}}, {"..a", ".", {"a"}},
        {"abc", ".", {"abc"}},          {"", ".", {""}},          {"a<>b<><>c", "<>", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitByDelimiter(QString::fromLatin1(c.text), QString::fromLatin1(c.delimiter)), c.pieces) << c.text;
}

TEST(MediaUtils, TryParseInteger)
{
    // value holds what was parsed up to the first bad character, and the result says whether the
    // whole text was used, so '12ab' gives 12 and false. Leading spaces are allowed but trailing
    // ones are not. '$' and '0x' mark hexadecimal, and '$FFFFFFFF' wraps to -1. On overflow, value
    // keeps the digits read before it, 999999999 for '99999999999'.
    struct Case {
        const char* text;
        int value;
        bool whole;
    } cases[] = {
        {"12", 12, true},
        {"  -7", -7, true},
        {"+3", 3, true},
        {"$1F", 31, true},
        {"0x10", 16, true},
        {"12ab", 12, false},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {"1 ", 1, false},
        {"$FFFFFFFF", -1, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"99999999999", 999999999, false},
    };
    for (const Case& c : cases) {
        // Starts at 123 so each case proves that value is written, including the failing cases
        // that expect 0.
        int value = 123;
        EXPECT_EQ(TryParseInteger(QString::fromLatin1(c.text), value), c.whole) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(MediaUtils, NumericSortOrdersPageLists)
{
    QStringList pages = {QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("1")};
    // Numbers sort by value, so '10' comes after '2'.
    SortNumeric(pages);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    // Entries are compared by index: 1 against 10 gives a negative result.
    EXPECT_LT(SortCompareNumeric(pages, 0, 2), 0);
    QStringList words = {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")};
    // With text that is not numeric, a, c, b ends up as c, b, a.
    SortNumeric(words);
    EXPECT_EQ(words, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST(MediaUtils, CompareVersionPieceByPiece)
{
    // The result is 1 when a is newer, 2 when b is newer, and 0 when both are equal or either side
    // fails to parse. Pieces compare as numbers (9 < 10), a missing piece counts as 0, and leading
    // zeros do not matter. A piece too large for an integer makes that side newer rather than
    // invalid.
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.2.3", "1.2.4", 2},
        {"1.2.4", "1.2.3", 1},
        {"1.9.9", "1.10.0", 2},
        {"1.10.0", "1.9.9", 1},
        {"1.2.3", "1.2.3", 0},
        {"1.2", "1.2.0", 0},
        {"1.2", "1.2.1", 2},
        {"2", "1.99", 1},
        {"1.2.3", "1.x.4", 0},
        {"garbage", "1.0", 0},
        {"1.0", "", 0},
        {"01.2", "1.2", 0},
        {"1.2.3", "1.2.99999999999999999999", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result) << c.a << " vs " << c.b;
}

TEST(MediaUtils, FileVersionOfTheRunningProgramOnly)
{
    // Only the running test program yields version text here, while /bin/sh gives empty text. With
    // true the version has three parts, and with false it has four.
    const QString own = QCoreApplication::applicationFilePath();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(GetFileVersionText(own, true)).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(GetFileVersionText(own, false))
                    .hasMatch());
    EXPECT_TRUE(GetFileVersionText(QStringLiteral("/bin/sh"), true).isEmpty());
}

} // namespace
} // namespace pw
