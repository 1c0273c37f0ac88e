/*
 * Checks the conversions used when reading and writing PDF strings: UTF-8 and UTF-16 with
 * replacement of bad input, the mode arguments of the transcoders, and PDFDocEncoding versus
 * UTF-16BE text strings. It also covers a length-marker prefix, number parsing and formatting,
 * saturating casts, date strings with UTC offsets, page-range parsing and document identifiers.
 * Bytes builds raw byte strings from integers. The number formatting tests run while a CommaLocale
 * object is alive and still expect dots. The date test changes TZ and restores it before it
 * returns.
 */
#include "pdf/document/LeafPDFUnicode.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace pw::pdf;

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

using CommaLocale = pw::test::NumericCommaLocale;

} // namespace

TEST(LeafPDFUnicode, UTF8DecoderReplacesEveryMalformedSequence)
{
    const struct {
        std::string Input;
        std::u16string Expected;
    } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), u"A"},                  // leading mark dropped
        {Bytes({0xC3, 0x41}), u"\uFFFD"},                         // bad continuation eats the A
        {Bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD"},             // encoded surrogate
        {Bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {Bytes({0xEF, 0xBF, 0xBE}), u"\uFFFD"},                   // U+FFFE
        {Bytes({0xEF, 0xB7, 0x90}), u"\uFFFD"},                   // U+FDD0, a non-character
        {Bytes({0xC0, 0xAF}), u"\uFFFD\uFFFD"},                   // overlong form
        {Bytes({0x61, 0xE2, 0x82}), u"a\uFFFD\uFFFD"},            // cut short at the end
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},         // astral character
        {Bytes({0x43, 0x61, 0x66, 0xC3, 0xA9}), u"Caf\u00E9"},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8ToWide(c.Input), c.Expected) << testing::PrintToString(c.Input);
}

TEST(LeafPDFUnicode, UTF16ToUTF8ReplacesLoneSurrogates)
{
    EXPECT_EQ(WideToUTF8(u"\U0001F600"), Bytes({0xF0, 0x9F, 0x98, 0x80}));
    // A lone high surrogate swallows the unit after it: D800 followed by A gives one replacement
    // and no A.
    EXPECT_EQ(WideToUTF8(std::u16string{0xD800, u'A'}), Bytes({0xEF, 0xBF, 0xBD}));
    // A lone low surrogate, or a high one at the very end, also becomes one U+FFFD.
    EXPECT_EQ(WideToUTF8(std::u16string{u'x', 0xDC00}), Bytes({'x', 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(WideToUTF8(std::u16string{u'x', 0xD800}), Bytes({'x', 0xEF, 0xBF, 0xBD}));
}

TEST(LeafPDFUnicode, ErrorAndByteOrderMarkModes)
{
    const std::string bad = Bytes({'a', 0xFF, 'b'});
    std::u16string out;
    // Each call replaces the output and does not append to it. With a last argument of 0, a bad
    // byte fails the call and leaves out empty; a fifth argument of 2 writes a leading FEFF even
    // then.
    EXPECT_FALSE(UTF8ToUTF16(bad, out, 0, 1, 0, 0));
    EXPECT_EQ(out, u"");
    EXPECT_FALSE(UTF8ToUTF16(bad, out, 0, 1, 2, 0));
    EXPECT_EQ(out, u"\uFEFF");
    // A last argument of 1 stops at the bad byte and keeps a; 2 skips the byte and succeeds with
    // ab; 3 puts U+FFFD in its place.
    EXPECT_FALSE(UTF8ToUTF16(bad, out, 0, 1, 0, 1));
    EXPECT_EQ(out, u"a");
    EXPECT_TRUE(UTF8ToUTF16(bad, out, 0, 1, 0, 2));
    EXPECT_EQ(out, u"ab");
    EXPECT_TRUE(UTF8ToUTF16(bad, out, 0, 1, 0, 3));
    EXPECT_EQ(out, u"a\uFFFDb");

    // Exactly one mark whatever the source starts with; mode 0 keeps the source's own.
    EXPECT_TRUE(UTF16ToUTF16(u"\uFEFFx", out, 1, 1, 2, 3));
    EXPECT_EQ(out, u"\uFEFFx");
    EXPECT_TRUE(UTF16ToUTF16(u"\uFEFFx", out, 1, 1, 0, 3));
    EXPECT_EQ(out, u"\uFEFFx");
    EXPECT_TRUE(UTF16ToUTF16(u"x\uFEFF", out, 1, 1, 1, 3));
    EXPECT_EQ(out, u"x\uFEFF");

    // Swapped forms and UCS-2, which has no room for astral characters.
    EXPECT_TRUE(UTF16ToUTF16(u"A", out, 1, 2, 0, 3));
    EXPECT_EQ(out, std::u16string{0x4100});
    EXPECT_TRUE(UTF16ToUTF16(u"\U0001F600", out, 1, 3, 0, 3));
    EXPECT_EQ(out, u"\uFFFD");

    // Forms that do not fit the transcoder convert nothing.
    std::string utf8 = "keep";
    // The failed call clears the output, so keep is gone; in the UTF-8 to UTF-16 case, the mark
    // requested by mode 2 is still written.
    EXPECT_FALSE(UTF16ToUTF8(u"x", utf8, 1, 1, 0, 3));
    EXPECT_EQ(utf8, "");
    EXPECT_FALSE(UTF8ToUTF16("x", out, 1, 1, 2, 3));
    EXPECT_EQ(out, u"\uFEFF");
}

TEST(LeafPDFUnicode, PDFTextStrings)
{
    // Text that PDFDocEncoding can hold is written one byte per character. One character outside
    // it, U+0416 here, switches the whole string to UTF-16BE behind FE FF.
    EXPECT_EQ(WideToPDFText(u"Caf\u00E9"), Bytes({'C', 'a', 'f', 0xE9}));
    EXPECT_EQ(WideToPDFText(u"\u2022\u20AC"), Bytes({0x80, 0xA0}));
    EXPECT_EQ(WideToPDFText(u"a\u0416"), Bytes({0xFE, 0xFF, 0x00, 'a', 0x04, 0x16}));
    // A FEFF already leading the text becomes the marker and is not doubled; true forces UTF-16BE
    // even for plain ASCII; empty text stays empty.
    EXPECT_EQ(WideToPDFText(u"\uFEFF\u0416"), Bytes({0xFE, 0xFF, 0x04, 0x16}));
    EXPECT_EQ(WideToPDFText(u"A", true), Bytes({0xFE, 0xFF, 0x00, 'A'}));
    EXPECT_EQ(WideToPDFText(u""), "");

    EXPECT_EQ(PDFTextToWide(Bytes({0xFE, 0xFF, 0x00, 0x41})), u"A");
    // A lone byte after the marker still yields one unit, here NUL, and a lone FE without FF is
    // read as a PDFDocEncoding byte.
    EXPECT_EQ(PDFTextToWide(Bytes({0xFE, 0xFF, 0x00})), std::u16string(1, u'\0'));
    EXPECT_EQ(PDFTextToWide(Bytes({0xFE})), std::u16string(1, PDFDocEncodingValue(0xFE)));
    // 9F has no mapping here and becomes U+FFFD.
    EXPECT_EQ(PDFTextToWide(Bytes({0x18, 0x93, 0x9F, 0xA0})), u"\u02D8\uFB01\uFFFD\u20AC");
    // The CJK characters force the UTF-16BE form, so this round trip goes through it.
    EXPECT_EQ(PDFTextToWide(WideToPDFText(u"Stra\u00DFe \u2014 \u65E5\u672C")), u"Stra\u00DFe \u2014 \u65E5\u672C");

    // The FE FF marker selects UTF-16BE; without it the bytes are read as UTF-8.
    EXPECT_EQ(UTF16BEOrUTF8ToWide(Bytes({0xFE, 0xFF, 0x00, 0xE9})), u"\u00E9");
    EXPECT_EQ(UTF16BEOrUTF8ToWide(Bytes({0xC3, 0xA9})), u"\u00E9");

    // PDFDocCodeOf returns -1 for characters without a code: 0x17 maps to itself but 0x16 has no
    // code, and U+2212 maps to 0x8A.
    EXPECT_EQ(PDFDocCodeOf(0x0017), 0x17);
    EXPECT_EQ(PDFDocCodeOf(0x0016), -1);
    EXPECT_EQ(PDFDocCodeOf(0x2212), 0x8A);
    EXPECT_EQ(PDFDocCodeOf(0x0416), -1);
}

TEST(LeafPDFUnicode, LengthMarker)
{
    // The low byte of the first unit sets how many characters to keep after the two marker units:
    // 03 keeps abc of abcd, 09 is clipped to the two characters present, and WideToUTF8 strips the
    // marker too, with 01 keeping a.
    EXPECT_EQ(StripLengthMarker(std::u16string{0xE703, 0xF800, 'a', 'b', 'c', 'd'}), u"abc");
    EXPECT_EQ(StripLengthMarker(std::u16string{0xE709, 0xF800, 'a', 'b'}), u"ab");
    EXPECT_EQ(StripLengthMarker(u"plain"), u"plain");
    EXPECT_EQ(WideToUTF8(std::u16string{0xE701, 0xF800, 'a', 'b'}), "a");
}

TEST(LeafPDFUnicode, NumberText)
{
    // IsPDFNumber accepts empty text, surrounding spaces, a leading minus and a dot at either end
    // of the digits; it refuses exponents, a plus sign, an inner minus and a second dot.
    for (const char* yes : {"", "12", "-1.5", " 3 ", "-.5", "3."})
        EXPECT_TRUE(IsPDFNumber(yes)) << yes;
    for (const char* no : {"1-2", "1.2.3", "1e5", "+1", "abc"})
        EXPECT_FALSE(IsPDFNumber(no)) << no;

    const struct {
        const char* Text;
        double Expected;
    } reads[] = {{"1.5", 1.5},
                 {"-.25", -0.25},
                 {"abc", 0},
                 {"0.1234567891", 0.123456789},
                 {"3.", 3},
                 {"-0.5", -0.5},
                 {" 42 ", 42},
                 {"-", 0},
                 {"123456789", 123456789},
                 {"", 0},
                 {"99999999999999999999", 0}};
    // PDFTextToReal keeps nine fraction digits and gives 0 both for text it cannot read and for
    // the 20-digit integer.
    for (const auto& r : reads)
        EXPECT_DOUBLE_EQ(PDFTextToReal(r.Text), r.Expected) << r.Text;
}

TEST(LeafPDFUnicode, NumbersAreWrittenWithoutExponentInEveryLocale)
{
    CommaLocale comma;
    const struct {
        int Decimals;
        double Value;
        const char* Expected;
    } cases[] = {
        {4, 1.0, "1"},
        {3, 2.0004, "2"},
        {2, -3.5, "-3.5"},
        {4, 0.5, "0.5"},
        {4, 1.00004, "1"},
        {4, -0.5, "-0.5"},
        {4, 123456789, "123456789"},
        {4, 1e20, "100000000000000000000"},
        {4, 0.00001, "0"},
        {4, -0.00001, "0"},
        {4, 9.99996, "10"},
        {4, 1.23456, "1.2346"},
        {0, 2.5, "3"},
        {4, 1e-300, "0"},
        {4, std::numeric_limits<double>::quiet_NaN(), "0"},
        {4, std::numeric_limits<double>::infinity(), "0"},
    };
    // FormatPDFNumber rounds to the given decimals, drops trailing zeros and a bare dot, never
    // uses an exponent and writes anything that rounds to zero as 0 without a sign; 2.5 at 0
    // decimals becomes 3, and NaN and infinity become 0.
    for (const auto& c : cases)
        EXPECT_EQ(FormatPDFNumber(c.Decimals, c.Value), c.Expected) << c.Value;
    EXPECT_DOUBLE_EQ(PDFTextToReal("1.5"), 1.5);

    // PadNumber zero-fills to the width, writes a negative number as zeros and never cuts a wider
    // number.
    EXPECT_EQ(PadNumber(42, 10), "0000000042");
    EXPECT_EQ(PadNumber(-1, 5), "00000");
    EXPECT_EQ(PadNumber(123456, 3), "123456");
}

TEST(LeafPDFUnicode, ExactNumbersReadBackAsTheyWere)
{
    CommaLocale comma;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {PDFTextToReal("0.01004"), "0.01004"},
        {PDFTextToReal("0.00012"), "0.00012"},
        {PDFTextToReal("1.00004"), "1.00004"},
        {PDFTextToReal("-612.000000001"), "-612.000000001"},
        {612, "612"},
        {-0.5, "-0.5"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        // Computed values that no text of nine fraction digits gives.
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-12, "0.000000000001"},
        {nan, "0"},
    };
    // With ExactDecimals each value is written as text that reads back to the same double, so
    // 0.1+0.2 needs 17 significant digits while values read from short text come back as that
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(FormatPDFNumber(ExactDecimals, c.Value), c.Expected) << c.Expected;

    // Every text of up to nine fraction digits comes back as it stood,
    // also where the whole part takes the last bits of the fraction; where
    // a double cannot tell two such texts apart, a shorter one reads the same.
    for (int i = 0; i < 20000; ++i) {
        // The whole part cycles through three size limits (100, 1000000 and 100000000000), so
        // large whole parts take up the bits the fraction would use; i = 1 gives 7919 % 1000000 =
        // 7919.
        const int64_t whole = (int64_t(i) * 7919) % (i % 3 == 0 ? 100 : i % 3 == 1 ? 1000000 : 100000000000);
        // i = 1 gives 2 digits, scale 100 and fraction (104729 + 13) % 100 = 42, so the text is
        // -7919.42, negative because i is odd.
        const int digits = 1 + i % 9;
        int64_t scale = 1;
        for (int d = 0; d < digits; ++d)
            scale *= 10;
        std::string fraction = std::to_string((int64_t(i) * 104729 + 13) % scale);
        // Leading zeros are restored, so 7 with three digits becomes 007; trailing zeros are then
        // dropped because the writer never emits them.
        fraction.insert(0, std::size_t(digits) - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        const std::string text = (i % 2 ? "-" : "") + std::to_string(whole) + (fraction.empty() ? "" : "." + fraction);
        const double value = PDFTextToReal(text);
        const std::string written = FormatPDFNumber(ExactDecimals, value);
        ASSERT_EQ(PDFTextToReal(written), value) << text << " written " << written;
        // Exact text is demanded only for whole parts below a million, and zero is excluded
        // because a text like -0 is written as 0; larger values need only read back equal and be
        // no longer than the source text.
        if (whole < 1000000 && value != 0)
            ASSERT_EQ(written, text);
        else
            ASSERT_LE(written.size(), text.size()) << text;
    }
    // The longer form reads back exactly in a correctly rounding reader.
    const std::string third = FormatPDFNumber(ExactDecimals, 1.0 / 3);
    double back = 0;
    std::from_chars(third.data(), third.data() + third.size(), back);
    EXPECT_EQ(back, 1.0 / 3);
}

TEST(LeafPDFUnicode, IntegerConversionSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN becomes 0, values past either end clamp to the type's limit, and the rest truncate
    // toward zero: -7.9 gives -7 and 4294967296.5 gives 4294967296.
    EXPECT_EQ(SaturatedToInt32(nan), 0);
    EXPECT_EQ(SaturatedToInt32(1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(SaturatedToInt32(-inf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(SaturatedToInt32(-7.9), -7);
    EXPECT_EQ(SaturatedToInt64(nan), 0);
    EXPECT_EQ(SaturatedToInt64(inf), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(SaturatedToInt64(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(SaturatedToInt64(4294967296.5), 4294967296LL);
}

TEST(LeafPDFUnicode, DatesCarryTheOffsetFromUTC)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 3;
    // The second argument is the offset in minutes: 0 writes Z, 60 writes +01'00', -300 writes
    // -05'00' and 330 writes +05'30'; tm_mon 2 is written as month 03.
    EXPECT_EQ(PDFDateText(t, 0), "D:20240309070503Z");
    EXPECT_EQ(PDFDateText(t, 60), "D:20240309070503+01'00'");
    EXPECT_EQ(PDFDateText(t, -300), "D:20240309070503-05'00'");
    EXPECT_EQ(PDFDateText(t, 330), "D:20240309070503+05'30'");

    // The TZ value is copied because the pointer returned by getenv may be invalidated by a later
    // setenv.
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    const struct {
        const char* Zone;
        const char* Ending;
    } zones[] = {{"UTC0", "Z"}, {"<+01>-1", "+01'00'"}, {"<-05>5", "-05'00'"}};
    for (const auto& z : zones) {
        setenv("TZ", z.Zone, 1);
        tzset();
        const std::string now = PDFDateNow();
        EXPECT_EQ(now.substr(0, 2), "D:");
        // D: plus the 14 date digits makes 16 characters before the zone ending.
        EXPECT_EQ(now.size(), 16 + std::string(z.Ending).size()) << now;
        EXPECT_TRUE(now.ends_with(z.Ending)) << now;
    }
    // Restores the earlier TZ, or removes it if there was none, and reruns tzset so that later
    // tests see the original zone.
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(LeafPDFUnicode, PageRanges)
{
    const struct {
        const char* Text;
        int32_t MaxPage;
        bool Sort;
        TLeafPDFPageList Expected;
    } cases[] = {
        {"1-3,7", 10, true, {1, 2, 3, 7}},
        {"5-3", 10, false, {5, 4, 3}},
        {"5-3", 10, true, {3, 4, 5}},
        {"2,2", 10, true, {2}},
        {"3-6", 4, true, {3, 4}},
        {"1-", 10, true, {}},
        {"-3", 10, true, {}},
        {"a,b", 10, true, {}},
        {"3,1,2", 10, true, {1, 2, 3}},
        {"3,1,2", 10, false, {3, 1, 2}},
        {" 1 - 2 ", 10, true, {1, 2}},
        {"0,11,99999999999", 10, true, {}},
    };
    // Each list starts out holding 42, which shows that the call replaces the contents. With the
    // four switches off, repeated pages and pages outside 1 to MaxPage are dropped and a range is
    // clipped to MaxPage. An open-ended range or a non-number gives nothing, and unsorted output
    // keeps the written order, so 5-3 counts down.
    for (const auto& c : cases) {
        TLeafPDFPageList list{42};
        ParsePageRange(c.Text, 1, c.MaxPage, false, false, false, false, c.Sort, list);
        EXPECT_EQ(list, c.Expected) << c.Text;
    }
}

TEST(LeafPDFUnicode, PageRangeFailuresEmptyTheList)
{
    TLeafPDFPageList list;
    // With the fifth argument true, text that is not a page number fails the call; with the fourth
    // true, a page past 10 fails it; with the sixth true, a repeated page fails it. Each failure
    // leaves the list empty, and the seventh argument true keeps repeats, giving 1, 2, 2, 3.
    EXPECT_FALSE(ParsePageRange("1-3,x", 1, 10, false, true, false, false, true, list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ParsePageRange("1-12", 1, 10, true, false, false, false, true, list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ParsePageRange("1-3,2", 1, 10, false, false, true, false, true, list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(ParsePageRange("1-3,2", 1, 10, false, false, false, true, true, list));
    EXPECT_EQ(list, (TLeafPDFPageList{1, 2, 2, 3}));
}

TEST(LeafPDFUnicode, HugePageRangeWalksOnlyTheDocument)
{
    TLeafPDFPageList list;
    // A range up to 2000000000 yields only pages 1 to 3 in either direction, and the second range
    // adds no repeats to 3, 2, 1; with the fourth argument true, the same range fails and empties
    // the list.
    EXPECT_TRUE(ParsePageRange("1-2000000000", 1, 3, false, false, false, false, true, list));
    EXPECT_EQ(list, (TLeafPDFPageList{1, 2, 3}));
    EXPECT_TRUE(ParsePageRange("2000000000-1,1-2000000000", 1, 3, false, false, false, false, false, list));
    EXPECT_EQ(list, (TLeafPDFPageList{3, 2, 1}));
    EXPECT_FALSE(ParsePageRange("1-2000000000", 1, 3, true, false, false, false, true, list));
    EXPECT_TRUE(list.empty());
}

TEST(LeafPDFUnicode, DocumentIdentifiers)
{
    // Two calls give different identifiers of 8 lowercase hex characters.
    const std::string a = NewDocumentID();
    const std::string b = NewDocumentID();
    EXPECT_EQ(a.size(), 8u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}
