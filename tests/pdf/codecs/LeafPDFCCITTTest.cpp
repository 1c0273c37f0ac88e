/*
 * Checks the CCITT fax decoder against the tiffcp tool. MakePicture draws a seeded picture,
 * EncodeWithTiffcp compresses it with a fax codec, and Decode runs TLPLCCITTDecoder over the
 * strip. FirstDifferentRow then finds where result and picture first part. Those tests skip when
 * tiffcp is missing. The other tests feed hand-built bit strings, exercise DecodeCCITTFax's
 * parameters and errors, and push random bytes through it.
 */
#include "pdf/codecs/LeafPDFCCITT.h"

#include "pdf/codecs/CodecTestTiff.h"
#include "pdf/codecs/CodecTestTools.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace pw::pdf;
using pw::test::FindTool;
using pw::test::RunTool;
using pw::test::TPicture;

namespace {

// Rows that exercise every kind of code: long runs (extended make-up codes
// on wide pictures), single pixels, whole rows of one colour, and rows that
// differ from the one above by small shifts (the vertical modes).
TPicture MakePicture(int32_t width, int32_t height, unsigned seed)
{
    TPicture p{width, height, {}};
    p.Bits.assign(p.Stride() * static_cast<size_t>(height), 0);
    std::mt19937 rng(seed);
    std::vector<int32_t> edges;
    for (int32_t y = 0; y < height; ++y) {
        // Rows come in groups of six: kinds 1 and 2 shift the row above's edges by -3 to +3 so
        // vertical modes apply, and the other kinds draw fresh edges.
        const int kind = y % 6;
        if (kind == 1 || kind == 2) {
            for (int32_t& e : edges)
                e = std::clamp<int32_t>(e + static_cast<int32_t>(rng() % 7) - 3, 0, width);
            std::sort(edges.begin(), edges.end());
        } else {
            edges.clear();
            // Kind 4 puts an edge at 0, so the row starts black; the others start 0 to 2 pixels
            // in.
            int32_t x = kind == 4 ? 0 : static_cast<int32_t>(rng() % 3);
            while (x < width) {
                edges.push_back(x);
                const uint32_t r = rng() % 10;
                // Half the gaps are 1 to 70 pixels, 30% are 60 to 459, and 20% are 1700 to 2699,
                // long enough for extended make-up codes at width 3001.
                x += r < 5   ? 1 + static_cast<int32_t>(rng() % 70)
                     : r < 8 ? 60 + static_cast<int32_t>(rng() % 400)
                             : 1700 + static_cast<int32_t>(rng() % 1000);
            }
        }
        if (y == 3)
            edges = {0, width}; // all black
        if (y == 5)
            edges.clear(); // all white
        // An edge at every column gives pairs (0,1), (2,3), ..., so each even column is black:
        // alternating single pixels.
        if (y == 7) {
            edges.clear();
            for (int32_t x = 0; x < width; ++x)
                edges.push_back(x);
        }
        // Each edge pair bounds a black span; an odd last edge runs black to the row end.
        for (size_t i = 0; i + 1 < edges.size(); i += 2)
            for (int32_t x = edges[i]; x < std::min(edges[i + 1], width); ++x)
                p.Set(x, y);
        if (edges.size() % 2 == 1)
            for (int32_t x = edges.back(); x < width; ++x)
                p.Set(x, y);
    }
    return p;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, int32_t k, const TPicture& p, int32_t* rows = nullptr,
                            bool byteAlign = false, std::string* error = nullptr)
{
    TLPLCCITTDecoder decoder(p.Width, false, byteAlign, 1, p.Height);
    std::vector<uint8_t> out(p.Bits.size(), 0);
    // Negative k selects Group 4, 0 one-dimensional Group 3 and positive two-dimensional Group 3,
    // as the filter's K does.
    const int32_t n = k < 0    ? decoder.DecodeGroup4(out, data)
                      : k == 0 ? decoder.DecodeGroup3OneD(out, data)
                               : decoder.DecodeGroup3TwoD(out, data);
    if (rows)
        *rows = n;
    if (error)
        *error = decoder.LastError();
    return out;
}

int32_t FirstDifferentRow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t stride)
{
    // Worked: with stride 5, a first differing byte at 12 gives row 2.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return static_cast<int32_t>(i / stride);
    // Equal prefixes but unequal lengths give the row where the shorter ends; -1 means identical.
    return a.size() == b.size() ? -1 : static_cast<int32_t>(std::min(a.size(), b.size()) / stride);
}

class CCITTTiffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (FindTool("tiffcp").isEmpty())
            GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    }
};

} // namespace

TEST_F(CCITTTiffTest, StripsFromTiffcpDecodeToThePicture)
{
    struct TCase {
        const char* Codec;
        int32_t K;
        bool ByteAlign;
    };
    // "fill" pads each EOL to end on a byte, which /EncodedByteAlign true describes.
    const TCase cases[] = {{"g3", 0, false},         {"g3:fill", 0, false},   {"g3:fill", 0, true}, {"g3:2d", 1, false},
                           {"g3:2d:fill", 1, false}, {"g3:2d:fill", 1, true}, {"g4", -1, false}};
    // Wide enough for the extended make-up codes; narrow and not a whole number of bytes.
    for (const int32_t width : {3001, 37}) {
        // Seeding with the width gives each width its own repeatable picture.
        const TPicture p = MakePicture(width, 30, static_cast<unsigned>(width));
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Codec) + (c.ByteAlign ? " aligned" : "") + " width " + std::to_string(width));
            const std::vector<uint8_t> strip = EncodeWithTiffcp(p, c.Codec);
            ASSERT_FALSE(strip.empty());
            int32_t rows = 0;
            std::string error;
            const std::vector<uint8_t> out = Decode(strip, c.K, p, &rows, c.ByteAlign, &error);
            // The whole picture must match, and the decoder must report every row.
            EXPECT_EQ(FirstDifferentRow(out, p.Bits, p.Stride()), -1);
            EXPECT_EQ(rows, p.Height) << error;
        }
    }
}

TEST_F(CCITTTiffTest, TruncatedStripGivesTheRowsDecodedSoFar)
{
    const TPicture p = MakePicture(300, 40, 7);
    for (const auto& [codec, k] : {std::pair{"g3", 0}, std::pair{"g3:2d", 1}, std::pair{"g4", -1}}) {
        SCOPED_TRACE(codec);
        std::vector<uint8_t> strip = EncodeWithTiffcp(p, codec);
        // Halving cuts the strip part-way through the picture.
        strip.resize(strip.size() / 2);
        int32_t rows = 0;
        const std::vector<uint8_t> out = Decode(strip, k, p, &rows);
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, p.Height);
        const size_t cut = static_cast<size_t>(rows) * p.Stride();
        // Rows before the cut match the picture exactly, and the rest of out stays zero.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(cut), p.Bits.begin()));
        EXPECT_TRUE(
            std::all_of(out.begin() + static_cast<ptrdiff_t>(cut), out.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(CCITTTiffTest, DamagedTwoDimensionalRowEndsTheImageOrIsSkipped)
{
    // 25 rows: the last is one-dimensional whether tiffcp starts one every 2 or 4 rows.
    const TPicture p = MakePicture(300, 25, 11);
    const std::vector<uint8_t> strip = EncodeWithTiffcp(p, "g3:2d");
    const size_t at = strip.size() / 2;
    auto damaged = [&](uint8_t fill) {
        std::vector<uint8_t> d = strip;
        // Six bytes in the middle of the strip are overwritten with the given fill.
        std::fill(d.begin() + static_cast<ptrdiff_t>(at), d.begin() + static_cast<ptrdiff_t>(at + 6), fill);
        return d;
    };
    int32_t rows = 0;
    std::string error;
    const std::vector<uint8_t> out = Decode(damaged(0x00), 1, p, &rows, false, &error);
    EXPECT_LT(rows, p.Height);
    EXPECT_FALSE(error.empty());
    // Everything decoded before the failure is right: the first wrong row is the first one not
    // reported.
    EXPECT_EQ(FirstDifferentRow(out, p.Bits, p.Stride()), rows);

    // Allowing damaged rows resumes at the next EOL (0x01 bytes hold no false
    // EOL) and the picture is whole again from the next one-dimensional row.
    TLPLCCITTDecoder decoder(p.Width, false, false, 1, p.Height);
    // Up to five damaged rows are accepted before decoding stops with an error.
    decoder.SetDamagedRowsBeforeError(5);
    std::vector<uint8_t> tolerant(p.Bits.size(), 0);
    EXPECT_EQ(decoder.DecodeGroup3TwoD(tolerant, damaged(0x01)), p.Height);
    // Greater than 0 requires a difference somewhere after row 0, since -1 would fail.
    EXPECT_GT(FirstDifferentRow(tolerant, p.Bits, p.Stride()), 0);
    const auto stride = static_cast<ptrdiff_t>(p.Stride());
    // The last row, one-dimensional, comes out whole.
    EXPECT_TRUE(std::equal(tolerant.end() - stride, tolerant.end(), p.Bits.end() - stride));
}

// Width 16, every row white 4, black 8, white 4.
TEST(CCITTDecoder, EncodedByteAlignStartsEachRowAtAByte)
{
    TPicture p{16, 2, {0x0F, 0xF0, 0x0F, 0xF0}};
    // One-dimensional: 1011 000101 1011, then fill to the byte.
    const std::vector<uint8_t> oneD = {0xB1, 0x6C, 0xB1, 0x6C};
    // Group 4: horizontal 001 1011 000101, V0; then V0 V0 V0.
    const std::vector<uint8_t> g4 = {0x36, 0x2C, 0xE0};
    // With byte alignment each row starts on a byte, so the fill bits are passed over; read
    // unaligned, the same Group 4 bytes give other pixels.
    EXPECT_EQ(Decode(oneD, 0, p, nullptr, true), p.Bits);
    EXPECT_EQ(Decode(g4, -1, p, nullptr, true), p.Bits);
    EXPECT_NE(Decode(g4, -1, p, nullptr, false), p.Bits);
}

TEST(CCITTDecoder, GroupFourUncompressedModeGivesItsPixels)
{
    // Extension 0000001 111; "01", "001"; exit after 3 whites with colour white; then V0 five times.
    TPicture p{8, 2, {0x48, 0x48}};
    // 0x48 is 01001000: pixels 1 and 4 are black in each row.
    EXPECT_EQ(Decode({0x03, 0xD2, 0x00, 0xBE}, -1, p), p.Bits);
}

TEST(CCITTDecoder, FilterParametersGiveColumnsRowsAndPolarity)
{
    const std::vector<uint8_t> g4 = {0x36, 0x2C, 0xE0};
    TCCITTParams params;
    params.K = -1;
    params.Columns = 16;
    params.EncodedByteAlign = true;
    // With BlackIs1 left false, black comes out as 0, so the rows are the complement of TPicture's
    // 0x0F 0xF0.
    TCCITTImage image = DecodeCCITTFax(g4, params);
    EXPECT_EQ(image.Width, 16);
    EXPECT_EQ(image.Height, 2); // no Rows: the rows the data holds
    EXPECT_EQ(image.Rows, (std::vector<uint8_t>{0xF0, 0x0F, 0xF0, 0x0F}));

    params.BlackIs1 = true;
    params.Rows = 4;
    image = DecodeCCITTFax(g4, params);
    // Four rows are asked for but the data holds two; the missing rows stay zero.
    EXPECT_EQ(image.RowsDecoded, 2);
    EXPECT_EQ(image.Rows, (std::vector<uint8_t>{0x0F, 0xF0, 0x0F, 0xF0, 0, 0, 0, 0}));

    // A narrower /Columns cuts the runs at the row; pad bits stay 0.
    params.Columns = 6;
    params.BlackIs1 = false;
    params.Rows = 1;
    // Six columns give 4 white as 1111 and 2 black as 00, plus two pad bits of 0: 0xF0.
    image = DecodeCCITTFax(g4, params);
    EXPECT_EQ(image.Rows, (std::vector<uint8_t>{0xF0}));

    params.Columns = 0;
    EXPECT_THROW(DecodeCCITTFax(g4, params), ECodecError);
    // 2^20 columns need 2^17 bytes a row, so 2^20 rows would need 2^37 bytes; the call raises.
    params.Columns = 1 << 20;
    params.Rows = 1 << 20;
    EXPECT_THROW(DecodeCCITTFax(g4, params), ECodecError);
}

TEST(CCITTDecoder, GarbageEndsWithoutHangingOrWritingOutside)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        // 1 to 64 bytes, about a quarter of them 0xFF.
        std::vector<uint8_t> data(1 + rng() % 64);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
        TCCITTParams params;
        // K cycles through -1, 0 and 1, one decoder kind a round.
        params.K = static_cast<int32_t>(round % 3) - 1;
        params.Columns = 1 + static_cast<int32_t>(rng() % 40);
        const TCCITTImage image = DecodeCCITTFax(data, params);
        // Whatever height is reported, Rows holds exactly that many rows of (Columns + 7) / 8
        // bytes.
        EXPECT_EQ(image.Rows.size(), static_cast<size_t>(image.Height) * ((params.Columns + 7) / 8));
    }
}
