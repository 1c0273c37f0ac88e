/*
 * Tests the PDF stream filters against encoders written in this file. Each helper below turns
 * plain bytes into predictor rows, ASCII85, LZW, hex or run-length data. The tests decode that
 * data through the library's functions, through a stream object's filter chain or through the
 * piecewise filter stream, and compare the result with the plain bytes. Each test makes its own
 * TPDFContext, which carries the limits and collects the warnings, so warning counts are checked
 * per context. One test compares the decoded bytes with the output of the qpdf command-line tool,
 * and the streamed tests compare reading in pieces with one whole decode, bytes and warnings
 * alike.
 */
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFFilterStream.h"
#include "pdf/document/PDFStructure.h"

#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

using namespace pw::pdf;

namespace {

// --- encoders used to make test data ---

std::string Bytes(std::initializer_list<int> values)
{
    // Each int is narrowed to one char that keeps its low byte, so byte values up to 255 can be
    // written as plain numbers in a list.
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The seeded mt19937 makes each call with the same seed repeat its bytes. The alphabet narrows
// each value to 0 to alphabet-1: 7 gives bytes 0 to 6, which makes repeats and runs likely.
std::string RandomBytes(std::size_t n, unsigned seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() % alphabet);
    return s;
}

// PNG row filtering with the given type per row (cycled), bpp bytes per pixel.
std::string PNGEncode(const std::string& data, std::size_t rowLength, std::size_t bpp, const std::vector<int>& types)
{
    std::string out;
    // Only whole rows are encoded; a remainder shorter than rowLength is dropped.
    const std::size_t rows = data.size() / rowLength;
    for (std::size_t r = 0; r < rows; ++r) {
        // Row types cycle: with {0, 1, 2}, row 3 uses type 0 again.
        const int type = types[r % types.size()];
        // Each encoded row starts with its type byte, so the output holds rows * (rowLength + 1)
        // bytes.
        out += static_cast<char>(type);
        for (std::size_t i = 0; i < rowLength; ++i) {
            auto at = [&](std::size_t row, std::size_t col) -> int {
                return static_cast<unsigned char>(data[row * rowLength + col]);
            };
            const int x = at(r, i);
            // a is the byte bpp places to the left in the same row, b the byte above and c the
            // byte above-left. Each is zero outside the image.
            const int a = i >= bpp ? at(r, i - bpp) : 0;
            const int b = r > 0 ? at(r - 1, i) : 0;
            const int c = r > 0 && i >= bpp ? at(r - 1, i - bpp) : 0;
            int predicted = 0;
            switch (type) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // Integer division truncates: a=3 and b=4 predict 3.
                predicted = (a + b) / 2;
                break;
            case 4: {
                // Paeth picks whichever of a, b or c is nearest p = a + b - c, with ties going to
                // a, then b. For a=3, b=10, c=4: p=9, the distances are 6, 1 and 5, so b is
                // chosen.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                break;
            }
            // Type 0, and any type above 4, predicts zero, so the byte is stored unchanged.
            default:
                break;
            }
            // The difference wraps modulo 256: x=2 against a prediction of 5 stores 253.
            out += static_cast<char>((x - predicted) & 0xFF);
        }
    }
    return out;
}

std::string TIFFEncode(const std::string& data, std::size_t rowLength, std::size_t bpp)
{
    // Starting from a copy keeps a trailing partial row unchanged, since the loop below touches
    // whole rows only.
    std::string out = data;
    for (std::size_t r = 0; r < data.size() / rowLength; ++r) {
        // Operands are read from data, the unchanged input, so the order of the loop does not
        // matter. The first bpp bytes of each row stay as they are; with bpp 3, byte 5 becomes
        // data[5] - data[2].
        for (std::size_t i = rowLength; i-- > bpp;)
            out[r * rowLength + i] = static_cast<char>(data[r * rowLength + i] - data[r * rowLength + i - bpp]);
    }
    return out;
}

std::string ASCII85Encode(const std::string& data)
{
    std::string out;
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        // Four bytes make one big-endian 32-bit number.
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(data[i + k]);
        // An all-zero group becomes the single 'z'.
        if (v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        // Five base-85 digits, most significant first, each offset from '!'.
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, 5);
        // A newline follows a group whenever the length has just passed a multiple of 70, so the
        // decoder has to skip line breaks inside the data.
        if (out.size() % 70 < 5)
            out += '\n';
    }
    // A final group of 1 to 3 bytes is padded with zeros and written as rest + 1 digits: two bytes
    // give three digits. A padded group is never written as 'z'.
    if (const std::size_t rest = data.size() - i) {
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < rest ? static_cast<unsigned char>(data[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, rest + 1);
    }
    return out + "~>";
}

// LZW as PDF writers make it: most significant bit first, a clear code at the
// start and whenever the table is nearly full, the end code at the end.
std::string LZWEncode(const std::string& data, bool earlyChange)
{
    std::string out;
    uint64_t buffer = 0;
    int bits = 0;
    // With early change each width switch comes one code sooner, through the threshold (1 << w) -
    // 1 - ec.
    const int ec = earlyChange ? 1 : 0;
    int emitted = 0; // codes since the last clear
    // emitted counts the codes written since the last clear, so 255 + emitted follows the next
    // free table code. Nine bits last until 255 + emitted reaches 510 with early change, at
    // emitted 255, or reaches 511 without it, at emitted 256.
    auto width = [&] {
        int w = 9;
        while (w < 12 && 255 + emitted >= (1 << w) - 1 - ec)
            ++w;
        return w;
    };
    auto put = [&](int code) {
        // emitted is 0 only for the very first clear code. A later clear code goes out at the
        // width reached before the reset, because clear() calls put before it sets emitted back to
        // 0.
        const int w = emitted == 0 ? 9 : width();
        // Codes are packed most significant bit first. New bits enter below the old ones, and
        // whole bytes leave from the top. Bits above the pending ones may fall off the 64-bit
        // buffer, but only the low bits are ever read.
        buffer = buffer << w | static_cast<uint64_t>(code);
        bits += w;
        while (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    // Keys are strings of two or more bytes, with codes from 258 up. A single byte is its own code
    // 0 to 255, 256 is clear and 257 is the end.
    std::map<std::string, int> table;
    int next = 258;
    auto clear = [&] {
        put(256);
        emitted = 0;
        table.clear();
        next = 258;
    };
    clear();
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        // A single byte is always known, so w grows until adding c gives a string that is not in
        // the table.
        if (wc.size() == 1 || table.count(wc)) {
            w = wc;
            continue;
        }
        ++emitted;
        // Writes the longest known prefix, then gives the new string wc the next code.
        put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
        table[wc] = next++;
        w = std::string(1, c);
        // At 4000 entries, below the 4096 that 12 bits can address, the pending one-byte string is
        // written and the table is cleared. The width lambda therefore never has to go past 12.
        if (next >= 4000) {
            ++emitted;
            put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
            w.clear();
            clear();
        }
    }
    // Flushes the string still pending when the data ends; empty input leaves nothing to flush.
    if (!w.empty()) {
        ++emitted;
        put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
    }
    // The end code counts as emitted, so its width follows the table like any other code.
    ++emitted;
    put(257);
    // The last partial byte is padded with zero bits at the low end.
    if (bits > 0)
        out += static_cast<char>((buffer << (8 - bits)) & 0xFF);
    return out;
}

std::string HexEncode(const std::string& data)
{
    std::string hex;
    for (unsigned char c : data)
        hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
    return hex + ">";
}

// Runs of three or more equal bytes as repeats, the rest as literal runs.
std::string RunLengthEncode(const std::string& data)
{
    std::string out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = 1;
        // A repeat run is at most 128 bytes long.
        while (i + run < data.size() && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            // The length byte for a repeat is 257 - run: 3 bytes give 254, and 128 bytes give 129.
            out += static_cast<char>(257 - run);
            out += data[i];
            i += run;
            continue;
        }
        std::size_t literal = 0;
        // A literal run stops before the next three equal bytes or at 128 bytes, so a pair of
        // equal bytes stays inside the literal.
        while (i + literal < data.size() && literal < 128 &&
               !(i + literal + 2 < data.size() && data[i + literal] == data[i + literal + 1] &&
                 data[i + literal] == data[i + literal + 2]))
            ++literal;
        // literal is at least 1 here, because a run of three at i was handled above, so the length
        // byte literal - 1 lies in 0 to 127.
        out += static_cast<char>(literal - 1);
        out += data.substr(i, literal);
        i += literal;
    }
    // The byte 128 marks the end of the data.
    return out + static_cast<char>(128);
}

std::string UndoPredictorCopy(std::string data, int32_t predictor, int32_t colors, int32_t bits, int32_t columns)
{
    // The data is taken by value and changed in place, so the caller gets the result as a return
    // value. Keep is the mode chosen for a trailing partial row.
    UndoPredictor(data, predictor, colors, bits, columns, TPDFPartialRow::Keep);
    return data;
}

TPDFDictionary* Parms(TPDFStructure& store, std::initializer_list<std::pair<const char*, double>> values)
{
    // The values are doubles, so integer parameters such as Columns are stored as numerics built
    // from them.
    TPDFDictionary* dict = store.NewDictionary();
    for (const auto& [key, value] : values)
        dict->SetValue(key, store.NewNumeric(value));
    return dict;
}

// --- predictors ---

TEST(PDFFilters, PNGPredictorRowTypes)
{
    TPDFContext context;
    // Values 0 to 6 fill 12 rows of five bytes. The types cycle through 0 to 4 and then 2, so each
    // PNG type meets rows that have data above and to the left.
    const std::string plain = RandomBytes(5 * 12, 1, 7);
    const std::string encoded = PNGEncode(plain, 5, 1, {0, 1, 2, 3, 4, 2});
    // The parameters are predictor, colours, bits and columns. {12, 1, 8, 5} is PNG with one 8-bit
    // colour and five columns: a type byte and five data bytes per row.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(encoded), {12, 1, 8, 5}), plain);

    // Type 5 is passed through; an Up row at the top is unchanged; a trailing
    // incomplete row is dropped.
    std::string data = Bytes({5, 1, 2, 2, 7, 8, 0, 3, 4, 2});
    // These are rows of three bytes. Type 5 yields 1,2. Up adds the row above: 7+1=8 and 8+2=10.
    // Type 0 yields 3,4. The lone trailing 2 is dropped.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(data), {10, 1, 8, 2}), Bytes({1, 2, 8, 10, 3, 4}));
    data = Bytes({2, 9, 9, 1, 1, 1});
    // Up in the first row adds zeros, giving 9,9. Sub then yields 1 and 1+1=2.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(data), {10, 1, 8, 2}), Bytes({9, 9, 1, 2}));
}

TEST(PDFFilters, PredictorBytesPerPixel)
{
    TPDFContext context;
    struct Case {
        int colors, bits, columns;
        std::size_t bpp;
    };
    // bpp is the expected number of bytes per pixel, rounded up and never below one. Three colours
    // of 4 bits make 12 bits, which is 2 bytes; one bit per pixel still gives 1.
    for (const Case& c : {Case{3, 8, 4, 3}, Case{3, 16, 3, 6}, Case{3, 4, 4, 2}, Case{1, 1, 16, 1}, Case{4, 8, 2, 4}}) {
        // A row takes whole bytes: 3 colours x 4 bits x 4 columns = 48 bits = 6 bytes, and 1 x 1 x
        // 16 = 16 bits = 2 bytes.
        const std::size_t rowLength = (std::size_t(c.colors) * c.bits * c.columns + 7) / 8;
        const std::string plain = RandomBytes(rowLength * 6, c.bpp);
        const std::string encoded = PNGEncode(plain, rowLength, c.bpp, {1, 3, 4});
        // Predictor 11 reads the same PNG rows as 12, since the type byte of each row picks the
        // filter.
        EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(encoded), {11, c.colors, c.bits, c.columns}), plain)
            << c.colors << "x" << c.bits;
    }
    const std::string plain = RandomBytes(12 * 4, 9);
    // Predictor 2 is TIFF. Three 8-bit colours give bpp 3, and 4 columns give rows of 12 bytes.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(TIFFEncode(plain, 12, 3)), {2, 3, 8, 4}), plain);
}

TEST(PDFFilters, PredictorLayoutsThatDoNotFit)
{
    TPDFContext context;
    const std::string plain = RandomBytes(40, 3);
    const std::string deflated = CompressText(plain);
    // Columns 0 (or no colours, no bits) is no predictor at all.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 1, 8, 0}), plain);
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 0, 8, 4}), plain);
    // Negative bits count as no predictor, like zero colours.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 1, -8, 4}), plain);
    // Rows longer than the data, including sizes that overflow 32 bits, give nothing.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 1, 8, 100}), "");
    // The product of colours, bits and columns exceeds 32 bits here and in the next case (65536
    // cubed is 2^48). The test expects empty output, not a wrapped, small row length.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 2147483647, 2147483647, 2147483647}), "");
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {2, 65536, 65536, 65536}), "");
    // Predictors 3 to 9 only cut the data into rows.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {5, 1, 8, 15}), plain.substr(0, 30));
    // Input that is not zlib data decodes to nothing.
    EXPECT_EQ(FlateDecodeWithPredictor(context, "not zlib", {12, 1, 8, 4}), "");
}

// --- zlib ---

TEST(PDFFilters, InflateKeepsWhatItCanAndStopsAtTheLimit)
{
    TPDFContext context;
    // 200000 bytes of 16 values, long enough to span many deflate blocks.
    const std::string plain = RandomBytes(200000, 5, 16);
    const std::string deflated = CompressText(plain);
    EXPECT_EQ(DecompressText(context, deflated), plain);
    EXPECT_EQ(CompressText(""), "");
    EXPECT_EQ(DecompressText(context, ""), "");

    // Half of the compressed data must still inflate to a non-empty prefix of plain; its exact
    // size is not checked.
    const std::string cut = DecompressText(context, deflated.substr(0, deflated.size() / 2));
    EXPECT_GT(cut.size(), 0u);
    EXPECT_EQ(cut, plain.substr(0, cut.size()));

    std::string damaged = deflated;
    damaged[deflated.size() / 3] ^= 0x55;
    damaged[deflated.size() / 3 + 1] ^= 0x55;
    // Warnings from earlier calls are cleared, so the count below belongs to the damaged input
    // alone.
    context.ClearWarnings();
    EXPECT_NE(DecompressText(context, damaged), plain);
    EXPECT_EQ(context.WarningCount(), 1u);
    // A first block of a reserved type: nothing inflated before the fault.
    EXPECT_EQ(DecompressText(context, Bytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF})), "");

    // The third argument caps the output at 1000 bytes.
    EXPECT_EQ(DecompressText(context, deflated, 1000), plain.substr(0, 1000));
    // With 9 columns a PNG row takes 10 inflated bytes. The 1000-byte cap holds 100 rows, which
    // give 900 bytes once the type bytes are removed.
    EXPECT_EQ(FlateDecodeWithPredictor(context, deflated, {12, 1, 8, 9}, 1000).size(), 1000u / 10 * 9);
}

// zlib data in two parts: the first ends on a full flush, so that what follows
// can be replaced without touching it; finish false stops at the flush.
std::string DeflateInTwoParts(const std::string& first, const std::string& second, bool finish = true)
{
    // Zero-initialised, so zlib uses its default allocator.
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    // The buffer has room for both parts plus 1024 bytes, so a single deflate call for each part
    // fits.
    std::string out(first.size() + second.size() + 1024, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(first.data()));
    zs.avail_in = static_cast<uInt>(first.size());
    // Z_FULL_FLUSH byte-aligns the output and resets the dictionary, so nothing after this point
    // refers back into first.
    EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    if (finish) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(second.data()));
        zs.avail_in = static_cast<uInt>(second.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    }
    // Without finish there is no final block and no Adler-32 trailer, only the flushed data.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(PDFFilters, FlateFaultsKeepWhatInflatedWithAWarning)
{
    const std::string first = RandomBytes(5000, 41, 20);
    const std::string second = RandomBytes(3000, 42, 20);
    const std::string whole = DeflateInTwoParts(first, second);

    struct Case {
        const char* what;
        std::string data;
        std::string expected;
        const char* warning; // part of the message
    };
    std::string badChecksum = whole;
    // Flips a bit in the last byte, which belongs to the Adler-32 trailer. All the data inflates,
    // but the check fails.
    badChecksum.back() ^= 0x01;
    // After the flush point a final block of the reserved type 3 stands in for the rest.
    const std::string midFault = DeflateInTwoParts(first, "", false) + Bytes({0x07, 0xFF, 0xFF});
    const Case cases[] = {
        {"checksum", badChecksum, first + second, "Adler-32"},
        {"middle", midFault, first, "damaged"},
        {"cut", whole.substr(0, whole.size() - 4), first + second, "ends early"},
        {"whole", whole, first + second, nullptr},
    };
    for (const Case& c : cases) {
        TPDFContext context;
        // NoCallerLimit leaves only the context's own limit. 7 is the object number the warning
        // must carry.
        EXPECT_EQ(DecompressText(context, c.data, NoCallerLimit, 7), c.expected) << c.what;
        if (!c.warning) {
            EXPECT_TRUE(context.Warnings().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(context.Warnings().size(), 1u) << c.what;
        EXPECT_NE(context.Warnings()[0].Message.find(c.warning), std::string::npos) << context.Warnings()[0].Message;
        EXPECT_EQ(context.Warnings()[0].ObjectNumber, 7);
    }

    // Through a stream, the warning names the stream's object.
    TPDFContext context;
    TPDFStructure store(context);
    TPDFStream* stream = store.NewStreamWithDictionary(nullptr, badChecksum);
    stream->GetDictionary()->SetValue("Filter", store.NewName("FlateDecode"));
    // The stream becomes object 12, which the Flate warning must report.
    stream->SetIndirect(12, 0);
    EXPECT_EQ(stream->GetDecodedData(), first + second);
    ASSERT_EQ(context.Warnings().size(), 1u);
    EXPECT_EQ(context.Warnings()[0].ObjectNumber, 12);
}

TEST(PDFFilters, EachContextHasItsOwnLimits)
{
    TPDFLimits small;
    // A 4096-byte decoded limit in this context only; the other context keeps the default.
    small.DecodedStreamLimit = 4096;
    TPDFContext limited(small);
    TPDFContext standard;
    EXPECT_EQ(standard.Limits().DecodedStreamLimit, DefaultDecodedStreamLimit);
    TPDFStructure limitedStore(limited);
    TPDFStructure standardStore(standard);
    const std::string plain(100000, 'x');
    // The same 100000 bytes go into both stores. Only the stream of the limited context is cut, at
    // 4096 bytes, with one warning.
    TPDFStream* a = limitedStore.NewStream(plain, true);
    TPDFStream* b = standardStore.NewStream(plain, true);
    EXPECT_EQ(a->GetDecodedData(), plain.substr(0, 4096));
    EXPECT_EQ(b->GetDecodedData(), plain);
    EXPECT_EQ(limited.WarningCount(), 1u);
    EXPECT_EQ(standard.WarningCount(), 0u);
    // A caller's own limit only lowers the job's.
    EXPECT_EQ(b->GetDecodedData(100), plain.substr(0, 100));
    // A caller limit of zero yields nothing.
    EXPECT_EQ(b->GetDecodedData(0), "");
    // 2^40 is above the context's 4096, so the smaller one wins.
    EXPECT_EQ(a->GetDecodedData(std::size_t(1) << 40), plain.substr(0, 4096));
    TPDFLZWDecompressor lzw(limited);
    // The decompressor takes its limit from the context it is built with.
    EXPECT_EQ(lzw.Limit, 4096u);

    // Warnings beyond the kept maximum are only counted; the callback sees the kept ones.
    TPDFLimits few;
    few.MaxWarnings = 2;
    TPDFContext context(few);
    std::vector<std::string> logged;
    context.SetWarningCallback([&](const TPDFWarning& warning) { logged.push_back(warning.Message); });
    for (int i = 0; i < 5; ++i)
        context.Warn("damage " + std::to_string(i), i, 100 + i);
    EXPECT_EQ(context.Warnings().size(), 2u);
    EXPECT_EQ(context.WarningCount(), 5u);
    // Only the two kept warnings reach the callback; the other three only raise WarningCount.
    EXPECT_EQ(logged, (std::vector<std::string>{"damage 0", "damage 1"}));
    EXPECT_EQ(context.Warnings()[1].Offset, 101);
    context.ClearWarnings();
    EXPECT_EQ(context.WarningCount(), 0u);
}

// --- ASCII85 and ASCIIHex ---

TEST(PDFFilters, ASCII85)
{
    TPDFContext context;
    struct Case {
        const char* text;
        std::string bytes;
    };
    // The cases cover the 'z' shorthand, whitespace and newlines inside the text, partial final
    // groups, a single digit that makes no byte, missing "~>", empty input and the largest group.
    // The out-of-range group "uuuuu~>" is expected to give four zero bytes.
    for (const Case& c : {Case{"z~>", std::string(4, '\0')}, Case{"9jqo^~>", "Man "},
                          Case{"9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
                          Case{" 9j\nqo ^ B l~>\n", "Man i"}, Case{"9jq~>", "Ma"}, Case{"9~>", ""}, Case{"9jqo^", ""},
                          Case{"", ""}, Case{"s8W-!~>", std::string(4, '\xFF')}, Case{"uuuuu~>", std::string(4, '\0')}})
        EXPECT_EQ(DecodeASCII85(context, c.text), c.bytes) << c.text;
    // 1009 bytes: the group at 1004 to 1007 is all zeros and becomes 'z', and the byte at 1008
    // forms a final one-byte group.
    const std::string data = RandomBytes(1001, 4) + std::string(8, '\0');
    EXPECT_EQ(DecodeASCII85(context, ASCII85Encode(data)), data);
    EXPECT_EQ(DecodeASCII85(context, ASCII85Encode(data), 10), data.substr(0, 10));
    // Cut at the limit, a long run of "z" still needs its "~>".
    const std::string zeros = std::string(1000, 'z');
    // 1000 'z' would give 4000 bytes; the limit keeps 9 of them.
    EXPECT_EQ(DecodeASCII85(context, zeros + "~>", 9), std::string(9, '\0'));
    EXPECT_EQ(DecodeASCII85(context, zeros + "~", 9), "");
    // A limit equal to the full size keeps everything.
    EXPECT_EQ(DecodeASCII85(context, zeros + "~>", 4000), std::string(4000, '\0'));
}

TEST(PDFFilters, ASCIIHex)
{
    TPDFContext context;
    EXPECT_EQ(DecodeASCIIHex(context, "48 65 6c6C6f>"), "Hello");
    // An odd last digit is padded with 0, giving 0x40. Text after '>' is ignored.
    EXPECT_EQ(DecodeASCIIHex(context, "4>ff"), Bytes({0x40}));
    // Characters that are not hex digits, here 'x' and a newline, are skipped without ending the
    // data.
    EXPECT_EQ(DecodeASCIIHex(context, "41x42\n43"), "ABC");
    EXPECT_EQ(DecodeASCIIHex(context, ">"), "");
    // The limit of 2 keeps the first two bytes.
    EXPECT_EQ(DecodeASCIIHex(context, "414243", 2), "AB");
}

// --- LZW ---

TEST(PDFFilters, LZWKnownSample)
{
    TPDFContext context;
    // 256 45 258 258 65 259 66 257 in nine-bit codes.
    const std::string encoded = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    TPDFLZWDecompressor decoder(context);
    // The known sample uses nine-bit codes throughout, written with early change on.
    decoder.EarlyChange = true;
    EXPECT_EQ(decoder.Decompress(encoded), "-----A---B");
    // The encoder above must reproduce the same bytes exactly.
    EXPECT_EQ(LZWEncode("-----A---B", true), encoded);
}

TEST(PDFFilters, LZWEarlyChangeOnAndOff)
{
    TPDFContext context;
    // Long enough to pass every code-size change and several clear codes.
    const std::string data = RandomBytes(60000, 7, 4) + RandomBytes(30000, 8, 256);
    for (bool early : {true, false}) {
        const std::string encoded = LZWEncode(data, early);
        TPDFLZWDecompressor right(context);
        right.EarlyChange = early;
        EXPECT_EQ(right.Decompress(encoded), data) << early;
        TPDFLZWDecompressor wrong(context);
        wrong.EarlyChange = !early;
        // The other early-change setting reads the codes at the wrong widths after the first
        // switch, so the output must differ.
        EXPECT_NE(wrong.Decompress(encoded), data) << early;
    }
}

TEST(PDFFilters, LZWOddInput)
{
    TPDFContext context;
    TPDFLZWDecompressor decoder(context);
    // No end code: decoding stops where the data ends, without invented bytes.
    std::string encoded = LZWEncode("ABABABA", true);
    // Dropping the last two bytes removes the end code and part of the code before it.
    encoded.resize(encoded.size() - 2);
    const std::string partial = decoder.Decompress(encoded);
    // Whatever comes out must be a prefix of the input.
    EXPECT_EQ(partial, std::string("ABABABA").substr(0, partial.size()));
    EXPECT_EQ(decoder.Decompress(""), "");
    // A table that fills up without a clear code keeps redefining its last code.
    const std::string full = RandomBytes(20000, 11);
    EXPECT_GT(decoder.Decompress(full).size(), 0u);
    decoder.Limit = 100;
    // The limit caps the output of the same input at 100 bytes.
    EXPECT_LE(decoder.Decompress(full).size(), 100u);
    // Least significant bit first reads the same codes the other way round.
    TPDFLZWDecompressor lsb(context);
    lsb.MostSignificantBitFirst = false;
    lsb.EarlyChange = true;
    // 256, 65, 66, 257 packed from the low bits up.
    uint64_t bits = 256 | uint64_t(65) << 9 | uint64_t(66) << 18 | uint64_t(257) << 27;
    std::string packed;
    // Five bytes hold the 36 bits of four nine-bit codes, lowest byte first.
    for (int i = 0; i < 5; ++i)
        packed += static_cast<char>((bits >> (8 * i)) & 0xFF);
    EXPECT_EQ(lsb.Decompress(packed), "AB");
}

// --- the filter chain ---

TEST(PDFFilters, ChainOfASCII85AndFlateWithPNGPredictor)
{
    TPDFStructure store;
    const std::string plain = RandomBytes(5 * 20, 21, 9);
    // Encoded inside out, so decoding runs ASCII85 first and Flate second.
    const std::string raw = ASCII85Encode(CompressText(PNGEncode(plain, 5, 1, {2, 1, 4, 3, 0})));
    TPDFStream* stream = store.NewStream(raw, false);
    TPDFDictionary* dict = stream->GetDictionary();
    // Filters are listed in decoding order, each paired with the DecodeParms entry at the same
    // index.
    dict->SetValue("Filter", store.NewArrayOfObjects({store.NewName("ASCII85Decode"), store.NewName("FlateDecode")}));
    dict->SetValue("DecodeParms",
                   store.NewArrayOfObjects({store.NewNull(), Parms(store, {{"Predictor", 12}, {"Columns", 5}})}));
    EXPECT_EQ(stream->GetDecodedData(), plain);

    // The same parameters under /DP, a single parameter dictionary for a single filter.
    TPDFStream* dp = store.NewStream(CompressText(PNGEncode(plain, 4, 1, {4})), false);
    dp->GetDictionary()->SetValue("Filter", store.NewName("FlateDecode"));
    dp->GetDictionary()->SetValue("DP", Parms(store, {{"Predictor", 12}, {"Columns", 4}}));
    EXPECT_EQ(dp->GetDecodedData(), plain);
}

TEST(PDFFilters, ChainFollowsReferencesAndSkipsUnknownFilters)
{
    TPDFContext context;
    TPDFStructure store(context);
    std::map<int, TPDFObject*> objects;
    // Resolves references through the map; an unknown number yields null.
    store.ReferenceLookup = [&](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
        auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second;
    };
    const std::string plain = "0123456789abcdef" + std::string(40, 'z');
    // The array mixes a direct name, a reference to the name RL, a number and an unknown name.
    objects[1] = store.NewArrayOfObjects({store.NewName("AHx"), store.NewIndRef(2, 0), store.NewNumeric(3),
                                          store.NewName("NoSuchDecode"), store.NewName("Fl")});
    objects[2] = store.NewName("RL");
    objects[3] = store.NewNumeric(4);
    // Built inside out: PNG Sub rows of 4, deflate, run-length, hex. Decoding runs AHx, RL and Fl.
    TPDFStream* stream = store.NewStream(HexEncode(RunLengthEncode(CompressText(PNGEncode(plain, 4, 1, {1})))), false);
    stream->GetDictionary()->SetValue("Filter", store.NewIndRef(1, 0));
    TPDFDictionary* parms = store.NewDictionary();
    parms->SetValue("Predictor", store.NewNumeric(12));
    // Columns is a reference to the number 4, so parameters are resolved through ReferenceLookup
    // too.
    parms->SetValue("Columns", store.NewIndRef(3, 0));
    stream->GetDictionary()->SetValue(
        "DecodeParms", store.NewArrayOfObjects({store.NewNull(), store.NewNull(), store.NewNull(), parms}));
    stream->SetIndirect(9, 0);
    // Only the names count as filters: AHx, RL, NoSuchDecode (skipped), Fl.
    EXPECT_EQ(stream->GetDecodedData(), plain);
    ASSERT_EQ(context.Warnings().size(), 1u);
    EXPECT_NE(context.Warnings()[0].Message.find("NoSuchDecode"), std::string::npos);
    EXPECT_EQ(context.Warnings()[0].ObjectNumber, 9);

    TPDFStream* lzw = store.NewStream(LZWEncode(plain, false), false);
    lzw->GetDictionary()->SetValue("Filter", store.NewName("LZWDecode"));
    // The encoder ran with early change off, so EarlyChange 2 must decode as off.
    lzw->GetDictionary()->SetValue("DecodeParms", Parms(store, {{"EarlyChange", 2}}));
    EXPECT_EQ(lzw->GetDecodedData(), plain); // anything but 1 is off
}

TEST(PDFFilters, OneNameTableForStreamsAndInlineImages)
{
    struct Case {
        const char* name;
        TPDFFilter filter;
        bool codec;
    };
    // Names must match case exactly, so "flatedecode" is Unknown. JBIG2 and JPX are listed only
    // under their long names.
    for (const Case& c :
         {Case{"AHx", TPDFFilter::ASCIIHex, false}, Case{"ASCIIHexDecode", TPDFFilter::ASCIIHex, false},
          Case{"A85", TPDFFilter::ASCII85, false}, Case{"ASCII85Decode", TPDFFilter::ASCII85, false},
          Case{"LZW", TPDFFilter::LZW, false}, Case{"LZWDecode", TPDFFilter::LZW, false},
          Case{"Fl", TPDFFilter::Flate, false}, Case{"FlateDecode", TPDFFilter::Flate, false},
          Case{"RL", TPDFFilter::RunLength, false}, Case{"RunLengthDecode", TPDFFilter::RunLength, false},
          Case{"CCF", TPDFFilter::CCITTFax, true}, Case{"CCITTFaxDecode", TPDFFilter::CCITTFax, true},
          Case{"DCT", TPDFFilter::DCT, true}, Case{"DCTDecode", TPDFFilter::DCT, true},
          Case{"JBIG2Decode", TPDFFilter::JBIG2, true}, Case{"JPXDecode", TPDFFilter::JPX, true},
          Case{"Crypt", TPDFFilter::Crypt, false}, Case{"flatedecode", TPDFFilter::Unknown, false},
          Case{"", TPDFFilter::Unknown, false}}) {
        EXPECT_EQ(PDFFilterFromName(c.name), c.filter) << c.name;
        // Only CCITTFax, DCT, JBIG2 and JPX count as image codecs; Crypt does not.
        EXPECT_EQ(IsPDFImageCodec(PDFFilterFromName(c.name)), c.codec) << c.name;
    }

    // An inline image names its filters and parameters with the short keys;
    // the chain stops in front of the image codec and says where.
    TPDFContext context;
    TPDFStructure store(context);
    const std::string jpeg = "\xFF\xD8 not really a JPEG \xFF\xD9";
    TPDFDictionary* image = store.NewDictionary();
    image->SetValue("F", store.NewArrayOfObjects({store.NewName("A85"), store.NewName("Fl"), store.NewName("DCT")}));
    image->SetValue("DP", store.NewArrayOfObjects({store.NewNull(), store.NewNull(), Parms(store, {{"Quality", 1}})}));
    // The second argument selects the inline-image keys F and DP.
    const std::vector<TPDFFilterStep> steps = ReadFilterChain(*image, true);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].Filter, TPDFFilter::DCT);
    // The codec step keeps its parameter dictionary, even though it is not decoded here.
    ASSERT_NE(steps[2].Parms, nullptr);
    std::size_t codec = 0;
    // -1 is the object number. The last argument receives the index of the step where decoding
    // stopped.
    EXPECT_EQ(DecodeFilterChain(context, ASCII85Encode(CompressText(jpeg)), steps, NoCallerLimit, -1, &codec), jpeg);
    // Index 2 is the DCT step.
    EXPECT_EQ(codec, 2u);
    // A stream dictionary's /F is a file, not a filter.
    EXPECT_TRUE(ReadFilterChain(*image).empty());

    // A stream with an image codec decodes only the filters in front of it.
    TPDFStream* stream = store.NewStream(CompressText(jpeg), false);
    stream->GetDictionary()->SetValue(
        "Filter", store.NewArrayOfObjects({store.NewName("FlateDecode"), store.NewName("JPXDecode")}));
    // Flate is undone and the JPX data is returned as it is, with no warning for the codec.
    EXPECT_EQ(stream->GetDecodedData(), jpeg);
    EXPECT_TRUE(context.Warnings().empty());
}

TEST(PDFFilters, RunLength)
{
    TPDFContext context;
    struct Case {
        std::string data;
        std::string bytes;
    };
    // 2 starts a literal of three bytes, "abc". 254 repeats x 257-254 = 3 times. 128 ends the
    // data, so the bytes after it are ignored.
    for (const Case& c : {Case{Bytes({2, 'a', 'b', 'c', 254, 'x', 128, 0, 'q'}), "abcxxx"},
                          Case{Bytes({0, 'a', 129}), "a"},  // a repeat without its byte
                          Case{Bytes({4, 'a', 'b'}), "ab"}, // a literal run cut short
                          Case{Bytes({129, 'z'}), std::string(128, 'z')}, Case{"", ""}})
        EXPECT_EQ(DecodeRunLength(context, c.data), c.bytes);
    const std::string data = RandomBytes(3000, 51, 3);
    EXPECT_EQ(DecodeRunLength(context, RunLengthEncode(data)), data);
    // The limit of 1001 cuts the decoded data mid-run.
    EXPECT_EQ(DecodeRunLength(context, RunLengthEncode(data), 1001), data.substr(0, 1001));
}

TEST(PDFFilters, LZWKeepsATrailingPartialRowFlateDropsIt)
{
    TPDFContext context;
    // 14 bytes: three TIFF rows of four bytes and two left over.
    const std::string plain = RandomBytes(4 * 3 + 2, 61);
    // TIFF rows of four bytes: the last row holds two.
    const std::string tiff = TIFFEncode(plain + std::string(2, '\0'), 4, 1).substr(0, plain.size());
    TPDFLZWDecompressor lzw(context);
    // LZW undoes the predictor on the partial row too and returns all 14 bytes.
    EXPECT_EQ(lzw.DecompressWithParms(LZWEncode(tiff, false), {2, 1, 8, 4}), plain);
    // Flate keeps only the three whole rows, 12 bytes.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(tiff), {2, 1, 8, 4}), plain.substr(0, 12));

    // PNG rows: the last row holds its type byte and two of four bytes.
    const std::string png = PNGEncode(plain + std::string(2, '\0'), 4, 1, {2, 4, 3, 1});
    const std::string cut = png.substr(0, png.size() - 2);
    EXPECT_EQ(lzw.DecompressWithParms(LZWEncode(cut, false), {12, 1, 8, 4}), plain);
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(cut), {12, 1, 8, 4}), plain.substr(0, 12));
    // Less than one row: LZW keeps it, Flate has none.
    EXPECT_EQ(lzw.DecompressWithParms(LZWEncode(Bytes({1, 5, 1}), false), {12, 1, 8, 4}), Bytes({5, 6}));
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(Bytes({1, 5, 1})), {12, 1, 8, 4}), "");
    // A type byte alone is no row.
    EXPECT_EQ(UndoPredictorCopy(Bytes({0, 1, 2, 3, 4, 2}), 12, 1, 8, 4), Bytes({1, 2, 3, 4}));
}

// --- decoded bytes against qpdf ---

struct TFixtureStream {
    // Object number under which the stream is written into the fixture file.
    TPDFStream* Stream;
    int ObjectNumber;
};

// Writes the streams as a minimal PDF with a cross-reference table.
std::string WriteFixturePDF(const std::vector<TFixtureStream>& streams)
{
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    auto object = [&](int number, const std::string& text) {
        // Records the byte offset of each object for the cross-reference table.
        offsets[number] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    };
    // The catalog and the empty page tree take objects 1 and 2, so streams are numbered from 3.
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [ ] /Count 0 >>");
    int last = 2;
    for (const auto& s : streams) {
        object(s.ObjectNumber, s.Stream->WriteText());
        last = std::max(last, s.ObjectNumber);
    }
    const std::size_t xref = pdf.size();
    // The table covers objects 0 to last. Entry 0 is the free-list head with generation 65535.
    pdf += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= last; ++n) {
        char line[32];
        // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, 'n' and the
        // two-byte end " \n".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets.count(n) ? offsets[n] : std::size_t(0));
        pdf += line;
    }
    // startxref gives the byte offset where the "xref" keyword starts.
    pdf += "trailer\n<< /Size " + std::to_string(last + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
}

TEST(PDFFilters, DecodedBytesMatchQpdf)
{
    const std::filesystem::path qpdf = "/usr/bin/qpdf";
    // The test is skipped where the tool is absent, so the suite still runs without it.
    if (!std::filesystem::exists(qpdf))
        GTEST_SKIP() << "qpdf is not installed";

    TPDFStructure store;
    std::vector<TFixtureStream> streams;
    auto add = [&](const std::string& raw, TPDFObject* filter, TPDFObject* parms) {
        TPDFStream* stream = store.NewStream(raw, false);
        stream->GetDictionary()->SetValue("Filter", filter);
        if (parms)
            stream->GetDictionary()->SetValue("DecodeParms", parms);
        // Object numbers start at 3, after the catalog and the page tree.
        streams.push_back({stream, 3 + static_cast<int>(streams.size())});
    };
    auto name = [&](const char* text) { return store.NewName(text); };

    // 3000 bytes of 12 values, then a line of page-content text.
    const std::string text = RandomBytes(3000, 31, 12) + "BT /F1 12 Tf (Hello) Tj ET\n";
    const std::string image = RandomBytes(7 * 3 * 40, 32, 200);
    // 2500 bytes make 500 PNG rows of five bytes.
    add(CompressText(PNGEncode(text.substr(0, 2500), 5, 1, {0, 1, 2, 3, 4})), name("FlateDecode"),
        Parms(store, {{"Predictor", 12}, {"Columns", 5}}));
    add(ASCII85Encode(CompressText(PNGEncode(text.substr(0, 2500), 5, 1, {2, 4}))),
        store.NewArrayOfObjects({name("ASCII85Decode"), name("FlateDecode")}),
        store.NewArrayOfObjects({store.NewNull(), Parms(store, {{"Predictor", 12}, {"Columns", 5}})}));
    add(LZWEncode(text, true), name("LZWDecode"), nullptr);
    add(LZWEncode(text, false), name("LZWDecode"), Parms(store, {{"EarlyChange", 0}}));
    // 70000 bytes of three values pass several 4000-entry clears.
    add(LZWEncode(RandomBytes(70000, 33, 3), true), name("LZWDecode"), nullptr);
    // 7 columns of 3 colours: rows of 21 bytes, bpp 3, and 40 rows in all.
    add(CompressText(PNGEncode(image, 21, 3, {4, 3, 1})), name("FlateDecode"),
        Parms(store, {{"Predictor", 15}, {"Colors", 3}, {"Columns", 7}}));
    add(CompressText(TIFFEncode(image, 21, 3)), name("FlateDecode"),
        Parms(store, {{"Predictor", 2}, {"Colors", 3}, {"Columns", 7}}));
    // The 9 leading zero bytes fill two 'z' groups.
    add(ASCII85Encode(std::string(9, '\0') + text.substr(0, 101)), name("ASCII85Decode"), nullptr);
    // The space inside the hex digits has to be skipped.
    add("48656C6C6F 2C20776F726C64>", name("ASCIIHexDecode"), nullptr);
    add(CompressText(text), name("FlateDecode"), nullptr);

    std::string folderName = (std::filesystem::temp_directory_path() / "pw-filters-XXXXXX").string();
    // mkdtemp needs a writable template ending in XXXXXX and replaces those characters in place,
    // so the string's own buffer is passed.
    ASSERT_NE(mkdtemp(folderName.data()), nullptr);
    const std::filesystem::path folder = folderName;
    const std::filesystem::path file = folder / "filters.pdf";
    {
        // Closing the inner scope flushes and closes the file before qpdf reads it.
        std::ofstream out(file, std::ios::binary);
        out << WriteFixturePDF(streams);
    }

    for (const auto& s : streams) {
        // The file name is ours, made above: no quoting is needed.
        const std::string command = qpdf.string() + " --show-object=" + std::to_string(s.ObjectNumber) +
                                    " --filtered-stream-data " + file.string();
        // popen reads the tool's standard output, which holds the decoded stream data.
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string expected;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            expected.append(buffer, n);
        // The tool must exit with status 0 for each object.
        EXPECT_EQ(pclose(pipe), 0) << s.ObjectNumber;
        EXPECT_FALSE(expected.empty()) << s.ObjectNumber;
        EXPECT_EQ(s.Stream->GetDecodedData(), expected) << "object " << s.ObjectNumber;
    }
    // Removes the temporary folder and the PDF inside it.
    std::filesystem::remove_all(folder);
}

// --- the chain read as a stream ---

// The chain read through OpenFilterStream in pieces of the given sizes, in
// turn, to its end; then finished.
std::string ReadInPieces(TPDFContext& context, const std::string& raw, const std::vector<TPDFFilterStep>& steps,
                         std::size_t limit, const std::vector<std::size_t>& pieces)
{
    // 9 is the object number the warnings must carry.
    auto source = OpenFilterStream(context, raw, steps, limit, 9);
    std::string read;
    for (std::size_t i = 0;; ++i) {
        // Piece sizes cycle through the list in turn.
        const std::size_t piece = pieces[i % pieces.size()];
        std::string buffer(piece, '\0');
        const std::size_t n = source->Read(reinterpret_cast<uint8_t*>(buffer.data()), piece);
        read.append(buffer, 0, n);
        // A short read marks the end. A piece exactly equal to what is left needs one more read,
        // which returns 0.
        if (n < piece)
            break;
    }
    // Finish is called once, after the short read and before the bytes are returned.
    source->Finish();
    return read;
}

// Deflate's bits, least significant first; Huffman codes go in most
// significant bit first.
struct TBitWriter {
    std::string Bytes;
    // Bits are gathered from the low end of Pending, as deflate packs them.
    uint32_t Pending = 0;
    int Count = 0;
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            // Puts bit i of value at position Count.
            Pending |= ((value >> i) & 1u) << Count;
            if (++Count == 8) {
                // A full byte goes out, and Pending starts again empty.
                Bytes += char(Pending);
                Pending = 0;
                Count = 0;
            }
        }
    }
    void Code(uint32_t code, int bits)
    {
        // Huffman codes go in one bit at a time, highest bit first.
        for (int i = bits - 1; i >= 0; --i)
            Put(code >> i, 1);
    }
};

// A zlib stream of lower-case letters in one block whose literal code is
// incomplete: 8-bit codes for "a" to "z" and the end of the block alone, no
// distance codes. zlib refuses the header (ISA-L takes it); the Adler-32
// check is right.
std::string IncompleteCodeStream(const std::string& letters)
{
    TBitWriter bits;
    bits.Put(1, 1); // the last block
    bits.Put(2, 2); // dynamic codes
    bits.Put(0, 5); // 257 literal and length codes
    bits.Put(0, 5); // one distance code
    bits.Put(1, 4); // five code length codes, for 16, 17, 18, 0 and 8: one bit for 0, one for 8
    // Code-length code lengths in deflate's order 16, 17, 18, 0, 8: only 0 and 8 get one-bit
    // codes.
    for (const int length : {0, 0, 0, 1, 1})
        bits.Put(uint32_t(length), 3);
    // 258 lengths: 257 literal and length symbols, then the single distance code. Bit 0 stands for
    // length 0 and bit 1 for length 8, so 27 symbols get 8-bit codes out of 256 possible.
    for (int symbol = 0; symbol < 258; ++symbol)
        bits.Code((symbol >= 'a' && symbol <= 'z') || symbol == 256 ? 1 : 0, 1);
    // Canonical order gives the letters, symbols 97 to 122, codes 0 to 25, and the end symbol 256
    // gets 26.
    for (const char c : letters)
        bits.Code(uint32_t(c - 'a'), 8);
    bits.Code(26, 8); // the end of the block
    // Flushes the last partial byte, with its high bits zero.
    if (bits.Count > 0)
        bits.Bytes += char(bits.Pending);
    // The two-byte zlib header, then the block.
    std::string out = Bytes({0x78, 0x9C}) + bits.Bytes;
    // The Adler-32 of the letters, starting from 1 and appended big-endian, so only the block
    // itself is faulty.
    const uLong adler = adler32(1, reinterpret_cast<const Bytef*>(letters.data()), uInt(letters.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((adler >> shift) & 0xFF);
    return out;
}

// A chain read through OpenFilterStream in pieces of every size gives the
// bytes and the warnings of DecodeFilterChain: predictors across piece
// boundaries, rows cut short, damage, and output cut at the limit.
TEST(PDFFilters, StreamedChainsReadAsTheWholeChainDecodes)
{
    TPDFStructure store;
    // 240 bytes divide into the row sizes used below: 24, 12, 20, 10, 6 and 8.
    const std::string plain = RandomBytes(6 * 40, 71, 12);
    const std::string first = RandomBytes(5000, 72, 20), second = RandomBytes(3000, 73, 20);
    const std::string whole = DeflateInTwoParts(first, second);
    std::string badChecksum = whole;
    badChecksum.back() ^= 0x01;
    const std::string midFault = DeflateInTwoParts(first, "", false) + Bytes({0x07, 0xFF, 0xFF});
    const auto step = [&](const char* name, TPDFDictionary* parms = nullptr) {
        // The name is kept as given, so the short and the long names both reach the chain.
        return TPDFFilterStep{PDFFilterFromName(name), name, parms};
    };
    // Predictor 12 with the given layout. Colours 3, bits 4 and columns 8 make rows of 12 bytes
    // with bpp 2.
    const auto png = [&](int colors, int bits, int columns) {
        return Parms(store, {{"Predictor", 12}, {"Colors", colors}, {"BitsPerComponent", bits}, {"Columns", columns}});
    };
    struct TCase {
        const char* Name;
        std::string Raw;
        std::vector<TPDFFilterStep> Steps;
        std::size_t Limit = NoCallerLimit;
        // Part of the one warning given; none for none.
        const char* Warning = nullptr;
    };
    const std::vector<TCase> cases = {
        {"none", plain, {}},
        {"flate", CompressText(plain), {step("FlateDecode")}},
        {"flate png rgb", CompressText(PNGEncode(plain, 24, 3, {0, 1, 2, 3, 4})), {step("FlateDecode", png(3, 8, 8))}},
        {"flate png 4-bit rgb",
         CompressText(PNGEncode(plain, 12, 2, {4, 3, 2, 1})),
         {step("FlateDecode", png(3, 4, 8))}},
        {"flate png 16-bit grey",
         CompressText(PNGEncode(plain, 20, 2, {4, 1, 3})),
         {step("FlateDecode", png(1, 16, 10))}},
        {"flate png trailing part row",
         CompressText(PNGEncode(plain, 24, 3, {4, 2}).substr(0, 25 * 5 + 9)),
         {step("FlateDecode", png(3, 8, 8))}},
        {"flate tiff",
         CompressText(TIFFEncode(plain, 12, 3)),
         {step("FlateDecode", Parms(store, {{"Predictor", 2}, {"Colors", 3}, {"Columns", 4}}))}},
        {"flate predictor 5 rows unchanged",
         CompressText(plain + "xyz"),
         {step("FlateDecode", Parms(store, {{"Predictor", 5}, {"Columns", 10}}))}},
        {"flate columns beyond the data",
         CompressText(plain),
         {step("FlateDecode", Parms(store, {{"Predictor", 15}, {"Columns", 2147483647}, {"Colors", 4}}))}},
        {"hex then flate", HexEncode(CompressText(plain)), {step("ASCIIHexDecode"), step("FlateDecode")}},
        {"ascii85 then flate png",
         ASCII85Encode(CompressText(PNGEncode(plain, 6, 1, {2, 1, 4, 3, 0}))),
         {step("ASCII85Decode"), step("FlateDecode", Parms(store, {{"Predictor", 12}, {"Columns", 6}}))}},
        {"run length", RunLengthEncode(plain + std::string(300, 'a')), {step("RunLengthDecode")}},
        {"run length cut short", RunLengthEncode(plain).substr(0, 100), {step("RunLengthDecode")}},
        {"lzw", LZWEncode(plain, true), {step("LZWDecode")}},
        {"lzw tiff part row",
         LZWEncode(TIFFEncode(plain, 7, 1).substr(0, 7 * 30 + 3), false),
         {step("LZWDecode", Parms(store, {{"Predictor", 2}, {"Columns", 7}, {"EarlyChange", 0}}))}},
        {"lzw png part row",
         LZWEncode(PNGEncode(plain, 8, 1, {4, 3, 2, 1}).substr(0, 9 * 20 + 5), true),
         {step("LZWDecode", Parms(store, {{"Predictor", 11}, {"Columns", 8}}))}},
        {"lzw at the limit", LZWEncode(plain, true), {step("LZWDecode")}, 100},
        {"unknown last", CompressText(plain), {step("FlateDecode"), step("NoSuchDecode")}, NoCallerLimit, "Unknown"},
        {"checksum", badChecksum, {step("FlateDecode")}, NoCallerLimit, "Adler-32"},
        {"damaged", midFault, {step("FlateDecode")}, NoCallerLimit, "damaged"},
        {"ends early", whole.substr(0, whole.size() - 4), {step("FlateDecode")}, NoCallerLimit, "ends early"},
        {"cut at the limit", whole, {step("FlateDecode")}, 6000, "limit"},
        {"at the limit exactly", whole, {step("FlateDecode")}, 8000},
        {"run length at the limit", RunLengthEncode(plain), {step("RunLengthDecode")}, 100},
        // Output that ends at the limit where the data does not end cleanly is cut there.
        {"checksum after the limit", badChecksum, {step("FlateDecode")}, 8000, "limit"},
        {"a code that zlib refuses",
         IncompleteCodeStream("streamed"),
         {step("FlateDecode")},
         NoCallerLimit,
         "literal/lengths set"},
        {"an image codec ends the chain", CompressText(plain), {step("FlateDecode"), step("DCTDecode"), step("Fl")}},
        // Each run-length stage turns 0x81 pairs into 128 bytes of 0x81, up to the limit.
        {"stages that use the budget up",
         Bytes({0x81, 0x81}),
         {step("RL"), step("RL"), step("RL"), step("RL"), step("FlateDecode")},
         50,
         "stopped"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPDFContext whole;
        // One whole decode in its own context is the reference for bytes and warnings.
        const std::string expected = DecodeFilterChain(whole, c.Raw, c.Steps, c.Limit, 9);
        // Piece sizes 1, 7 and 4096, plus one larger than the whole output, so that the first read
        // is already short.
        for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), expected.size() + 1}) {
            SCOPED_TRACE(piece);
            TPDFContext streamed;
            EXPECT_EQ(ReadInPieces(streamed, c.Raw, c.Steps, c.Limit, {piece}), expected);
            ASSERT_EQ(streamed.Warnings().size(), whole.Warnings().size())
                << (streamed.Warnings().empty() ? "" : streamed.Warnings()[0].Message);
            if (c.Warning) {
                ASSERT_EQ(streamed.Warnings().size(), 1u);
                EXPECT_NE(streamed.Warnings()[0].Message.find(c.Warning), std::string::npos)
                    << streamed.Warnings()[0].Message;
                EXPECT_EQ(streamed.Warnings()[0].ObjectNumber, 9);
            }
        }
    }
}

// A chain, an output limit and piece sizes in the input shape of
// fuzz_pdf_filter_stream, then the raw data. The names and parameters must be
// ones that the target's tables hold (Colors below 5, Columns below 40).
std::string FilterStreamSeed(const std::vector<TPDFFilterStep>& steps, std::size_t limit,
                             const std::vector<std::size_t>& pieces, const std::string& raw)
{
    // A step's name is written as its index in this table, and an absent name would give the table
    // size.
    static const std::vector<std::string> Names = {"FlateDecode",
                                                   "LZWDecode",
                                                   "ASCII85Decode",
                                                   "ASCIIHexDecode",
                                                   "Fl",
                                                   "A85",
                                                   "RunLengthDecode",
                                                   "DCTDecode",
                                                   "AHx",
                                                   "LZW",
                                                   "RL",
                                                   "Crypt"};
    static const std::vector<int> Predictors = {1, 2, 10, 11, 12, 13, 14, 15, 3, 0, -1, 1000};
    static const std::vector<int> Bits = {8, 1, 2, 4, 16, 0, 3, 32};
    const auto index = [](const auto& table, const auto& value) {
        return char(std::find(table.begin(), table.end(), value) - table.begin());
    };
    // The first byte holds the number of steps minus one.
    std::string seed(1, char(steps.size() - 1));
    for (const TPDFFilterStep& step : steps) {
        seed += index(Names, step.Name);
        if (!step.Parms) {
            // A step without parameters is marked with the byte 1.
            seed += char(1);
            continue;
        }
        // Shape 6: a dictionary with Colors and Columns given as small numbers.
        seed += {char(6),
                 index(Predictors, step.Parms->GetInteger("Predictor", 1)),
                 char(step.Parms->GetInteger("Colors", 1)),
                 index(Bits, step.Parms->GetInteger("BitsPerComponent", 8)),
                 char(step.Parms->GetInteger("Columns", 1)),
                 char(step.Parms->GetInteger("EarlyChange", 1))};
    }
    // NoCallerLimit is written as 0. The limit takes three big-endian bytes.
    const std::size_t limitValue = limit == NoCallerLimit ? 0 : limit;
    // The number of piece sizes minus one follows the limit. Each size is then written as size - 1
    // in two big-endian bytes, so 4096 becomes 0x0F, 0xFF.
    seed += {char(limitValue >> 16), char(limitValue >> 8), char(limitValue), char(pieces.size() - 1)};
    for (const std::size_t piece : pieces)
        seed += {char((piece - 1) >> 8), char(piece - 1)};
    return seed + raw;
}

// Chains that a differential fuzz run found read otherwise in pieces than
// whole, at damaged Flate data (streamed-filters/README.md): the bytes and
// every warning must be the whole decode's, in the pieces each case names and
// in pieces of 1, 7, 4096 and all at once. Each case also seeds the fuzz
// target that reads chains both ways.
TEST(PDFFilters, StreamedFixturesReadAsTheWholeChainDecodes)
{
    // The folder comes from the build as PW_STREAMED_FILTER_CASES.
    const std::filesystem::path folder = PW_STREAMED_FILTER_CASES;
    std::vector<std::filesystem::path> cases;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            cases.push_back(entry.path());
    std::sort(cases.begin(), cases.end());
    // Exactly seven cases are expected, so a lost file fails the test.
    ASSERT_EQ(cases.size(), 7u);
    for (const std::filesystem::path& text : cases) {
        SCOPED_TRACE(text.filename().string());
        std::ifstream in(text);
        std::string chain, reading;
        // The first line holds the dictionary entries of the chain, and the second describes the
        // limit and the piece sizes.
        std::getline(in, chain);
        std::getline(in, reading);
        // The raw data sits beside the text under the same name with the extension .raw.
        std::ifstream rawIn(std::filesystem::path(text).replace_extension(".raw"), std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(rawIn)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(raw.empty());
        // "limit: 1165 bytes; read in pieces of 1 to 8192 bytes", or "limit: none; ..."
        std::size_t limit = NoCallerLimit;
        // "limit: none" does not scan as a number, so the limit is set to NoCallerLimit again.
        if (std::sscanf(reading.c_str(), "limit: %zu", &limit) != 1)
            limit = NoCallerLimit;
        ASSERT_NE(reading.find("pieces of 1 to "), std::string::npos);
        // 15 is the length of "pieces of 1 to ", so the number after it is the largest piece.
        const std::size_t largest = std::stoul(reading.substr(reading.find("pieces of 1 to ") + 15));

        TPDFStructure store;
        // The chain text is wrapped in << >> so that it parses as one dictionary.
        auto* dictionary = PDFCast<TPDFDictionary>(store.ParseObject("<< " + chain + " >>"));
        ASSERT_NE(dictionary, nullptr);
        const std::vector<TPDFFilterStep> steps = ReadFilterChain(*dictionary);
        ASSERT_FALSE(steps.empty());
        TPDFContext whole;
        const std::string expected = DecodeFilterChain(whole, raw, steps, limit, 9);

        std::vector<std::size_t> rising;
        // The step is largest / 64 and at least 1. For 8192 the step is 128, giving 64 sizes from
        // 1 to 8065.
        for (std::size_t size = 1; size <= largest; size += std::max<std::size_t>(1, largest / 64))
            rising.push_back(size);
        const std::vector<std::size_t> falling(rising.rbegin(), rising.rend());
        for (const auto& pieces :
             std::vector<std::vector<std::size_t>>{rising, falling, {1}, {7}, {4096}, {expected.size() + 1}}) {
            SCOPED_TRACE(::testing::Message() << "pieces from " << pieces.front() << ", " << pieces.size() << " sizes");
            TPDFContext streamed;
            const std::string read = ReadInPieces(streamed, raw, steps, limit, pieces);
            EXPECT_EQ(read.size(), expected.size());
            // The size is checked first; EXPECT_TRUE on == does not print the two long strings.
            EXPECT_TRUE(read == expected);
            ASSERT_EQ(streamed.Warnings().size(), whole.Warnings().size());
            for (std::size_t i = 0; i < whole.Warnings().size(); ++i) {
                EXPECT_EQ(streamed.Warnings()[i].Message, whole.Warnings()[i].Message);
                EXPECT_EQ(streamed.Warnings()[i].ObjectNumber, 9);
            }
        }
        // Each fixture also becomes a fuzz seed, read in pieces of 1, the largest size, half of it
        // plus one, and 3.
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filter_stream", text.stem().string() + ".bin",
                                FilterStreamSeed(steps, limit, {1, largest, largest / 2 + 1, 3}, raw));
    }
}

} // namespace
