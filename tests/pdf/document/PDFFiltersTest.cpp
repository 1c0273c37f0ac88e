#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFStructure.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace pw::pdf;

namespace {

// --- encoders used to make test data ---

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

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
    const std::size_t rows = data.size() / rowLength;
    for (std::size_t r = 0; r < rows; ++r) {
        const int type = types[r % types.size()];
        out += static_cast<char>(type);
        for (std::size_t i = 0; i < rowLength; ++i) {
            auto at = [&](std::size_t row, std::size_t col) -> int {
                return static_cast<unsigned char>(data[row * rowLength + col]);
            };
            const int x = at(r, i);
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
                predicted = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                break;
            }
            default:
                break;
            }
            out += static_cast<char>((x - predicted) & 0xFF);
        }
    }
    return out;
}

std::string TIFFEncode(const std::string& data, std::size_t rowLength, std::size_t bpp)
{
    std::string out = data;
    for (std::size_t r = 0; r < data.size() / rowLength; ++r) {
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
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(data[i + k]);
        if (v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, 5);
        if (out.size() % 70 < 5)
            out += '\n';
    }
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
    const int ec = earlyChange ? 1 : 0;
    int emitted = 0; // codes since the last clear
    auto width = [&] {
        int w = 9;
        while (w < 12 && 255 + emitted >= (1 << w) - 1 - ec)
            ++w;
        return w;
    };
    auto put = [&](int code) {
        const int w = emitted == 0 ? 9 : width();
        buffer = buffer << w | static_cast<uint64_t>(code);
        bits += w;
        while (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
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
        if (wc.size() == 1 || table.count(wc)) {
            w = wc;
            continue;
        }
        ++emitted;
        put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
        table[wc] = next++;
        w = std::string(1, c);
        if (next >= 4000) {
            ++emitted;
            put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
            w.clear();
            clear();
        }
    }
    if (!w.empty()) {
        ++emitted;
        put(w.size() == 1 ? static_cast<unsigned char>(w[0]) : table[w]);
    }
    ++emitted;
    put(257);
    if (bits > 0)
        out += static_cast<char>((buffer << (8 - bits)) & 0xFF);
    return out;
}

TPDFDictionary* Parms(TPDFStructure& store, std::initializer_list<std::pair<const char*, double>> values)
{
    TPDFDictionary* dict = store.NewDictionary();
    for (const auto& [key, value] : values)
        dict->SetValue(key, store.NewNumeric(value));
    return dict;
}

// --- predictors ---

TEST(PDFFilters, PNGPredictorRowTypes)
{
    const std::string plain = RandomBytes(5 * 12, 1, 7);
    const std::string encoded = PNGEncode(plain, 5, 1, {0, 1, 2, 3, 4, 2});
    EXPECT_EQ(FlateDecodeWithPredictor(CompressText(encoded), {12, 1, 8, 5}), plain);

    // Type 5 is passed through; an Up row at the top is unchanged; a trailing
    // incomplete row is dropped.
    std::string data = Bytes({5, 1, 2, 2, 7, 8, 0, 3, 4, 2});
    EXPECT_EQ(FlateDecodeWithPredictor(CompressText(data), {10, 1, 8, 2}), Bytes({1, 2, 8, 10, 3, 4}));
    data = Bytes({2, 9, 9, 1, 1, 1});
    EXPECT_EQ(FlateDecodeWithPredictor(CompressText(data), {10, 1, 8, 2}), Bytes({9, 9, 1, 2}));
}

TEST(PDFFilters, PredictorBytesPerPixel)
{
    struct Case {
        int colors, bits, columns;
        std::size_t bpp;
    };
    for (const Case& c : {Case{3, 8, 4, 3}, Case{3, 16, 3, 6}, Case{3, 4, 4, 2}, Case{1, 1, 16, 1}, Case{4, 8, 2, 4}}) {
        const std::size_t rowLength = (std::size_t(c.colors) * c.bits * c.columns + 7) / 8;
        const std::string plain = RandomBytes(rowLength * 6, c.bpp);
        const std::string encoded = PNGEncode(plain, rowLength, c.bpp, {1, 3, 4});
        EXPECT_EQ(FlateDecodeWithPredictor(CompressText(encoded), {11, c.colors, c.bits, c.columns}), plain)
            << c.colors << "x" << c.bits;
    }
    const std::string plain = RandomBytes(12 * 4, 9);
    EXPECT_EQ(FlateDecodeWithPredictor(CompressText(TIFFEncode(plain, 12, 3)), {2, 3, 8, 4}), plain);
}

TEST(PDFFilters, PredictorLayoutsThatDoNotFit)
{
    const std::string plain = RandomBytes(40, 3);
    const std::string deflated = CompressText(plain);
    // Columns 0 (or no colours, no bits) is no predictor at all.
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 1, 8, 0}), plain);
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 0, 8, 4}), plain);
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 1, -8, 4}), plain);
    // Rows longer than the data, including sizes that overflow 32 bits, give nothing.
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 1, 8, 100}), "");
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 2147483647, 2147483647, 2147483647}), "");
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {2, 65536, 65536, 65536}), "");
    // Predictors 3 to 9 only cut the data into rows.
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {5, 1, 8, 15}), plain.substr(0, 30));
    EXPECT_EQ(FlateDecodeWithPredictor("not zlib", {12, 1, 8, 4}), "");
}

// --- zlib ---

TEST(PDFFilters, InflateKeepsWhatItCanAndStopsAtTheLimit)
{
    const std::string plain = RandomBytes(200000, 5, 16);
    const std::string deflated = CompressText(plain);
    EXPECT_EQ(DecompressText(deflated), plain);
    EXPECT_EQ(CompressText(""), "");
    EXPECT_EQ(DecompressText(""), "");

    const std::string cut = DecompressText(deflated.substr(0, deflated.size() / 2));
    EXPECT_GT(cut.size(), 0u);
    EXPECT_EQ(cut, plain.substr(0, cut.size()));

    std::string damaged = deflated;
    damaged[deflated.size() / 3] ^= 0x55;
    damaged[deflated.size() / 3 + 1] ^= 0x55;
    EXPECT_EQ(DecompressText(damaged), "");
    EXPECT_EQ(DecompressText(Bytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF})), "");

    EXPECT_EQ(DecompressText(deflated, 1000), plain.substr(0, 1000));
    EXPECT_EQ(FlateDecodeWithPredictor(deflated, {12, 1, 8, 9}, 1000).size(), 1000u / 10 * 9);
}

TEST(PDFFilters, StreamOutputLimitIsASetting)
{
    TPDFStructure store;
    const std::string plain(100000, 'x');
    TPDFStream* stream = store.NewStream(plain, true);
    EXPECT_EQ(DecodedStreamLimit(), DefaultDecodedStreamLimit);
    SetDecodedStreamLimit(4096);
    const std::string limited = stream->GetDecodedData();
    SetDecodedStreamLimit(DefaultDecodedStreamLimit);
    EXPECT_EQ(limited, plain.substr(0, 4096));
    EXPECT_EQ(stream->GetDecodedData(), plain);
    // A caller's own limit only lowers the setting.
    EXPECT_EQ(stream->GetDecodedData(100), plain.substr(0, 100));
    EXPECT_EQ(stream->GetDecodedData(0), "");
    EXPECT_EQ(stream->GetDecodedData(std::size_t(1) << 40), plain);
}

// --- ASCII85 and ASCIIHex ---

TEST(PDFFilters, ASCII85)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    for (const Case& c : {Case{"z~>", std::string(4, '\0')}, Case{"9jqo^~>", "Man "},
                          Case{"9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
                          Case{" 9j\nqo ^ B l~>\n", "Man i"}, Case{"9jq~>", "Ma"}, Case{"9~>", ""}, Case{"9jqo^", ""},
                          Case{"", ""}, Case{"s8W-!~>", std::string(4, '\xFF')}, Case{"uuuuu~>", std::string(4, '\0')}})
        EXPECT_EQ(DecodeASCII85(c.text), c.bytes) << c.text;
    const std::string data = RandomBytes(1001, 4) + std::string(8, '\0');
    EXPECT_EQ(DecodeASCII85(ASCII85Encode(data)), data);
    EXPECT_EQ(DecodeASCII85(ASCII85Encode(data), 10), data.substr(0, 10));
    // Cut at the limit, a long run of "z" still needs its "~>".
    const std::string zeros = std::string(1000, 'z');
    EXPECT_EQ(DecodeASCII85(zeros + "~>", 9), std::string(9, '\0'));
    EXPECT_EQ(DecodeASCII85(zeros + "~", 9), "");
    EXPECT_EQ(DecodeASCII85(zeros + "~>", 4000), std::string(4000, '\0'));
}

TEST(PDFFilters, ASCIIHex)
{
    EXPECT_EQ(DecodeASCIIHex("48 65 6c6C6f>"), "Hello");
    EXPECT_EQ(DecodeASCIIHex("4>ff"), Bytes({0x40}));
    EXPECT_EQ(DecodeASCIIHex("41x42\n43"), "ABC");
    EXPECT_EQ(DecodeASCIIHex(">"), "");
    EXPECT_EQ(DecodeASCIIHex("414243", 2), "AB");
}

// --- LZW ---

TEST(PDFFilters, LZWKnownSample)
{
    // 256 45 258 258 65 259 66 257 in nine-bit codes.
    const std::string encoded = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    TPDFLZWDecompressor decoder;
    decoder.EarlyChange = true;
    EXPECT_EQ(decoder.Decompress(encoded), "-----A---B");
    EXPECT_EQ(LZWEncode("-----A---B", true), encoded);
}

TEST(PDFFilters, LZWEarlyChangeOnAndOff)
{
    // Long enough to pass every code-size change and several clear codes.
    const std::string data = RandomBytes(60000, 7, 4) + RandomBytes(30000, 8, 256);
    for (bool early : {true, false}) {
        const std::string encoded = LZWEncode(data, early);
        TPDFLZWDecompressor right;
        right.EarlyChange = early;
        EXPECT_EQ(right.Decompress(encoded), data) << early;
        TPDFLZWDecompressor wrong;
        wrong.EarlyChange = !early;
        EXPECT_NE(wrong.Decompress(encoded), data) << early;
    }
}

TEST(PDFFilters, LZWOddInput)
{
    TPDFLZWDecompressor decoder;
    // No end code: decoding stops where the data ends, without invented bytes.
    std::string encoded = LZWEncode("ABABABA", true);
    encoded.resize(encoded.size() - 2);
    const std::string partial = decoder.Decompress(encoded);
    EXPECT_EQ(partial, std::string("ABABABA").substr(0, partial.size()));
    EXPECT_EQ(decoder.Decompress(""), "");
    // A table that fills up without a clear code keeps redefining its last code.
    const std::string full = RandomBytes(20000, 11);
    EXPECT_GT(decoder.Decompress(full).size(), 0u);
    decoder.Limit = 100;
    EXPECT_LE(decoder.Decompress(full).size(), 100u);
    // Least significant bit first reads the same codes the other way round.
    TPDFLZWDecompressor lsb;
    lsb.MostSignificantBitFirst = false;
    lsb.EarlyChange = true;
    // 256, 65, 66, 257 packed from the low bits up.
    uint64_t bits = 256 | uint64_t(65) << 9 | uint64_t(66) << 18 | uint64_t(257) << 27;
    std::string packed;
    for (int i = 0; i < 5; ++i)
        packed += static_cast<char>((bits >> (8 * i)) & 0xFF);
    EXPECT_EQ(lsb.Decompress(packed), "AB");
}

// --- the filter chain ---

TEST(PDFFilters, ChainOfASCII85AndFlateWithPNGPredictor)
{
    TPDFStructure store;
    const std::string plain = RandomBytes(5 * 20, 21, 9);
    const std::string raw = ASCII85Encode(CompressText(PNGEncode(plain, 5, 1, {2, 1, 4, 3, 0})));
    TPDFStream* stream = store.NewStream(raw, false);
    TPDFDictionary* dict = stream->GetDictionary();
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
    TPDFStructure store;
    std::map<int, TPDFObject*> objects;
    store.ReferenceLookup = [&](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
        auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second;
    };
    const std::string plain = "0123456789abcdef";
    objects[1] = store.NewArrayOfObjects({store.NewName("AHx"), store.NewIndRef(2, 0), store.NewNumeric(3),
                                          store.NewName("RunLengthDecode"), store.NewName("Fl")});
    objects[2] = store.NewName("ASCIIHexDecode");
    objects[3] = store.NewNumeric(4);
    std::string hex;
    for (unsigned char c : CompressText(PNGEncode(plain, 4, 1, {1})))
        hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
    TPDFStream* stream = store.NewStream(hex + ">", false);
    stream->GetDictionary()->SetValue("Filter", store.NewIndRef(1, 0));
    TPDFDictionary* parms = store.NewDictionary();
    parms->SetValue("Predictor", store.NewNumeric(12));
    parms->SetValue("Columns", store.NewIndRef(3, 0));
    stream->GetDictionary()->SetValue(
        "DecodeParms", store.NewArrayOfObjects({store.NewNull(), store.NewNull(), store.NewNull(), parms}));
    // Only the names count as filters: AHx, ASCIIHexDecode, RunLengthDecode, Fl.
    EXPECT_EQ(stream->GetDecodedData(), plain);

    TPDFStream* lzw = store.NewStream(LZWEncode(plain, false), false);
    lzw->GetDictionary()->SetValue("Filter", store.NewName("LZWDecode"));
    lzw->GetDictionary()->SetValue("DecodeParms", Parms(store, {{"EarlyChange", 2}}));
    EXPECT_EQ(lzw->GetDecodedData(), plain); // anything but 1 is off
}

// --- decoded bytes against qpdf ---

struct TFixtureStream {
    TPDFStream* Stream;
    int ObjectNumber;
};

// Writes the streams as a minimal PDF with a cross-reference table.
std::string WriteFixturePDF(const std::vector<TFixtureStream>& streams)
{
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    auto object = [&](int number, const std::string& text) {
        offsets[number] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [ ] /Count 0 >>");
    int last = 2;
    for (const auto& s : streams) {
        object(s.ObjectNumber, s.Stream->WriteText());
        last = std::max(last, s.ObjectNumber);
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= last; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets.count(n) ? offsets[n] : std::size_t(0));
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(last + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
}

TEST(PDFFilters, DecodedBytesMatchQpdf)
{
    const QString qpdf = "/usr/bin/qpdf";
    if (!QFile::exists(qpdf))
        GTEST_SKIP() << "qpdf is not installed";

    TPDFStructure store;
    std::vector<TFixtureStream> streams;
    auto add = [&](const std::string& raw, TPDFObject* filter, TPDFObject* parms) {
        TPDFStream* stream = store.NewStream(raw, false);
        stream->GetDictionary()->SetValue("Filter", filter);
        if (parms)
            stream->GetDictionary()->SetValue("DecodeParms", parms);
        streams.push_back({stream, 3 + static_cast<int>(streams.size())});
    };
    auto name = [&](const char* text) { return store.NewName(text); };

    const std::string text = RandomBytes(3000, 31, 12) + "BT /F1 12 Tf (Hello) Tj ET\n";
    const std::string image = RandomBytes(7 * 3 * 40, 32, 200);
    add(CompressText(PNGEncode(text.substr(0, 2500), 5, 1, {0, 1, 2, 3, 4})), name("FlateDecode"),
        Parms(store, {{"Predictor", 12}, {"Columns", 5}}));
    add(ASCII85Encode(CompressText(PNGEncode(text.substr(0, 2500), 5, 1, {2, 4}))),
        store.NewArrayOfObjects({name("ASCII85Decode"), name("FlateDecode")}),
        store.NewArrayOfObjects({store.NewNull(), Parms(store, {{"Predictor", 12}, {"Columns", 5}})}));
    add(LZWEncode(text, true), name("LZWDecode"), nullptr);
    add(LZWEncode(text, false), name("LZWDecode"), Parms(store, {{"EarlyChange", 0}}));
    add(LZWEncode(RandomBytes(70000, 33, 3), true), name("LZWDecode"), nullptr);
    add(CompressText(PNGEncode(image, 21, 3, {4, 3, 1})), name("FlateDecode"),
        Parms(store, {{"Predictor", 15}, {"Colors", 3}, {"Columns", 7}}));
    add(CompressText(TIFFEncode(image, 21, 3)), name("FlateDecode"),
        Parms(store, {{"Predictor", 2}, {"Colors", 3}, {"Columns", 7}}));
    add(ASCII85Encode(std::string(9, '\0') + text.substr(0, 101)), name("ASCII85Decode"), nullptr);
    add("48656C6C6F 2C20776F726C64>", name("ASCIIHexDecode"), nullptr);
    add(CompressText(text), name("FlateDecode"), nullptr);

    pw::test::TempFolder folder;
    const QString file = folder.file("filters.pdf");
    const std::string pdf = WriteFixturePDF(streams);
    pw::test::WriteFileBytes(file, QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())));

    for (const auto& s : streams) {
        QProcess process;
        process.start(qpdf, {QString("--show-object=%1").arg(s.ObjectNumber), "--filtered-stream-data", file});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray expected = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << s.ObjectNumber << process.readAllStandardError().toStdString();
        EXPECT_FALSE(expected.isEmpty()) << s.ObjectNumber;
        const std::string ours = s.Stream->GetDecodedData();
        EXPECT_EQ(ours, expected.toStdString()) << "object " << s.ObjectNumber;
    }
}

} // namespace
