// Streams that seed the filter-chain fuzz targets and the texts that seed the
// object parser's; the filter seeds must decode through the chain that their
// leading bytes choose, as the fuzz targets read them.

#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using namespace pw::pdf;

namespace {

// Leading bytes of a filter seed: the number of filters less one, then per
// filter its name's index and 1 for no parameters; the fuzz target's table
// starts FlateDecode, LZWDecode, ASCII85Decode, ASCIIHexDecode.
std::string Header(const std::vector<int>& filters)
{
    // Example: Header({2, 0}) gives bytes 1, 2, 1, 0, 1, that is, two filters, ASCII85Decode then
    // FlateDecode, each without parameters.
    std::string header(1, char(filters.size() - 1));
    for (int filter : filters)
        header += {char(filter), char(1)};
    return header;
}

// Encodes four bytes at a time as five base-85 digits, with no 'z' shortcut. A final group of n
// bytes is padded with zeros and keeps only n + 1 digits: "Hello" becomes 5 + 2 digits, then "~>".
std::string ASCII85(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, bytes.size() - i);
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k, word /= 85)
            group[k] = char('!' + word % 85);
        out.append(group, n + 1);
    }
    return out + "~>";
}

// A seed of the target that reads chains whole and as a stream: the chain's
// leading bytes, no output limit, pieces of 7 and 4096 bytes in turn, then the
// raw data.
std::string StreamSeed(const std::string& chain, const std::string& raw)
{
    // An explicit length is needed because the bytes contain NULs, at which a plain string literal
    // would stop.
    return chain + std::string("\0\0\0\x01\x00\x06\x0f\xff", 8) + raw;
}

// zlib data of every kind of block: dynamic codes, then stored, then fixed
// codes, the first two ended by a full flush.
std::string DeflateInBlocks(const std::string& text)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    // Room for twice the input plus 1024 bytes lets one deflate pass write everything without
    // refilling the output buffer.
    std::string out(text.size() * 2 + 1024, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const std::size_t third = text.size() / 3;
    auto part = [&](std::size_t from, std::size_t count, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + from));
        zs.avail_in = uInt(count);
        EXPECT_NE(deflate(&zs, flush), Z_STREAM_ERROR);
    };
    // A full flush ends the dynamic block on a byte boundary and resets the history, so the next
    // part starts fresh.
    part(0, third, Z_FULL_FLUSH);
    // Level 0 makes deflate emit stored blocks for the second third.
    EXPECT_EQ(deflateParams(&zs, 0, Z_DEFAULT_STRATEGY), Z_OK);
    part(third, third, Z_FULL_FLUSH);
    // Z_FIXED makes the last third use fixed Huffman codes.
    EXPECT_EQ(deflateParams(&zs, 9, Z_FIXED), Z_OK);
    part(2 * third, text.size() - 2 * third, Z_FINISH);
    // total_out trims the buffer to the bytes actually produced.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Decodes a seed the way the fuzz target builds its stream, for chains
// without parameters.
std::string DecodeSeed(const std::string& seed)
{
    static const char* const Names[] = {"FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode"};
    TPDFStructure store;
    // The first byte is the number of filters less one, as Header writes it. Each filter takes two
    // bytes, the name index and a parameter flag that is ignored here, so the data starts at 1 + 2
    // * count.
    const int count = seed[0] + 1;
    TPDFArray* filters = store.NewArray();
    for (int i = 0; i < count; ++i)
        filters->Add(store.NewName(Names[int(seed[1 + 2 * i])]));
    // Example: for the a85_flate seed, count is 2 and the data starts at offset 5.
    TPDFStream* stream = store.NewStreamWithDictionary(store.NewDictionary(), seed.substr(1 + 2 * count));
    stream->GetDictionary()->SetValue("Filter", filters);
    return stream->GetDecodedData();
}

} // namespace

TEST(FuzzSeedTest, FilterSeedsDecodeThroughTheirChain)
{
    // The seeds pair each chain with data whose decoded text is known. They cover a mixed-case hex
    // string ended by '>' and ASCII85 wrapped around zlib data.
    const std::string content = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";
    const struct {
        const char* Name;
        std::string Seed;
        std::string Decoded;
    } seeds[] = {
        {"flate_plain.bin", Header({0}) + CompressText(content), content},
        {"a85_flate.bin", Header({2, 0}) + ASCII85(CompressText("Hello, fuzz")), "Hello, fuzz"},
        {"hex.bin", Header({3}) + "48 65 6c6C6f>", "Hello"},
        // The classic LZW example: "-----A---B" in nine bytes.
        {"lzw_sample.bin", Header({1}) + std::string("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9), "-----A---B"},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.Name);
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filters", seed.Name, seed.Seed);
        // The chain's length in bytes, 1 + 2 x the number of filters, splits its leading bytes
        // from the data for the stream target's seed.
        const std::size_t chain = 1 + 2 * (std::size_t(seed.Seed[0]) + 1);
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filter_stream", seed.Name,
                                StreamSeed(seed.Seed.substr(0, chain), seed.Seed.substr(chain)));
        EXPECT_EQ(DecodeSeed(seed.Seed), seed.Decoded);
    }
    std::string text;
    // 400 lines give enough text for each third to make a substantial block; line * 7919 % 1000
    // varies the numbers.
    for (int line = 0; line < 400; ++line)
        text += "BT /F1 12 Tf 72 " + std::to_string(700 - line) + " Td (Line " + std::to_string(line * 7919 % 1000) +
                ") Tj ET\n";
    const std::string blocks = DeflateInBlocks(text);
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filter_stream", "flate_blocks.bin",
                            StreamSeed(Header({0}), blocks));
    TPDFContext blocksContext;
    // Decoding the multi-block data with no warnings shows that stored, fixed and dynamic blocks
    // decode in sequence.
    EXPECT_EQ(DecompressText(blocksContext, blocks), text);
    EXPECT_TRUE(blocksContext.Warnings().empty());

    // Flate with the PNG Up predictor: one filter with parameters (Predictor
    // index 4 = 12, Colors 1, BitsPerComponent index 0 = 8, Columns 5).
    std::string rows, expected;
    for (int row = 0; row < 4; ++row) {
        rows += char(2); // Up
        for (int column = 0; column < 5; ++column) {
            // Row 0 holds 1..5. Every later row stores 3, which the Up filter adds to the byte
            // above, so row r column c decodes to c + 1 + 3r, for example 4 + 1 + 6 = 11 at row 2,
            // column 4.
            rows += char(row == 0 ? column + 1 : 3);
            expected += char(column + 1 + 3 * row);
        }
    }
    const std::string png = std::string("\x00\x00\x06\x04\x01\x00\x05\x01", 8) + CompressText(rows);
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filters", "flate_png.bin", png);
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_filter_stream", "flate_png.bin",
                            StreamSeed(png.substr(0, 8), png.substr(8)));
    TPDFContext context;
    // The direct call with predictor 12 checks the expected rows independently of the seed's
    // leading bytes.
    EXPECT_EQ(FlateDecodeWithPredictor(context, CompressText(rows), {12, 1, 8, 5}), expected);
}

TEST(FuzzSeedTest, ObjectSeedsParseAsTheirKind)
{
    // The texts mix duplicate keys, escaped strings, hex strings, #-escaped names and odd numbers
    // such as -.5, 5. and 1.5.3. Seeds beginning "0 0 obj" are still expected to parse as a
    // number, the first object in the text.
    const struct {
        const char* Name;
        const char* Text;
        char Kind;
    } seeds[] = {
        {"seed1.txt", "<< /A 1 /A 2 /K [1 0 R 2 0 R (a\\(b\\)c) <48 65 6c6C6f> /A#42] >>", TPDFDictionary::KindTag},
        {"seed2.txt", "[1 0 2 -.5 5. 1.5.3 true false null]", TPDFArray::KindTag},
        // R needs no delimiter after it: a reference followed by unread text.
        {"seed3.txt", "1 0 RG", TPDFIndRef::KindTag},
        {"seed4.txt", "(x\\101\\r\\n\\\\q\\8)", TPDFString::KindTag},
        {"seed5.txt", "0 0 obj<</Length 5>>stream\n12345\nendstream", TPDFNumeric::KindTag},
        {"seed6.txt", "0 0 obj <</Length 3>> stream\n12345\nendstream", TPDFNumeric::KindTag},
        {"seed7.txt", "0 0 obj <</Length 0 0 R /Filter /FlateDecode>> stream\nab\nendstream", TPDFNumeric::KindTag},
        {"seed8.txt", "0 0 obj [ % comment\n/Name} <4> ]", TPDFNumeric::KindTag},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.Name);
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_object_parser", seed.Name, seed.Text);
        TPDFStructure store;
        std::size_t consumed = 0, examined = 0;
        // consumed and examined receive how much text the parser used and looked at; only the
        // returned object's kind is checked.
        TPDFObject* object = store.ParseObjectAndLength(seed.Text, consumed, examined);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Tag(), seed.Kind);
    }
}

TEST(FuzzSeedTest, ContentSeedsReadToTheirEnd)
{
    // A client that ignores every operator and only counts inline images, so a run checks reading
    // alone.
    struct TNothing : TPDFContentClient {
        void Operator(TPDFContentOperator, TPDFOperands&) override {}
        void InlineImage(const TPDFInlineImage&) override { ++Images; }
        int Images = 0;
    };
    // Images is the number of inline images expected, and Complete says whether Run succeeds with
    // no warnings.
    const struct {
        const char* Name;
        std::string Content;
        int Images;
        bool Complete;
    } seeds[] = {
        {"page.txt",
         "q 0.5 0 0 0.5 10 10 cm 1 0 0 RG 0 0 1 rg 2 w 1 J 1 j [3 1] 0 d 0 0 m 100 0 l 50 80 100 100 0 100 c h B Q\n"
         "/GS1 gs /CS0 cs 0.2 0.4 sc /P1 scn 0 0 10 10 re W* n\n"
         "BT /F1 12 Tf 1 0 0 1 72 700 Tm 14 TL 0.5 Tc 1 Tw 90 Tz 2 Ts 0 Tr (Hello) Tj T* [(W) -120 <6F726C64>] TJ "
         "1 2 (x)\" (y)' 0 -14 Td 10 -14 TD ET\n"
         "/Span <</MCID 0 /ActualText (a>b)>> BDC /Im1 Do /Sh0 sh EMC /OC /oc1 BDC EMC /Tag BMC EMC /Tag MP /Tag /P "
         "DP\n"
         "BX 1 newop EX /Perceptual ri 1 i % a comment q\n",
         0, true},
        {"type3.txt", "1000 0 0 0 750 750 d1 0 0 750 750 re f 500 0 d0", 0, true},
        {"inline.txt",
         "q BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF00FF> EI Q\n"
         "BI /IM true /W 8 /H 1 /D [1 0] /F [/A85 /Fl] /DP [null <</Predictor 15>>] ID 87cURD]i,\"Ebo80~> EI\n"
         "BI /CS [/I /RGB 1 <FF000000FF00>] /W 2 /H 1 /BPC 1 /L 1 ID \x40 EI 0 g",
         3, true},
        {"inline_binary.bin",
         "BI /W 4 /H 4 /CS /RGB /BPC 8 /F /DCT ID " + std::string("\xFF\xD8 EI \x01\x02\x80\nEI\n\x00\xFF\xD9", 16) +
             "\nEI Q BI /W 6 /H 1 /CS /G /BPC 8 ID a EI Q\n EI 1 w",
         2, true},
        {"damaged.txt", "[(a) (b) TJ << /A 1 BDC >> ] ) } { foo 1 g [1 bar 2] 0 d BI /W 1 q ID x EI EI (never", 0,
         false},
    };
    // In inline_binary, the DCT data contains " EI " before its real end; the reader must still
    // count exactly two images and finish.
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.Name);
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_content_reader", seed.Name, seed.Content);
        TPDFContext context;
        TNothing client;
        TPDFContentReader reader(context, client);
        // Only the damaged seed, whose final string is never closed, is expected to make Run
        // return false.
        EXPECT_EQ(reader.Run(seed.Content), seed.Complete);
        EXPECT_EQ(client.Images, seed.Images);
        // Warnings appear exactly when a seed is not read to its end.
        EXPECT_EQ(context.Warnings().empty(), seed.Complete);
    }
}
