/*
 * Tests the JBIG2 decoder by building streams with the test encoders and segment writer, decoding
 * them, and comparing the result pixel for pixel with a bitmap drawn separately. Helpers write
 * segment data parts, PageStream wraps them between a page information segment and an end-of-page
 * segment, and Decoded turns the decoder's scanlines back into a TBits. The expected bitmaps are
 * drawn with Placement and Draw, which follow the standard's geometry rather than the decoder's
 * code. When the jbig2dec tool can be found, each stream is also checked against its output; when
 * it cannot, those checks pass silently. Further tests exercise the arithmetic, integer and
 * Huffman coders on their own, and damaged or oversized streams.
 */
#include "pdf/codecs/LeafPDFJBIG2.h"

#include "pdf/codecs/CodecTestTiff.h"
#include "pdf/codecs/CodecTestTools.h"
#include "pdf/codecs/JBIG2Arithmetic.h"
#include "pdf/codecs/JBIG2Huffman.h"
#include "pdf/codecs/JBIG2TestEncoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

using namespace pw::pdf;
using namespace pw::test;

namespace {

// Segment type codes for page information and end of page, used by PageStream and by the tests
// that write segments by hand.
constexpr uint8_t PageInfoType = 48, EndOfPageType = 49;

// Builds a deterministic w by h bitmap from seed: six toggled rectangles, scattered black pixels
// and a run of copied rows. The same arguments give the same bitmap, so tests can redraw it for
// the expected page, as with Shapes(5, 5, 1) written twice below.
TBits Shapes(int32_t w, int32_t h, unsigned seed)
{
    TBits b(w, h);
    std::mt19937 rng(seed);
    for (int r = 0; r < 6; ++r) {
        // Each rectangle starts inside the bitmap and is at most 15 wide and 9 tall, cut short at
        // the right and bottom edges by the min.
        const int32_t x0 = int32_t(rng() % uint32_t(w)), y0 = int32_t(rng() % uint32_t(h));
        const int32_t x1 = std::min<int32_t>(w, x0 + 1 + int32_t(rng() % 15)),
                      y1 = std::min<int32_t>(h, y0 + 1 + int32_t(rng() % 9));
        // Toggling rather than setting makes overlapping rectangles leave holes, so edges appear
        // in many directions.
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                b.Set(x, y, 1 - b.At(x, y));
    }
    // About one pixel in twelve is tried; positions can repeat, so fewer distinct pixels turn
    // black.
    for (int i = 0; i < w * h / 12; ++i)
        b.Set(int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)), 1);
    // Repeated rows for typical prediction.
    for (int32_t y = h / 2; y < h / 2 + 4 && y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Set(x, y, b.At(x, h / 2 - 1));
    return b;
}

// Decodes data with optional globals under limits and returns the page, or an empty TBits on
// failure, so tests can check Pixels.empty(). The error text is copied out even on success, where
// it can report a dropped region while the page still comes back.
TBits Decoded(const std::vector<uint8_t>& data, const std::vector<uint8_t>& globals = {}, std::string* error = nullptr,
              const TCodecLimits& limits = {})
{
    TLPLJBIG2Decoder decoder(limits);
    const int result = decoder.DecodeWithGlobals(data, globals);
    if (error)
        *error = decoder.LastError();
    if (!result)
        return {};
    // The size comes from the decoder, so a striped page that grew is returned at its final
    // height.
    TBits b(decoder.Width(), decoder.Height());
    std::vector<uint8_t> row;
    for (int32_t y = 0; y < b.Height; ++y) {
        EXPECT_TRUE(decoder.GetScanline(y, row));
        // Each scanline holds one value per pixel and is copied into row y of the row-major
        // Pixels.
        std::copy(row.begin(), row.end(), b.Pixels.begin() + ptrdiff_t(y) * b.Width);
    }
    return b;
}

// What jbig2dec makes of an embedded stream; nothing when it is not installed.
std::optional<TBits> Jbig2dec(const std::vector<uint8_t>& data, const std::vector<uint8_t>& globals = {},
                              bool embedded = true)
{
    // A failed run counts as a test failure and gives an empty TBits, which differs from any
    // non-empty expected bitmap. Globals, when given, go in their own file that is passed ahead of
    // the page file.
    const QString tool = FindTool("jbig2dec");
    if (tool.isEmpty())
        return std::nullopt;
    TempFolder folder;
    QStringList args{"-q", "-t", "pbm", "-o", folder.file("out.pbm")};
    if (embedded)
        args << "-e";
    if (!globals.empty()) {
        WriteFileBytes(folder.file("globals.jb2"),
                       QByteArray(reinterpret_cast<const char*>(globals.data()), qsizetype(globals.size())));
        args << folder.file("globals.jb2");
    }
    WriteFileBytes(folder.file("page.jb2"),
                   QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    args << folder.file("page.jb2");
    std::string error;
    // Setting PW_KEEP copies the page stream out of the temporary folder for inspection.
    if (getenv("PW_KEEP"))
        QFile::copy(folder.file("page.jb2"), "/tmp/page.jb2");
    if (!RunTool(tool, args, &error)) {
        ADD_FAILURE() << "jbig2dec failed: " << error;
        return TBits{};
    }
    // The output is a binary PBM: the magic P4, then width and height as whitespace-separated
    // text, then packed rows.
    const QByteArray pbm = ReadFileBytes(folder.file("out.pbm"));
    QList<QByteArray> fields;
    qsizetype pos = 0;
    // Collects the first three header fields; the loop stops early if the file runs out.
    while (fields.size() < 3 && pos < pbm.size()) {
        while (pos < pbm.size() && QChar(pbm[pos]).isSpace())
            ++pos;
        const qsizetype start = pos;
        while (pos < pbm.size() && !QChar(pbm[pos]).isSpace())
            ++pos;
        fields << pbm.mid(start, pos - start);
    }
    // A single whitespace byte separates the height from the raster, so pixel data starts one byte
    // past the third field.
    ++pos;
    if (fields.size() < 3 || fields[0] != "P4")
        return TBits{};
    TBits b(fields[1].toInt(), fields[2].toInt());
    // Rows are padded to whole bytes: a 61-pixel row takes (61 + 7) / 8 = 8 bytes.
    const int32_t stride = (b.Width + 7) / 8;
    for (int32_t y = 0; y < b.Height; ++y)
        for (int32_t x = 0; x < b.Width; ++x) {
            const qsizetype at = pos + qsizetype(y) * stride + x / 8;
            // Pixels are packed most significant bit first, 1 for black; bytes past the end of a
            // short file read as 0.
            b.Set(x, y, at < pbm.size() ? (uint8_t(pbm[at]) >> (7 - x % 8)) & 1 : 0);
        }
    return b;
}

// Compares jbig2dec's reading of the stream with the expected bitmap; without the tool it checks
// nothing.
void ExpectOracleAgrees(const std::vector<uint8_t>& data, const TBits& expected,
                        const std::vector<uint8_t>& globals = {})
{
    const std::optional<TBits> oracle = Jbig2dec(data, globals);
    if (oracle) {
        EXPECT_TRUE(*oracle == expected) << "jbig2dec decodes the stream differently";
    }
}

// Writes a generic region data part coded arithmetically: region information at (x, y) with
// combination operator op, a flags byte, the AT bytes, then the MQ-coded bitmap.
std::vector<uint8_t> GenericRegionData(const TBits& b, int t, const std::vector<int>& at, bool tpgdon, uint32_t x = 0,
                                       uint32_t y = 0, uint8_t op = 0)
{
    TSegmentWriter w;
    RegionInfo(w, uint32_t(b.Width), uint32_t(b.Height), x, y, op);
    // The template goes in bits 1 and 2 and typical prediction in bit 3. Bit 0 stays clear, so the
    // region is not MMR-coded; the MMR test writes 1 here instead.
    w.U8(uint32_t(t << 1 | (tpgdon ? 8 : 0)));
    // Each AT coordinate is one signed byte, so -1 is written as 0xFF.
    for (int v : at)
        w.U8(uint32_t(v) & 0xFF);
    TMQEncoder e;
    // Fresh all-zero contexts for each region; 2^16 entries are enough for template 0's 16-pixel
    // context and for the smaller ones.
    std::vector<uint8_t> contexts(size_t(1) << 16, 0);
    EncodeGeneric(e, contexts, b, t, at, tpgdon);
    w.Append(e.Finish());
    return w.Bytes;
}

// Page information, the given segments as numbers 1..n, end of page.
std::vector<uint8_t>
PageStream(uint32_t width, uint32_t height,
           const std::vector<std::tuple<uint8_t, std::vector<uint32_t>, std::vector<uint8_t>>>& segments,
           uint8_t pageFlags = 0, uint32_t firstNumber = 1)
{
    // Every segment is associated with page 1. The page information takes number 0, so the first
    // listed segment is number 1 and a referred list of {1} points at it.
    TSegmentWriter w;
    w.Segment(0, PageInfoType, {}, 1, PageInformation(width, height, pageFlags));
    uint32_t number = firstNumber;
    for (const auto& [type, referred, data] : segments)
        w.Segment(number++, type, referred, 1, data);
    // The end-of-page segment takes the number after the last listed one and carries no data.
    w.Segment(number, EndOfPageType, {}, 1, {});
    return w.Bytes;
}

// One symbol instance of a text region: Id indexes the symbols, and S and T are its coordinates
// along and across the strips.
struct TInstance {
    uint32_t Id;
    int64_t S, T;
};

// A text region coded arithmetically, one strip per T value, instances in order.
std::vector<uint8_t> TextRegionData(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t op,
                                    const std::vector<TBits>& symbols, const std::vector<TInstance>& instances,
                                    int refCorner, bool transposed, int dsOffset = 0)
{
    TSegmentWriter w;
    RegionInfo(w, width, height, x, y, op);
    // The reference corner goes in bits 4 and 5, transposition in bit 6, and the 5-bit DS offset
    // from bit 10, so -2 is stored as 30. Bit 0 stays clear, which selects arithmetic coding; the
    // Huffman test sets it.
    w.U16(uint32_t(refCorner << 4 | (transposed ? 0x40 : 0) | ((dsOffset & 0x1F) << 10)));
    w.U32(uint32_t(instances.size()));
    // IDs take the fewest bits that number every symbol: 3 symbols need 2 bits, and 1 symbol needs
    // 0.
    int codeLength = 0;
    while ((size_t(1) << codeLength) < symbols.size())
        ++codeLength;
    TMQEncoder e;
    TIntegerEncoder dt, fs, ds;
    TIAIDEncoder iaid(codeLength);
    int64_t stripT = 0, firstS = 0, curS = 0;
    // The first DT value sets the starting strip T; coding 0 keeps it at 0, matching stripT.
    dt.Encode(e, 0);
    for (size_t i = 0; i < instances.size(); ++i) {
        const TInstance& in = instances[i];
        // An instance opens a new strip when its T differs from the one before, so instances must
        // come grouped by T.
        const bool first = i == 0 || in.T != instances[i - 1].T;
        if (first) {
            // An OOB on the DS coder closes the previous strip before the next DT.
            if (i > 0)
                ds.Encode(e, std::nullopt);
            // DT is relative to the previous strip's T and FS to that strip's first S, so both can
            // be negative.
            dt.Encode(e, in.T - stripT);
            stripT = in.T;
            fs.Encode(e, in.S - firstS);
            firstS = in.S;
        } else {
            // Inside a strip, DS is the gap from the end of the previous instance, minus the
            // offset the decoder adds back. With offset -2 and symbol 0 (5 wide) at S = 2, curS is
            // 6, so an instance at S = 10 codes 10 - 6 + 2 = 6.
            ds.Encode(e, in.S - curS - dsOffset);
        }
        iaid.Encode(e, in.Id);
        // How far the S position moves on, by the standard's steps.
        const int64_t size = in.Id < symbols.size() ? (transposed ? symbols[in.Id].Height : symbols[in.Id].Width) : 1;
        curS = in.S + size - 1;
    }
    // The final OOB closes the last strip.
    ds.Encode(e, std::nullopt);
    w.Append(e.Finish());
    return w.Bytes;
}

// Where the standard puts an instance's top-left corner.
std::pair<int64_t, int64_t> Placement(const TBits& s, int64_t curS, int64_t t, int corner, bool transposed)
{
    // Corners 2 and 3 anchor at the right edge, and 0 and 2 at the bottom. The step along S
    // cancels out: untransposed x is always curS, and transposed y is always curS, so only the T
    // coordinate shifts. Corner 2 with a 9 by 7 symbol at S = 10, T = 9 gives (10, 3).
    const int64_t w = s.Width, h = s.Height;
    if (!transposed && (corner == 3 || corner == 2))
        curS += w - 1;
    else if (transposed && (corner == 0 || corner == 2))
        curS += h - 1;
    const bool right = corner == 2 || corner == 3, bottom = corner == 0 || corner == 2;
    if (!transposed)
        return {right ? curS - w + 1 : curS, bottom ? t - h + 1 : t};
    return {right ? t - w + 1 : t, bottom ? curS - h + 1 : curS};
}

// Combines source into target with its top-left at (x, y) and skips pixels outside target, so
// parts off any edge are clipped. op 0 ORs, 1 ANDs, 2 XORs, 3 sets 1 where both agree, and any
// other value copies source.
void Draw(TBits& target, const TBits& source, int64_t x, int64_t y, int op = 0)
{
    for (int32_t j = 0; j < source.Height; ++j)
        for (int32_t i = 0; i < source.Width; ++i) {
            const int64_t tx = x + i, ty = y + j;
            if (tx < 0 || ty < 0 || tx >= target.Width || ty >= target.Height)
                continue;
            const int d = target.At(tx, ty), s = source.At(i, j);
            const int v = op == 0 ? (d | s) : op == 1 ? (d & s) : op == 2 ? (d ^ s) : op == 3 ? int(d == s) : s;
            target.Set(int32_t(tx), int32_t(ty), v);
        }
}

// A symbol dictionary of new symbols only, all exported, coded arithmetically
// with template 2. Symbols are given in decoding order: by height, each
// height class as one run.
std::vector<uint8_t> SymbolDictionaryData(const std::vector<TBits>& symbols)
{
    // Flags put template 2 in bits 10 and 11; after the single AT pair come two equal symbol
    // counts, because every symbol is both new and exported.
    TSegmentWriter w;
    w.U16(2 << 10);
    w.U8(2);
    w.U8(0xFF); // AT (2, -1)
    w.U32(uint32_t(symbols.size()));
    w.U32(uint32_t(symbols.size()));
    TMQEncoder e;
    TIntegerEncoder dh, dw, ex;
    // Template 2's context has 10 pixels, hence 1024 entries. One context set is shared by every
    // symbol, so probabilities carry over from symbol to symbol.
    std::vector<uint8_t> generic(1024, 0);
    int32_t height = 0;
    for (size_t i = 0; i < symbols.size();) {
        // DH steps from the previous class height, starting at 0, and each class's DW steps start
        // again from width 0.
        dh.Encode(e, symbols[i].Height - height);
        height = symbols[i].Height;
        int32_t width = 0;
        for (; i < symbols.size() && symbols[i].Height == height; ++i) {
            dw.Encode(e, symbols[i].Width - width);
            width = symbols[i].Width;
            EncodeGeneric(e, generic, symbols[i], 2, {2, -1}, false);
        }
        // OOB on the width coder closes the height class.
        dw.Encode(e, std::nullopt);
    }
    // Export flags are coded as runs: a run of 0 unexported symbols, then one run covering them
    // all.
    ex.Encode(e, 0);
    ex.Encode(e, int64_t(symbols.size()));
    w.Append(e.Finish());
    return w.Bytes;
}

std::vector<TBits> SomeSymbols()
{
    // Heights must not decrease; widths within a class must not either.
    std::vector<TBits> s = {Shapes(5, 7, 1), Shapes(9, 7, 2), Shapes(6, 11, 3)};
    return s;
}

} // namespace

TEST(JBIG2Coders, ArithmeticAndIntegerCodingRoundTrip)
{
    // Round-trips 20000 context-coded bits, integer values and symbol IDs through one MQ stream,
    // then checks how the decoder reports running out of data.
    std::mt19937 rng(5);
    std::vector<int> bits;
    TMQEncoder e;
    std::vector<uint8_t> ce(8, 0);
    TIntegerEncoder ie;
    TIAIDEncoder idEncoder(5);
    // Pairs such as 3 and 4, 19 and 20, or 4435 and 4436 sit on either side of the integer code's
    // range boundaries; nullopt stands for OOB.
    std::vector<std::optional<int64_t>> ints = {0,  1,   -1,  3,    4,    19,      20,         83,
                                                84, 339, 340, 4435, 4436, -100000, 2000000000, std::nullopt};
    // Long runs of one value drive the probabilities far and produce 0xFF bytes.
    for (int i = 0; i < 20000; ++i) {
        // bits holds pairs: each bit, then the index of the context used for it, so decoding can
        // replay the same contexts.
        const size_t c = rng() % 8;
        // The coding alternates in 3000-decision phases. In even phases context c yields 1 with
        // probability (c + 1) * 11 percent; in odd phases 1 comes once in 2000, which makes long
        // runs of 0.
        const int bit = (i / 3000) % 2 == 0 ? (rng() % 100 < (c + 1) * 11) : int(rng() % 2000 == 0);
        bits.push_back(bit);
        e.Encode(ce[c], bit);
        bits.push_back(int(c));
    }
    for (const auto& v : ints)
        ie.Encode(e, v);
    // With 5-bit IDs: 0, the largest value 31, and one in between.
    for (uint32_t id : {0u, 31u, 17u})
        idEncoder.Encode(e, id);
    const std::vector<uint8_t> data = e.Finish();

    // Decodes in the same order, with its own zeroed context array.
    TArithmeticDecoder d(data);
    std::vector<uint8_t> cd(8, 0);
    for (size_t i = 0; i < bits.size(); i += 2)
        ASSERT_EQ(d.DecodeBit(cd[size_t(bits[i + 1])]), bits[i]) << i / 2;
    TIntegerDecoder id;
    for (const auto& v : ints) {
        const std::optional<int32_t> got = id.Decode(d);
        ASSERT_EQ(got.has_value(), v.has_value());
        if (v) {
            EXPECT_EQ(*got, *v);
        }
    }
    TIAIDDecoder iaid(5);
    for (uint32_t v : {0u, 31u, 17u})
        EXPECT_EQ(iaid.Decode(d), v);
    // The coded decisions, even without the end marker, never exhaust the
    // data; decoding on past it soon does.
    EXPECT_FALSE(d.Exhausted());
    // This decoder sees the data without its last two bytes, the end marker.
    TArithmeticDecoder unmarked(std::span<const uint8_t>(data).first(data.size() - 2));
    cd.assign(8, 0);
    for (size_t i = 0; i < bits.size(); i += 2)
        unmarked.DecodeBit(cd[size_t(bits[i + 1])]);
    EXPECT_FALSE(unmarked.Exhausted());
    uint8_t context = 0;
    // Keeps decoding with one context until the data runs out. The million-decision cap ends the
    // loop if Exhausted never turns true, and the EXPECT below then fails.
    while (!d.Exhausted() && d.Decisions() < 1000000)
        d.DecodeBit(context);
    EXPECT_TRUE(d.Exhausted());
}

TEST(JBIG2Coders, StandardHuffmanTablesAreCompletePrefixCodesOverContiguousRanges)
{
    // Checks all 15 standard tables for complete prefix codes and for value ranges without gaps or
    // overlaps.
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        std::vector<THuffmanLine> lines = THuffmanTable::Standard(n).Lines();
        double kraft = 0;
        // Each prefix of length n takes 2^-n of the code space, so a sum of exactly 1 leaves no
        // code unused.
        for (const auto& l : lines)
            kraft += std::ldexp(1.0, -l.PrefixLength);
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        std::vector<THuffmanLine> normal;
        for (const auto& l : lines)
            if (l.Kind == THuffmanLine::Normal)
                normal.push_back(l);
        // Sorted by low end, normal lines must tile the values. A line covers RangeLow up to
        // RangeLow + 2^RangeLength - 1, so 0 with 4 range bits covers 0 to 15, and the next line
        // starts at 16.
        std::sort(normal.begin(), normal.end(), [](auto& a, auto& b) { return a.RangeLow < b.RangeLow; });
        for (size_t i = 0; i + 1 < normal.size(); ++i)
            EXPECT_EQ(int64_t(normal[i].RangeLow) + (int64_t(1) << normal[i].RangeLength), normal[i + 1].RangeLow);
        for (const auto& l : lines) {
            // The upper line's low end continues where the highest normal range stops.
            if (l.Kind == THuffmanLine::Upper) {
                EXPECT_EQ(int64_t(normal.back().RangeLow) + (int64_t(1) << normal.back().RangeLength), l.RangeLow);
            }
            // The lower line's RangeLow is one below the lowest normal value.
            if (l.Kind == THuffmanLine::Lower) {
                EXPECT_EQ(normal.front().RangeLow - 1, l.RangeLow);
            }
        }
    }
    // B.1: 0 -> "0" + 4 bits; 16 -> "10" + 8 bits; 65808 + 5 -> "111" + 32 bits.
    std::vector<uint8_t> bits(8, 0);
    // Packs the four codes MSB first; 5 + 10 + 3 + 32 = 50 bits fit in the 64.
    size_t at = 0;
    for (const char* code : {"00000", "1000000000", "111", "00000000000000000000000000000101"})
        for (const char* c = code; *c; ++c, ++at)
            bits[at / 8] |= uint8_t((*c - '0') << (7 - at % 8));
    TStreamReader r(bits);
    EXPECT_EQ(THuffmanTable::Standard(1).Decode(r), 0);
    EXPECT_EQ(THuffmanTable::Standard(1).Decode(r), 16);
    EXPECT_EQ(THuffmanTable::Standard(1).Decode(r), 65808 + 5);
}

TEST(JBIG2Decoder, GenericRegionsDecodeBitExact)
{
    const TBits picture = Shapes(61, 37, 9);
    struct TCase {
        int Template;
        bool TPGDON;
        std::vector<int> AT;
    };
    // Every template with and without typical prediction at its default AT positions, plus two
    // cases with the AT pixels moved.
    const std::vector<TCase> cases = {
        {0, false, DefaultAT(0)}, {0, true, DefaultAT(0)},  {1, false, DefaultAT(1)},
        {1, true, DefaultAT(1)},  {2, false, DefaultAT(2)}, {2, true, DefaultAT(2)},
        {3, false, DefaultAT(3)}, {3, true, DefaultAT(3)},  {0, false, {-2, 0, 1, -1, -4, -2, 3, -2}},
        {3, true, {-5, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.Template << " TPGDON " << c.TPGDON);
        const std::vector<uint8_t> stream =
            PageStream(61, 37, {{38, {}, GenericRegionData(picture, c.Template, c.AT, c.TPGDON)}});
        std::string error;
        EXPECT_TRUE(Decoded(stream, {}, &error) == picture) << error;
        ExpectOracleAgrees(stream, picture);
    }
}

TEST(JBIG2Decoder, MmrGenericRegionIsAGroupFourStrip)
{
    // The Group 4 data comes from tiffcp, so the test is skipped without it.
    if (FindTool("tiffcp").isEmpty())
        GTEST_SKIP() << "tiffcp is not installed";
    // TPicture is packed at 6 bytes per 45-pixel row, and only the black pixels of source are set
    // in it.
    TPicture p{45, 23, std::vector<uint8_t>(6 * 23, 0)};
    const TBits source = Shapes(45, 23, 4);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 45; ++x)
            if (source.At(x, y))
                p.Set(x, y);
    TSegmentWriter w;
    RegionInfo(w, 45, 23, 0, 0, 0);
    // Flags byte 1 selects MMR, so no AT bytes follow, and the Group 4 data is the region's
    // bitmap.
    w.U8(1);
    w.Append(EncodeWithTiffcp(p, "g4"));
    const std::vector<uint8_t> stream = PageStream(45, 23, {{38, {}, w.Bytes}});
    EXPECT_TRUE(Decoded(stream) == source);
    ExpectOracleAgrees(stream, source);
}

TEST(JBIG2Decoder, TextRegionPlacesDictionarySymbolsAtEveryCorner)
{
    const std::vector<TBits> symbols = SomeSymbols();
    // Same T twice: two instances in one strip; one runs off the region's right edge.
    const std::vector<TInstance> instances = {{0, 2, 9}, {1, 10, 9}, {2, 25, 14}, {0, 33, 20}, {1, 35, 20}};
    // Every reference corner, transposed or not. The expected page is drawn with Placement,
    // independent of the decoder.
    for (int corner = 0; corner < 4; ++corner)
        for (const bool transposed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "corner " << corner << " transposed " << transposed);
            // The region is 40 by 30 at (5, 3) on a 48 by 36 page, and drawing it onto the page
            // repeats that offset.
            TBits region(40, 30);
            for (size_t i = 0; i < instances.size(); ++i) {
                const auto [x, y] =
                    Placement(symbols[instances[i].Id], instances[i].S, instances[i].T, corner, transposed);
                Draw(region, symbols[instances[i].Id], x, y);
            }
            TBits page(48, 36);
            Draw(page, region, 5, 3);
            // Segment 1 is the dictionary and segment 2 is the text region (type 6) that refers to
            // it; the DS offset of -2 goes into both the flags and every DS.
            const std::vector<uint8_t> stream =
                PageStream(48, 36,
                           {{0, {}, SymbolDictionaryData(symbols)},
                            {6, {1}, TextRegionData(40, 30, 5, 3, 0, symbols, instances, corner, transposed, -2)}});
            std::string error;
            EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
            ExpectOracleAgrees(stream, page);
        }
}

TEST(JBIG2Decoder, GlobalSegmentsServeThePageStream)
{
    const std::vector<TBits> symbols = SomeSymbols();
    TSegmentWriter globals;
    // The dictionary is segment 1 with page association 0 in the globals, and the page stream's
    // own segments start at number 2.
    globals.Segment(1, 0, {}, 0, SymbolDictionaryData(symbols));
    const std::vector<TInstance> instances = {{2, 0, 10}, {0, 7, 10}, {1, 1, 20}};
    TSegmentWriter w;
    w.Segment(2, PageInfoType, {}, 1, PageInformation(30, 30));
    // The text region refers to segment 1, which exists only in the globals. Reference corner 1
    // puts each symbol's top-left at (S, T), as drawn below.
    w.Segment(3, 6, {1}, 1, TextRegionData(30, 30, 0, 0, 0, symbols, instances, 1, false));
    TBits page(30, 30);
    int64_t curS = 0;
    for (const TInstance& in : instances) {
        curS = in.S;
        Draw(page, symbols[in.Id], curS, in.T);
    }
    std::string error;
    EXPECT_TRUE(Decoded(w.Bytes, globals.Bytes, &error) == page) << error;
    ExpectOracleAgrees(w.Bytes, page, globals.Bytes);
    // Without the globals the dictionary is missing: the region is dropped, the page stays.
    EXPECT_TRUE(Decoded(w.Bytes, {}, &error) == TBits(30, 30));
    // The error names the missing reference.
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(JBIG2Decoder, RefinementRegionRefinesAnIntermediateRegionOrThePage)
{
    // target differs from reference only by row 10, inverted from x = 3 to 19.
    const TBits reference = Shapes(33, 21, 12);
    TBits target = reference;
    for (int32_t x = 3; x < 20; ++x)
        target.Set(x, 10, 1 - target.At(x, 10));
    for (const bool tpgron : {false, true})
        for (const int templ : {0, 1})
            for (const bool ofPage : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "template " << templ << " of page " << ofPage << " TPGRON " << tpgron);
                // jbig2dec takes a page reference from the page's corner whatever
                // the region's position, so the page case sits at the corner.
                const uint32_t at0 = ofPage ? 0 : 4, at1 = ofPage ? 0 : 2;
                TSegmentWriter r;
                // Combination operator 4 makes the page refinement replace what it covers; the
                // intermediate case uses 0.
                RegionInfo(r, 33, 21, at0, at1, ofPage ? 4 : 0);
                // Refinement template in bit 0, typical prediction in bit 1.
                r.U8(uint32_t(templ | (tpgron ? 2 : 0)));
                const std::vector<int> at = {-1, -1, -1, -1};
                // Only template 0 has AT pixels: four signed bytes, each -1 written as 0xFF.
                if (templ == 0)
                    for (int v : at)
                        r.U8(uint32_t(v) & 0xFF);
                TMQEncoder e;
                // 2^13 contexts cover template 0's 13-pixel context and template 1's smaller one.
                std::vector<uint8_t> contexts(1 << 13, 0);
                EncodeRefinement(e, contexts, target, reference, templ, 0, 0, at, tpgron);
                r.Append(e.Finish());
                // Refining the page needs no reference segment and replaces what it covers.
                const std::vector<uint8_t> stream =
                    ofPage ? PageStream(40, 30,
                                        {{38, {}, GenericRegionData(reference, 0, DefaultAT(0), false, at0, at1)},
                                         {42, {}, r.Bytes}})
                           : PageStream(40, 30,
                                        {{36, {}, GenericRegionData(reference, 0, DefaultAT(0), false, at0, at1)},
                                         {42, {1}, r.Bytes}});
                // Either way the page shows only target at the region's position; the reference
                // itself is never drawn.
                TBits page(40, 30);
                Draw(page, target, at0, at1);
                std::string error;
                EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
                // jbig2dec does not handle intermediate generic regions.
                if (ofPage)
                    ExpectOracleAgrees(stream, page);
            }
}

TEST(JBIG2Decoder, HalftoneRegionTilesPatternsByGreyValue)
{
    // Four 4 x 4 patterns of 0, 4, 8 and 16 black pixels.
    std::vector<TBits> patterns(4, TBits(4, 4));
    // Values 0 to 2 set 4 * v pixels staggered by (i / 4 + i % 2) % 4 rows, and value 3 sets all
    // 16.
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < (v == 3 ? 16 : 4 * v); ++i)
            patterns[size_t(v)].Set(i % 4, (i / 4 + i % 2) % 4, 1);
    // The dictionary codes all patterns as one 16 by 4 bitmap, pattern v at x = 4 * v.
    TBits collective(16, 4);
    for (int v = 0; v < 4; ++v)
        Draw(collective, patterns[size_t(v)], 4 * v, 0);
    TSegmentWriter pd;
    pd.U8(0); // arithmetic, template 0
    // Pattern width and height 4, then the largest grey value, 3, for four patterns.
    pd.U8(4);
    pd.U8(4);
    pd.U32(3);
    {
        TMQEncoder e;
        std::vector<uint8_t> contexts(1 << 16, 0);
        // The first AT pixel sits one pattern width to the left, at (-4, 0).
        EncodeGeneric(e, contexts, collective, 0, {-4, 0, -3, -1, 2, -2, -2, -2}, false);
        pd.Append(e.Finish());
    }
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        // A 7 by 6 grid of cells 4 pixels apart, each given a random grey value from 0 to 3.
        const uint32_t gw = 7, gh = 6;
        // With skipping, the grid starts left of and above the region: its first cells lie outside.
        const int64_t gx = skip ? -9 * 256 : 0, gy = skip ? -5 * 256 : 0;
        std::mt19937 rng(8);
        TBits grey{int32_t(gw), int32_t(gh)}, skipped{int32_t(gw), int32_t(gh)};
        TBits region(24, 20);
        for (uint32_t m = 0; m < gh; ++m)
            for (uint32_t n = 0; n < gw; ++n) {
                const int v = int(rng() % 4);
                grey.Set(int32_t(n), int32_t(m), v);
                // Each column and row moves 4 * 256 along the grid vector written below. With
                // skipping, column 0 spans x = -9 to -6 and is skipped, while column 2 starts at x
                // = -1 and is drawn clipped.
                const int64_t x = (gx + int64_t(n) * 4 * 256) >> 8, y = (gy + int64_t(m) * 4 * 256) >> 8;
                if (skip && (x + 4 <= 0 || x >= 24 || y + 4 <= 0 || y >= 20)) {
                    // Not coded: the decoder holds 0 there, and so must the coder's context.
                    grey.Set(int32_t(n), int32_t(m), 0);
                    skipped.Set(int32_t(n), int32_t(m), 1);
                    continue;
                }
                Draw(region, patterns[size_t(v)], x, y);
            }
        TSegmentWriter hr;
        RegionInfo(hr, 24, 20, 2, 1, 0);
        // Bit 3 turns skipping on.
        hr.U8(skip ? 8 : 0);
        hr.U32(gw);
        hr.U32(gh);
        // Written as 32-bit two's complement, so -2304 survives the unsigned write.
        hr.U32(uint32_t(int32_t(gx)));
        hr.U32(uint32_t(int32_t(gy)));
        // Grid vector: 1024 (4 pixels) in one component and 0 in the other, giving the square
        // steps used above.
        hr.U16(4 * 256);
        hr.U16(0);
        TMQEncoder e;
        std::vector<uint8_t> contexts(1 << 16, 0);
        // Grey values go out as bit planes, most significant first, over one shared context set.
        for (int j = 1; j >= 0; --j) {
            TBits plane{int32_t(gw), int32_t(gh)};
            for (int32_t m = 0; m < int32_t(gh); ++m)
                for (int32_t n = 0; n < int32_t(gw); ++n) {
                    const int v = grey.At(n, m);
                    // Each plane takes one bit of the Gray code v ^ (v >> 1): v = 2 gives 3 (both
                    // planes 1), and v = 3 gives 2 (only plane 1).
                    plane.Set(n, m, ((v ^ (v >> 1)) >> j) & 1);
                }
            // Skipped cells go with each plane, so the planes are coded without them.
            EncodeGeneric(e, contexts, plane, 0, {3, -1, -3, -1, 2, -2, -2, -2}, false, skip ? &skipped : nullptr);
        }
        hr.Append(e.Finish());
        // Segment 1 is the pattern dictionary (type 16), and segment 2 is the halftone region
        // (type 22) that refers to it.
        const std::vector<uint8_t> stream = PageStream(30, 24, {{16, {}, pd.Bytes}, {22, {1}, hr.Bytes}});
        TBits page(30, 24);
        // The region sits at (2, 1) on the 30 by 24 page, matching its region information.
        Draw(page, region, 2, 1);
        std::string error;
        EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
        ExpectOracleAgrees(stream, page);
    }
}

TEST(JBIG2Decoder, RegionsCombineWithTheirOperatorAndAreClippedAtThePage)
{
    const TBits region = Shapes(20, 12, 3);
    // Operators 0 to 4, each drawn by Draw with the same number.
    for (int op = 0; op < 5; ++op) {
        SCOPED_TRACE(op);
        // Page of default pixel 1; the region reaches past the right and bottom edges.
        const std::vector<uint8_t> stream =
            PageStream(25, 15, {{38, {}, GenericRegionData(region, 1, DefaultAT(1), false, 10, 8, uint8_t(op))}}, 4);
        TBits page(25, 15);
        std::fill(page.Pixels.begin(), page.Pixels.end(), 1);
        Draw(page, region, 10, 8, op);
        EXPECT_TRUE(Decoded(stream) == page);
    }
}

TEST(JBIG2Decoder, StripedPageOfUnknownHeightGrowsWithItsRegions)
{
    const TBits region = Shapes(16, 40, 6);
    TSegmentWriter w;
    // Height 0xFFFFFFFF leaves the page height open; the last argument is the striping field.
    w.Segment(0, PageInfoType, {}, 1, PageInformation(16, 0xFFFFFFFF, 0, 0x8040));
    w.Segment(1, 38, {}, 1, GenericRegionData(region, 0, DefaultAT(0), false, 0, 50));
    w.Segment(2, EndOfPageType, {}, 1, {});
    // The region covers rows 50 to 89, so the page ends 50 + 40 = 90 rows high, with the rows
    // above it blank.
    TBits page(16, 90);
    Draw(page, region, 0, 50);
    EXPECT_TRUE(Decoded(w.Bytes) == page);
}

TEST(JBIG2Decoder, GenericRegionOfUnknownLengthEndsAtItsMarker)
{
    const TBits region = Shapes(30, 20, 2);
    std::vector<uint8_t> data = GenericRegionData(region, 0, DefaultAT(0), true);
    // The coder's output already ends in 0xFF 0xAC; the row count follows.
    for (uint8_t b : {0, 0, 0, 20})
        data.push_back(b);
    TSegmentWriter w;
    w.Segment(0, PageInfoType, {}, 1, PageInformation(30, 20));
    // The trailing true writes this segment with its data length unknown.
    w.Segment(1, 38, {}, 1, data, true);
    // A second region after it proves reading resumed at the right place.
    w.Segment(2, 38, {}, 1, GenericRegionData(Shapes(5, 5, 1), 2, DefaultAT(2), false, 0, 0, 2));
    TBits page(30, 20);
    Draw(page, region, 0, 0);
    // The second region XORs (operator 2) Shapes(5, 5, 1) over the first one's top-left corner.
    Draw(page, Shapes(5, 5, 1), 0, 0, 2);
    std::string error;
    EXPECT_TRUE(Decoded(w.Bytes, {}, &error) == page) << error;
}

TEST(JBIG2Decoder, BadStreamsGiveNoPageOrWhatDecoded)
{
    std::string error;
    // No data at all gives no page.
    EXPECT_TRUE(Decoded({}).Pixels.empty());
    // A page beyond the cap.
    TSegmentWriter big;
    // 10^10 pixels, far beyond the default cap.
    big.Segment(0, PageInfoType, {}, 1, PageInformation(100000, 100000));
    EXPECT_TRUE(Decoded(big.Bytes, {}, &error).Pixels.empty());
    EXPECT_FALSE(error.empty());
    // A region larger than its page is dropped.
    const std::vector<uint8_t> large =
        PageStream(10, 10, {{38, {}, GenericRegionData(Shapes(20, 5, 1), 0, DefaultAT(0), false)}});
    // The page survives blank, and the error names the dropped region.
    EXPECT_TRUE(Decoded(large, {}, &error) == TBits(10, 10));
    EXPECT_NE(error.find("larger than its page"), std::string::npos);
    // A text region whose symbol IDs reach past the symbols counts them and places nothing for them.
    const std::vector<TBits> symbols = SomeSymbols();
    // ID 3 is one past the three symbols; the second instance, symbol 1 at (4, 5), is still
    // placed.
    const std::vector<uint8_t> ids =
        PageStream(30, 30,
                   {{0, {}, SymbolDictionaryData(symbols)},
                    {6, {1}, TextRegionData(30, 30, 0, 0, 0, symbols, {{3, 0, 5}, {1, 4, 5}}, 1, false)}});
    TBits page(30, 30);
    Draw(page, symbols[1], 4, 5);
    EXPECT_TRUE(Decoded(ids, {}, &error) == page) << error;

    // Cut and damaged copies of a good stream never crash and keep their page size.
    const std::vector<uint8_t> good =
        PageStream(48, 36,
                   {{0, {}, SymbolDictionaryData(symbols)},
                    {6, {1}, TextRegionData(40, 30, 5, 3, 0, symbols, {{0, 2, 9}, {1, 10, 9}}, 1, false)},
                    {38, {}, GenericRegionData(Shapes(20, 12, 3), 0, DefaultAT(0), true, 1, 1)}});
    std::mt19937 rng(1);
    TCodecLimits small;
    // The 48 by 36 page fits well under 65536 pixels, but a damaged page size can ask for more.
    small.MaxImagePixels = 1 << 16;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = good;
        // Every third round cuts the stream to a random length, which can be 0.
        if (round % 3 == 0)
            bad.resize(rng() % bad.size());
        // Then 1 to 4 random bytes get random values; a stream cut to nothing is left as it is.
        for (int k = 0; k < 1 + round % 4; ++k)
            if (!bad.empty())
                bad[rng() % bad.size()] = uint8_t(rng());
        const TBits result = Decoded(bad, {}, nullptr, small);
        // Whatever decodes must stay within the cap; width and height are widened to 64 bits
        // before multiplying.
        EXPECT_LE(uint64_t(result.Width) * uint64_t(result.Height), small.MaxImagePixels);
    }
}

namespace {

// Builds an encoder from standard table n by copying each line's prefix length, range length, low
// end and kind, so encoder and decoder share one table.
THuffmanEncoder StandardEncoder(int n)
{
    std::vector<THuffmanEncoder::TLine> lines;
    for (const THuffmanLine& l : THuffmanTable::Standard(n).Lines())
        lines.push_back({l.PrefixLength, l.RangeLength, l.RangeLow, int(l.Kind)});
    return THuffmanEncoder(lines);
}

} // namespace

TEST(JBIG2Decoder, HuffmanTextRegionWithEachTableChoice)
{
    const std::vector<TBits> symbols = SomeSymbols();
    // Strips of several instances; and one instance a strip with first-S steps
    // that reach every range of the FS tables, every other one back in view.
    std::vector<TInstance> ranges;
    // Each instance gets its own strip 8 lower, so every S is coded by FS alone; steps such as 600
    // then -597 move between far and near values.
    int64_t s = 0, t = 0;
    for (const int64_t d : {600, -597, 300, -298, 200, -196, 100, -98, 40, -36, 20, -17, 1500, -1499, 3000, -3003})
        ranges.push_back({0, s += d, t += 8});
    // A small set with a two-instance strip, and the FS range walk.
    const std::vector<std::vector<TInstance>> instanceSets = {{{0, 2, 9}, {1, 10, 9}, {2, 25, 14}, {0, 3, 28}}, ranges};
    // FS from B.6 or B.7, DS from B.8 to B.10, DT from B.11 to B.13.
    for (const auto& instances : instanceSets)
        for (const auto& [fs, ds, dt] : {std::tuple{0, 0, 0}, std::tuple{1, 1, 1}, std::tuple{1, 2, 2}}) {
            SCOPED_TRACE(testing::Message() << "tables " << fs << ds << dt << " instances " << instances.size());
            // The values 0 to 2 pick tables counted from 6, 8 and 11, matching the selection field
            // written below.
            const THuffmanEncoder fsCoder = StandardEncoder(6 + fs), dsCoder = StandardEncoder(8 + ds),
                                  dtCoder = StandardEncoder(11 + dt);
            TSegmentWriter text;
            // 40 by 140: wide enough for the small set, and tall enough for T up to 8 * 16 = 128.
            RegionInfo(text, 40, 140, 0, 0, 0);
            // Bit 0 selects Huffman coding; reference corner 1 goes in bits 4 and 5.
            text.U16(1 | 1 << 4);
            // Table selection: FS in bits 0 and 1, DS in bits 2 and 3, DT in bits 4 and 5.
            text.U16(uint32_t(fs | ds << 2 | dt << 4));
            text.U32(uint32_t(instances.size()));
            TBitWriter w;
            // Run codes 1 and 2 of one bit each; symbol code lengths 1, 2, 2: codes 0, 10, 11.
            for (int i = 0; i < 35; ++i)
                w.Bits(i == 1 || i == 2 ? 1 : 0, 4);
            // Run codes 1 and 2 each get a one-bit code, 0 and 1, so the bits 0, 1, 1 read as
            // symbol code lengths 1, 2 and 2.
            w.Bits(0b011, 3);
            // The symbol ID table ends byte-aligned.
            w.Align();
            const std::pair<uint32_t, int> ids[] = {{0b0, 1}, {0b10, 2}, {0b11, 2}};
            // The DT tables hold no 0: strips start at T = -1.
            int64_t stripT = -1, firstS = 0, curS = 0;
            dtCoder.Encode(w, 1);
            for (size_t i = 0; i < instances.size(); ++i) {
                const TInstance& in = instances[i];
                if (i == 0 || in.T != instances[i - 1].T) {
                    if (i > 0)
                        dsCoder.Encode(w, std::nullopt);
                    dtCoder.Encode(w, in.T - stripT);
                    stripT = in.T;
                    fsCoder.Encode(w, in.S - firstS);
                    firstS = in.S;
                } else {
                    // No DS offset here. Symbol 0 (5 wide) at S = 2 ends at 6, so S = 10 codes as
                    // 4.
                    dsCoder.Encode(w, in.S - curS);
                }
                // Symbol IDs are written raw with the codes above, not through a Huffman encoder.
                w.Bits(ids[in.Id].first, ids[in.Id].second);
                curS = in.S + symbols[in.Id].Width - 1;
            }
            dsCoder.Encode(w, std::nullopt);
            text.Append(w.Bytes);
            const std::vector<uint8_t> stream =
                PageStream(40, 140, {{0, {}, SymbolDictionaryData(symbols)}, {6, {1}, text.Bytes}});
            TBits page(40, 140);
            // Corner 1 places each symbol's top-left at (S, T).
            for (const TInstance& in : instances)
                Draw(page, symbols[in.Id], in.S, in.T);
            std::string error;
            EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
            ExpectOracleAgrees(stream, page);
        }
}

TEST(JBIG2Decoder, HuffmanSymbolDictionaryWithPlainAndMmrCollectiveBitmaps)
{
    const std::vector<TBits> symbols = SomeSymbols();
    for (const bool mmr : {false, true}) {
        SCOPED_TRACE(mmr);
        // The MMR case needs tiffcp and is left out without it.
        if (mmr && FindTool("tiffcp").isEmpty())
            continue;
        TSegmentWriter sd;
        // Flags 1 selects Huffman coding without refinement; then come 3 exported and 3 new
        // symbols.
        sd.U16(1);
        sd.U32(3);
        sd.U32(3);
        TBitWriter w;
        // Table 4 for DH, table 2 for DW, and table 1 for both the collective bitmap size and the
        // export runs.
        const THuffmanEncoder dh = StandardEncoder(4), dw = StandardEncoder(2), b1 = StandardEncoder(1);
        int32_t height = 0;
        for (size_t i = 0; i < symbols.size();) {
            dh.Encode(w, symbols[i].Height - height);
            height = symbols[i].Height;
            int32_t width = 0, total = 0;
            const size_t first = i;
            for (; i < symbols.size() && symbols[i].Height == height; ++i) {
                dw.Encode(w, symbols[i].Width - width);
                width = symbols[i].Width;
                total += width;
            }
            dw.Encode(w, std::nullopt);
            // A height class is coded as one bitmap, its symbols side by side from x = 0 in the
            // order given; the class of height 7 is 5 + 9 = 14 wide.
            TBits collective(total, height);
            for (int32_t x = 0; first < i && x < total;)
                for (size_t k = first; k < i; x += symbols[k].Width, ++k)
                    Draw(collective, symbols[k], x, 0);
            if (!mmr) {
                // A size of 0 announces an uncoded bitmap: raw rows of bits, each padded to a
                // byte.
                b1.Encode(w, 0);
                w.Align();
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < total; ++x)
                        w.Bit(collective.At(x, y));
                    w.Align();
                }
            } else {
                TPicture p{total, height, std::vector<uint8_t>(size_t((total + 7) / 8 * height), 0)};
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < total; ++x)
                        if (collective.At(x, y))
                            p.Set(x, y);
                const std::vector<uint8_t> g4 = EncodeWithTiffcp(p, "g4");
                // Otherwise the size is the byte count of the Group 4 data that follows from a
                // byte boundary.
                b1.Encode(w, int64_t(g4.size()));
                w.Align();
                for (uint8_t b : g4)
                    w.Bits(b, 8);
            }
        }
        // Export runs: none unexported, then all 3.
        b1.Encode(w, 0);
        b1.Encode(w, 3);
        sd.Append(w.Bytes);
        // One strip at T = 1, with symbols 2, 0 and 1 from left to right.
        const std::vector<TInstance> instances = {{2, 1, 1}, {0, 9, 1}, {1, 16, 1}};
        const std::vector<uint8_t> stream = PageStream(
            40, 20, {{0, {}, sd.Bytes}, {6, {1}, TextRegionData(40, 20, 0, 0, 0, symbols, instances, 1, false)}});
        TBits page(40, 20);
        for (const TInstance& in : instances)
            Draw(page, symbols[in.Id], in.S, in.T);
        std::string error;
        EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
        ExpectOracleAgrees(stream, page);
    }
}

TEST(JBIG2Decoder, SymbolDictionaryRefinesAndAggregatesInputSymbols)
{
    // Two inputs of height 7 from a plain dictionary; the new dictionary makes a refined copy of
    // input 1 and a 15-wide aggregate of both.
    const std::vector<TBits> input = {Shapes(5, 7, 1), Shapes(9, 7, 2)};
    TBits refined = input[1];
    for (int32_t x = 0; x < 9; ++x)
        refined.Set(x, 3, 1 - refined.At(x, 3));
    TBits aggregate(15, 7);
    Draw(aggregate, input[0], 0, 0);
    // Input 1 starts at x = 6: input 0 ends at 4, and the coded DS of 2 moves on to 6.
    Draw(aggregate, input[1], 6, 0);

    TSegmentWriter sd;
    sd.U16(2 | 2 << 10); // refinement/aggregation, template 2, refinement template 0
    sd.U8(2);
    sd.U8(0xFF);
    // Refinement template 0 takes four AT bytes, here all -1.
    for (int i = 0; i < 4; ++i)
        sd.U8(0xFF);
    sd.U32(2);
    sd.U32(2);
    TMQEncoder e;
    TIntegerEncoder dh, dw, ai, rdx, rdy, ex, dt, fs, ds, ri;
    // Two inputs plus two new symbols make four, so IDs take 2 bits.
    TIAIDEncoder iaid(2);
    std::vector<uint8_t> refinement(1 << 13, 0);
    // Height class 7, first symbol 9 wide. An instance count of 1 makes it a refinement of one
    // symbol, ID 1, at offsets 0 and 0.
    dh.Encode(e, 7);
    dw.Encode(e, 9);
    ai.Encode(e, 1);
    iaid.Encode(e, 1);
    rdx.Encode(e, 0);
    rdy.Encode(e, 0);
    EncodeRefinement(e, refinement, refined, input[1], 0, 0, 0);
    // Width 9 + 6 = 15, then 2 instances, making an aggregate coded like a small text region.
    dw.Encode(e, 6);
    ai.Encode(e, 2);
    // Initial strip T 0, the strip's DT 0 and first S 0, then symbol 0 unrefined (RI 0), a DS of
    // 2, and symbol 1 unrefined.
    dt.Encode(e, 0);
    dt.Encode(e, 0);
    fs.Encode(e, 0);
    iaid.Encode(e, 0);
    ri.Encode(e, 0);
    ds.Encode(e, 2);
    iaid.Encode(e, 1);
    ri.Encode(e, 0);
    // OOB ends the strip, then the height class.
    ds.Encode(e, std::nullopt);
    dw.Encode(e, std::nullopt);
    // Export runs: skip the 2 inputs, then export the 2 new symbols.
    ex.Encode(e, 2);
    ex.Encode(e, 2);
    sd.Append(e.Finish());

    // The text region refers only to the new dictionary, whose exported symbols are numbered 0 and
    // 1.
    const std::vector<TBits> made = {refined, aggregate};
    // Symbol 0 at S = 1 ends at 9, so symbol 1 in the same strip codes DS = 12 - 9 = 3.
    const std::vector<TInstance> instances = {{0, 1, 2}, {1, 12, 2}};
    const std::vector<uint8_t> stream =
        PageStream(40, 20,
                   {{0, {}, SymbolDictionaryData(input)},
                    {0, {1}, sd.Bytes},
                    {6, {2}, TextRegionData(40, 20, 0, 0, 0, made, instances, 1, false)}});
    TBits page(40, 20);
    for (const TInstance& in : instances)
        Draw(page, made[in.Id], in.S, in.T);
    std::string error;
    EXPECT_TRUE(Decoded(stream, {}, &error) == page) << error;
    ExpectOracleAgrees(stream, page);
}

TEST(JBIG2Decoder, AggregateSymbolWhoseDataRunsOutStopsAtOnce)
{
    // Aggregate symbols that declare 2^30 instances with data for none: past
    // the data the Huffman reader gives 0 bits and the arithmetic decoder 1
    // bits for ever, and the Huffman one once decoded instances until the
    // budget ran dry (the same stream is a finding of fuzz_jbig2).
    for (const bool huffman : {true, false}) {
        SCOPED_TRACE(huffman);
        TSegmentWriter sd;
        if (huffman) {
            // Huffman with refinement and aggregation, plus bit 12, which leaves out the
            // refinement AT bytes that the previous test's template 0 needed.
            sd.U16(1 | 2 | 1 << 12);
            sd.U32(1);
            sd.U32(1);
            TBitWriter w;
            StandardEncoder(4).Encode(w, 7);
            StandardEncoder(2).Encode(w, 9);
            // Table 1 codes an aggregate instance count of 2^30, and no instance data follows.
            StandardEncoder(1).Encode(w, 1 << 30);
            sd.Append(w.Bytes);
        } else {
            sd.U16(2 | 2 << 10 | 1 << 12);
            sd.U8(2);
            sd.U8(0xFF);
            sd.U32(1);
            sd.U32(1);
            TMQEncoder e;
            TIntegerEncoder dh, dw, ai;
            dh.Encode(e, 7);
            dw.Encode(e, 9);
            ai.Encode(e, 1 << 30);
            sd.Append(e.Finish());
        }
        const std::vector<uint8_t> stream =
            PageStream(40, 20, {{0, {}, SymbolDictionaryData({Shapes(5, 7, 1)})}, {0, {1}, sd.Bytes}});
        std::string error;
        // The symbol never completes, so nothing is placed and the page stays blank.
        EXPECT_TRUE(Decoded(stream, {}, &error) == TBits(40, 20));
        if (huffman)
            EXPECT_NE(error.find("ran out"), std::string::npos) << error;
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST(JBIG2Decoder, FileWithHeaderInEitherOrganisation)
{
    const TBits first = Shapes(30, 20, 4), second = Shapes(30, 20, 5);
    const std::vector<uint8_t> page = PageInformation(30, 20);
    const std::vector<uint8_t> region = GenericRegionData(first, 1, DefaultAT(1), false);
    for (const bool sequential : {true, false}) {
        SCOPED_TRACE(sequential);
        TSegmentWriter w;
        // The file header: its fixed 8 signature bytes, an organisation flags byte and the page
        // count.
        w.Append({0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A});
        // 1 selects sequential organisation, with each header followed by its data; 0 selects
        // random access, with all headers first and the data parts after them in the same order.
        w.U8(sequential ? 1 : 0);
        w.U32(2);
        TSegmentWriter data;
        // A second page follows; the decoder delivers the first.
        auto segment = [&](uint32_t number, uint8_t type, uint32_t pageNumber, const std::vector<uint8_t>& bytes) {
            if (sequential) {
                w.Segment(number, type, {}, pageNumber, bytes);
                return;
            }
            TSegmentWriter h;
            h.Segment(number, type, {}, pageNumber, {});
            // The header was written for empty data, so its last four bytes, the data length, are
            // replaced with the real size.
            h.Bytes.resize(h.Bytes.size() - 4);
            h.U32(static_cast<uint32_t>(bytes.size()));
            w.Append(h.Bytes);
            data.Append(bytes);
        };
        segment(0, PageInfoType, 1, page);
        segment(1, 38, 1, region);
        segment(2, EndOfPageType, 1, {});
        segment(3, PageInfoType, 2, page);
        segment(4, 38, 2, GenericRegionData(second, 1, DefaultAT(1), false));
        segment(5, EndOfPageType, 2, {});
        TSegmentWriter end;
        // End-of-file segment, type 51 on page 0, which closes the header list before the data
        // parts.
        end.Segment(6, 51, {}, 0, {});
        w.Append(end.Bytes);
        w.Append(data.Bytes);
        std::string error;
        // Only the first page comes back.
        EXPECT_TRUE(Decoded(w.Bytes, {}, &error) == first) << error;
        // The input is a full file with its header, so jbig2dec runs without -e.
        const std::optional<TBits> oracle = Jbig2dec(w.Bytes, {}, false);
        if (oracle) {
            EXPECT_TRUE(*oracle == first);
        }
    }
}
