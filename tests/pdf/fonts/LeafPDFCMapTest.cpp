#include "pdf/fonts/LeafPDFCMap.h"

#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pw::pdf;

namespace {

std::vector<uint32_t> Split(std::string_view cmap, std::string_view bytes, int expectedResult = 1)
{
    std::vector<uint32_t> codes{0xDEAD};
    EXPECT_EQ(CMapSplitCodes(cmap, "Adobe-Japan1-6", bytes, codes), expectedResult);
    return codes;
}

TEST(PredefinedCMaps, SplitCodes)
{
    using Codes = std::vector<uint32_t>;
    EXPECT_EQ(Split("Identity-H", std::string("\x30\x42\x00\x41\x7F", 5)), (Codes{0x3042, 0x0041}));
    EXPECT_EQ(Split("Identity-V", "\x30"), Codes{});
    EXPECT_EQ(Split("90ms-RKSJ-H", "\x82\xA0\x41"), (Codes{0x82A0, 0x41}));
    // 80 80 is no code: both bytes go, and the next byte is tried alone again.
    EXPECT_EQ(Split("90ms-RKSJ-H", "\x80\x80\x41\xB1"), (Codes{0x41, 0xB1}));
    EXPECT_EQ(Split("90msp-RKSJ-H", "\x41\x81"), (Codes{0x41}));
    EXPECT_EQ(Split("UniJIS-UCS2-H", "\x41\x42", 0), Codes{});
    EXPECT_EQ(Split("", "", 0), Codes{});
}

TEST(PredefinedCMaps, CodeToUnicode)
{
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Japan1-6", 1), u" ");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Japan1-6", 0), u"\uFFFD");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Japan1-6", 34), u"A");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Mystery-0", 1), u"");
    EXPECT_EQ(CMapCodeToUnicode("Identity-V", "Adobe-Identity-0", 0x1234), u"\u1234");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Japan1-6", 60000), u"");
    // Shift-JIS 82 A0 is hiragana a; code 41 is "A" in both maps.
    EXPECT_EQ(CMapCodeToUnicode("90ms-RKSJ-H", "Adobe-Japan1-2", 0x82A0), u"\u3042");
    EXPECT_EQ(CMapCodeToUnicode("90msp-RKSJ-H", "Adobe-Japan1-2", 0x41), u"A");
    EXPECT_EQ(CMapCodeToUnicode("90ms-RKSJ-H", "Adobe-Japan1-2", 0x41), u"A");
    EXPECT_EQ(CMapCodeToUnicode("H", "Adobe-Japan1-2", 0x41), u"");
    // The Chinese and Korean collections through their own maps.
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-GB1-5", 0x11CF), u"\u4E2D");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-GB1-5", 34), u"A");
    EXPECT_EQ(CMapCodeToUnicode("Identity-V", "Adobe-CNS1-7", 0x0295), u"\u4E2D");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-Korea1-2", 0x0CE0), u"\uD55C");
    EXPECT_EQ(CMapCodeToUnicode("Identity-H", "Adobe-GB1-5", 60000), u"");
}

TEST(PredefinedCMaps, ShapesOfTheMaps)
{
    const TLeafPDFCMap* ms = LoadPredefinedCMap(CMAP_90MS_RKSJ_H);
    const TLeafPDFCMap* msp = LoadPredefinedCMap(CMAP_90MSP_RKSJ_H);
    ASSERT_TRUE(ms && msp);
    ASSERT_EQ(msp->Sections().size(), 2u);
    EXPECT_EQ(msp->Sections()[0].KeyWidth, 1u);
    EXPECT_EQ(msp->Sections()[0].Keys.size(), 159u);
    EXPECT_EQ(msp->Sections()[1].Keys.size(), 7724u);
    EXPECT_EQ(msp->Sections()[1].Keys.front(), 0x8140u);
    EXPECT_EQ(msp->Sections()[1].Keys.back(), 0xFC4Bu);
    EXPECT_EQ(ms->GetCode(0, 0x20), 231);
    EXPECT_EQ(msp->GetCode(0, 0x20), 1);
    EXPECT_EQ(ms->GetCode(0, 0x8080), 0);
    EXPECT_FALSE(LoadPredefinedCMap(11100));
    EXPECT_FALSE(LoadPredefinedCMap(11107));

    const TLeafPDFCMap* japan1 = LoadPredefinedCMap(CMAP_ADOBE_JAPAN1_UNICODE);
    ASSERT_TRUE(japan1);
    EXPECT_EQ(japan1->Sections().front().ValueSize, 2u);
    EXPECT_GT(japan1->Sections().front().Keys.size(), 14000u);
    // A CID with a text of two units.
    bool longText = false;
    for (const auto& section : japan1->Sections())
        longText = longText || section.ValueSize > 2;
    EXPECT_TRUE(longText);
}

TEST(PredefinedCMaps, BuiltOnceForAllThreads)
{
    std::vector<const TLeafPDFCMap*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = LoadPredefinedCMap(CMAP_ADOBE_JAPAN1_UNICODE); });
    for (std::thread& thread : threads)
        thread.join();
    for (const TLeafPDFCMap* map : seen)
        EXPECT_EQ(map, seen.front());
}

std::string U32(uint32_t value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

TEST(PackedCMap, ReadsSectionsAndChecksEveryCount)
{
    // Two sections: 1-byte keys 0x20, 0x21 (deltas 0x20, 1) with 2-byte
    // values, and 2-byte keys with 4-byte texts.
    std::string data = U32(2);
    data += U32(1) + U32(2) + U32(2) + "\x20\x01" + std::string("\x00\x05\x00\x06", 4);
    data += U32(2) + U32(4) + U32(1) + std::string("\x40\x81", 2) + std::string("\x30\x42\x30\x44", 4);
    // The fuzz target reads every input as a packed map too.
    pw::test::WriteFuzzSeed("pdf/fonts", "fuzz_pdf_cmap", "packed.bin", data);
    TLeafPDFCMap map;
    map.LoadFromStream(data);
    ASSERT_EQ(map.Sections().size(), 2u);
    EXPECT_TRUE(map.HasKey(1, 0x21));
    EXPECT_FALSE(map.HasKey(2, 0x21));
    EXPECT_EQ(map.GetCode(1, 0x21), 6);
    EXPECT_EQ(map.GetCode(0, 0x20), 5);
    EXPECT_EQ(map.GetText(2, 0x8140), u"\u3042\u3044");
    EXPECT_EQ(map.GetCode(2, 0x8140), 0); // not a 16-bit value

    // ValueSize 65 reads no keys: the next header follows at once.
    std::string oversized = U32(2) + U32(2) + U32(65) + U32(3) + U32(1) + U32(1) + U32(1) + "\x07" + "\x09";
    map.LoadFromStream(oversized);
    ASSERT_EQ(map.Sections().size(), 2u);
    EXPECT_TRUE(map.Sections()[0].Keys.empty());
    EXPECT_EQ(map.GetCode(1, 7), 9);

    // Cut inside the values: the entries with whole values stay.
    const std::string whole =
        U32(1) + U32(1) + U32(2) + U32(3) + "\x01\x01\x01" + std::string("\x00\x0A\x00\x0B\x00", 5);
    map.LoadFromStream(whole);
    ASSERT_EQ(map.Sections().size(), 1u);
    EXPECT_EQ(map.Sections()[0].Keys, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(map.GetCode(1, 2), 0x0B);
    EXPECT_FALSE(map.HasKey(1, 3));

    // A count far beyond the data, or a header cut short, reads nothing past it.
    map.LoadFromStream(U32(0xFFFFFFFF) + U32(2) + U32(2) + U32(65535) + "\x01\x00");
    ASSERT_EQ(map.Sections().size(), 1u);
    EXPECT_TRUE(map.Sections()[0].Keys.empty());
    map.LoadFromStream(U32(5) + U32(1));
    EXPECT_TRUE(map.Sections().empty());
    map.LoadFromStream("");
    EXPECT_TRUE(map.Sections().empty());
}

TEST(PackedCMap, UnsortedKeysStillFound)
{
    // 4-byte keys whose deltas wrap around: 0xFFFFFFF0, then 0x10, then 0x10 again.
    std::string data = U32(1) + U32(4) + U32(1) + U32(3) + U32(0xFFFFFFF0) + U32(0x20) + U32(0) + "\x01\x02\x03";
    TLeafPDFCMap map;
    map.LoadFromStream(data);
    EXPECT_EQ(map.GetCode(4, 0xFFFFFFF0), 1);
    EXPECT_EQ(map.GetCode(4, 0x10), 2); // the first of the equal keys
    EXPECT_EQ(map.GetText(4, 0x10), u"\u0002");
}

} // namespace
