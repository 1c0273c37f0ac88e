/*
 * Tests the cross-reference reader on files built byte by byte, so offsets are exact. TFileBuilder
 * writes objects, classic tables and cross-reference streams. TPDFXRefReader reads one section at
 * a time and reports each entry, trailer and section offset to a TPDFXRefOwner, which TRecorder
 * captures in order. TPDFXRefTable follows the whole chain from startxref, merging updates and
 * hybrid streams into Entries() and one Trailer(). Many fixtures are also written out as seeds for
 * the cross-reference fuzz target, and several tests check that hostile counts and overlapping
 * chains stay within work bounds.
 */
#include "pdf/document/PDFXRef.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFPageTree.h"

#include "PDFTestFiles.h"

#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

using namespace pw::pdf;

namespace {

// Test files written with their real offsets.
class TFileBuilder {
public:
    // The header is 9 bytes, so the first object starts at offset 9.
    TFileBuilder() : Bytes("%PDF-1.5\n") {}

    // Writing a number again overwrites its recorded offset, which is how incremental updates are
    // modelled.
    int64_t Object(int number, const std::string& body)
    {
        const int64_t offset = Here();
        Offsets[number] = offset;
        Bytes += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return offset;
    }

    // A table of the given objects (consecutive runs become subsections),
    // preceded by the free entry 0 when withFree is set.
    int64_t Table(const std::vector<int>& numbers, const std::string& trailer, const char* lineEnd = "\r\n",
                  bool withFree = true)
    {
        // Entries are grouped into consecutive runs: free entry 0 with objects {1, 2, 5} gives the
        // subsection headers "0 3" and "5 1".
        const int64_t offset = Here();
        Bytes += "xref\n";
        std::vector<std::pair<int, std::string>> lines;
        if (withFree)
            lines.push_back({0, Entry(0, 65535, 'f', lineEnd)});
        for (int number : numbers)
            lines.push_back({number, Entry(Offsets.at(number), 0, 'n', lineEnd)});
        for (std::size_t i = 0; i < lines.size();) {
            std::size_t j = i + 1;
            while (j < lines.size() && lines[j].first == lines[j - 1].first + 1)
                ++j;
            Bytes += std::to_string(lines[i].first) + " " + std::to_string(j - i) + "\n";
            for (std::size_t k = i; k < j; ++k)
                Bytes += lines[k].second;
            i = j;
        }
        Bytes += "trailer\n" + trailer + "\n";
        return offset;
    }

    // A cross-reference stream object holding the given raw entry bytes.
    int64_t XRefStream(int number, const std::string& keys, const std::string& data, bool compress = false)
    {
        // The /Length is the size of the bytes stored, which is the compressed size when
        // compressing.
        const std::string stored = compress ? CompressText(data) : data;
        return Object(number, "<< /Type /XRef " + keys + (compress ? " /Filter /FlateDecode" : "") + " /Length " +
                                  std::to_string(stored.size()) + " >>\nstream\n" + stored + "\nendstream");
    }

    void End(int64_t startxref) { Bytes += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n"; }

    int64_t Here() const { return static_cast<int64_t>(Bytes.size()); }

    static std::string Entry(int64_t offset, int generation, char type, const char* lineEnd)
    {
        // 10 offset digits, a blank, 5 generation digits, a blank and the type make 18 bytes. A
        // bare "\n" gets a blank before it, so every entry stays 20 bytes.
        char text[32];
        std::snprintf(text, sizeof text, "%010lld %05d %c", static_cast<long long>(offset), generation, type);
        return std::string(text) + (std::string(lineEnd) == "\n" ? " \n" : lineEnd);
    }

    std::string Bytes;
    std::map<int, int64_t> Offsets;
};

// Big-endian fields of one cross-reference-stream entry.
std::string Fields(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    // Each value is written in width bytes, most significant first: {100, 2} gives 0x00 0x64.
    std::string out;
    for (auto [value, width] : fields)
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Keeps every callback in call order, so tests can compare the exact sequence the reader reported.
struct TRecorder : TPDFXRefOwner {
    void AddXRefEntry(int32_t number, int64_t field2, char type, int64_t field3) override
    {
        Entries.push_back({number, field2, type, field3});
    }
    void SetTrailer(std::string_view text) override { Trailers.emplace_back(text); }
    void NoteXRefSection(int64_t offset) override { Sections.push_back(offset); }

    std::vector<std::tuple<int32_t, int64_t, char, int64_t>> Entries;
    std::vector<std::string> Trailers;
    std::vector<int64_t> Sections;
};

// Fixtures also seed the cross-reference fuzz target.
void Seed(const std::string& name, const std::string& bytes)
{
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_xref_reader", name, bytes);
}

struct TReadResult {
    bool Ok;
    std::map<int32_t, TPDFXRefEntry> Entries;
    TPDFDictionary* Trailer;
};

// Collects entries into a map by object number, so a later entry for the same number would replace
// an earlier one. Ok is Read's own result.
TReadResult ReadTable(TPDFStructure& store, const std::string& bytes, const std::string& seedName = {})
{
    if (!seedName.empty())
        Seed(seedName, bytes);
    TPDFXRefTable table(store);
    TReadResult result{table.Read(bytes), {}, nullptr};
    for (const TPDFXRefEntry& entry : table.Entries())
        result.Entries[entry.ObjectNumber] = entry;
    result.Trailer = table.Trailer();
    return result;
}

TEST(PDFXRef, FindStartXRef)
{
    TPDFContext context;
    // The last startxref wins, and a comment after its number is ignored. Of two numbers, the last
    // is taken. A truncated "%%EO" still counts. A negative offset, a missing end marker, or an
    // end marker placed before startxref gives 0.
    const std::pair<std::string, int64_t> cases[] = {
        {"startxref\n123\n%%EOF\n", 123},
        {"startxref\r\n123 % the table\r\n%%EOF", 123},
        {"startxref\n10\n%%EOF\nstartxref\n20\n%%EOF\n", 20},
        {"startxref\n10\n%%EOF\nstartxref\n20 %% 30\n%%EOF\n%EOF", 20},
        {"startxref\n10\n11\n%%EOF", 11},
        {"startxref\n123\n%%EO", 123},
        {"startxref\n-5\n%%EOF", 0},
        {"startxref\n123\n", 0},
        {"%%EOF startxref 5", 0},
        {"", 0},
    };
    for (const auto& [text, offset] : cases) {
        TPDFXRefReader reader(context, text);
        EXPECT_EQ(reader.FindStartXRef(), offset) << text;
    }
    // The marker is found however far it lies before the end.
    std::string longTail = "startxref\n77\n%%EOF" + std::string(5000, ' ');
    EXPECT_EQ(TPDFXRefReader(context, longTail).FindStartXRef(), 77);
}

TEST(PDFXRef, TableEntriesTrailerAndSections)
{
    for (const char* lineEnd : {"\r\n", "\n", " \r", "\r"}) {
        TFileBuilder file;
        file.Object(1, "<< /Type /Catalog >>");
        file.Object(2, "42");
        file.Object(5, "43");
        const int64_t table = file.Table({1, 2, 5}, "<< /Size 6 /Root 1 0 R >>", lineEnd);
        file.End(table);

        TPDFStructure store;
        TPDFXRefTable reader(store);
        ASSERT_TRUE(reader.Read(file.Bytes)) << lineEnd;
        ASSERT_EQ(reader.Entries().size(), 3u);
        EXPECT_EQ(reader.Entries()[0].ObjectNumber, 1);
        EXPECT_EQ(reader.Entries()[0].Offset, file.Offsets[1]);
        EXPECT_EQ(reader.Entries()[2].ObjectNumber, 5);
        EXPECT_EQ(reader.Entries()[2].Offset, file.Offsets[5]);
        EXPECT_EQ(reader.HighestObjectNumber(), 5);
        EXPECT_EQ(reader.SectionOffsets(), std::vector<int64_t>{table});
        ASSERT_NE(reader.Trailer(), nullptr);
        EXPECT_EQ(reader.Trailer()->GetInteger("Size", 0), 6);
        if (std::string(lineEnd) == "\r\n")
            Seed("table.pdf", file.Bytes);
    }
}

TEST(PDFXRef, NearbyOffsetsStillFindTheSection)
{
    TPDFContext context;
    TFileBuilder file;
    // Long enough that no " obj" stands in the bytes probed before "xref".
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
    const int64_t table = file.Table({1}, "<< /Size 2 >>");
    // The builder is copied so that each shift appends its own startxref to the same objects and
    // table.
    for (int64_t shift : {-5, 5, -26}) {
        TFileBuilder shifted = file;
        shifted.End(table + shift);
        TPDFStructure store;
        const TReadResult read = ReadTable(store, shifted.Bytes);
        EXPECT_TRUE(read.Ok) << shift;
        EXPECT_EQ(read.Entries.count(1), 1u) << shift;
    }
    // "startxref" itself is no table.
    TPDFXRefReader reader(context, "startxref\n0\n%%EOF");
    EXPECT_FALSE(reader.ReadSection(0));
}

TEST(PDFXRef, CrossReferenceStreamSubsections)
{
    TPDFContext context;
    for (bool compress : {false, true}) {
        TFileBuilder file;
        std::string data;
        for (uint32_t i = 0; i < 5; ++i)
            data += Fields({{i == 0 ? 0u : 1u, 1}, {100 + i, 2}, {0, 1}});
        data += Fields({{2, 1}, {7, 2}, {0, 1}});
        data += Fields({{2, 1}, {7, 2}, {1, 1}});
        data += Fields({{9, 1}, {5, 2}, {5, 1}});
        // /Index [0 5 10 3] numbers the first five entries 0 to 4 and the next three 10 to 12.
        const int64_t offset = file.XRefStream(13, "/Size 13 /W [1 2 1] /Index [0 5 10 3]", data, compress);
        file.End(offset);
        Seed(compress ? "xrefstream_flate.pdf" : "xrefstream.pdf", file.Bytes);

        TRecorder recorder;
        TPDFXRefReader reader(context, file.Bytes, &recorder);
        ASSERT_TRUE(reader.ReadSection(reader.FindStartXRef()));
        using E = std::tuple<int32_t, int64_t, char, int64_t>;
        // Type 0 is reported as 'f', 1 as 'n' and 2 as 'c', with the object-stream number and
        // index. The unknown type 9 is reported as ' ' with both fields zeroed.
        const std::vector<E> expected = {E{0, 100, 'f', 0}, E{1, 101, 'n', 0}, E{2, 102, 'n', 0}, E{3, 103, 'n', 0},
                                         E{4, 104, 'n', 0}, E{10, 7, 'c', 0},  E{11, 7, 'c', 1},  E{12, 0, ' ', 0}};
        EXPECT_EQ(recorder.Entries, expected);
        ASSERT_EQ(recorder.Trailers.size(), 1u);
        EXPECT_NE(recorder.Trailers[0].find("/XRef"), std::string::npos);
        EXPECT_EQ(recorder.Sections, std::vector<int64_t>{offset});
    }
}

TEST(PDFXRef, StreamTrailerKeepsOnlyDocumentKeys)
{
    TFileBuilder file;
    const int64_t offset = file.XRefStream(
        2, "/Size 3 /Root 1 0 R /ID [<01> <02>] /W [1 2 1] /Index [0 3] /Prev 0 /DecodeParms << /Columns 4 >>",
        Fields({{0, 1}, {0, 2}, {0, 1}}) + Fields({{1, 1}, {9, 2}, {0, 1}}) + Fields({{1, 1}, {9, 2}, {0, 1}}), true);
    file.End(offset);
    TPDFStructure store;
    const TReadResult read = ReadTable(store, file.Bytes);
    ASSERT_TRUE(read.Ok);
    EXPECT_EQ(read.Entries.size(), 2u);
    ASSERT_NE(read.Trailer, nullptr);
    // Keys that describe the stream itself are dropped from the trailer it yields, and document
    // keys such as /Root and /ID are kept.
    for (const char* gone : {"Type", "W", "Index", "Prev", "Length", "Filter"})
        EXPECT_EQ(read.Trailer->GetValue(gone), nullptr) << gone;
    for (const char* kept : {"Size", "Root", "ID", "DecodeParms"})
        EXPECT_NE(read.Trailer->GetValue(kept), nullptr) << kept;
}

TEST(PDFXRef, StreamWidthsZeroAndMissing)
{
    TPDFContext context;
    // /W [0 2 0]: every entry in use, generation 0.
    TFileBuilder file;
    // With the type and generation widths at 0, every entry is in use with generation 0, and each
    // 2-byte entry gives one offset.
    const int64_t offset = file.XRefStream(3, "/Size 3 /W [0 2 0]", Fields({{10, 2}, {20, 2}, {30, 2}}));
    file.End(offset);
    TRecorder recorder;
    TPDFXRefReader reader(context, file.Bytes, &recorder);
    ASSERT_TRUE(reader.ReadSection(reader.FindStartXRef()));
    ASSERT_EQ(recorder.Entries.size(), 3u);
    EXPECT_EQ(recorder.Entries[2], std::make_tuple(2, int64_t(30), 'n', int64_t(0)));

    // /W [5 2 1]: the type field is too wide to read, so every type reads as 0 (free).
    TFileBuilder wideType;
    const int64_t wide = wideType.XRefStream(3, "/Size 2 /W [5 2 1]", Fields({{10, 2}, {1, 1}, {20, 2}, {0, 1}}));
    wideType.End(wide);
    TRecorder wideRecorder;
    TPDFXRefReader wideReader(context, wideType.Bytes, &wideRecorder);
    ASSERT_TRUE(wideReader.ReadSection(wideReader.FindStartXRef()));
    using E = std::tuple<int32_t, int64_t, char, int64_t>;
    EXPECT_EQ(wideRecorder.Entries, (std::vector<E>{E{0, 10, 'f', 1}, E{1, 20, 'f', 0}}));

    // No /W: no entries, the trailer still counts.
    TFileBuilder noWidths;
    const int64_t second = noWidths.XRefStream(3, "/Size 3", "abc");
    noWidths.End(second);
    TRecorder other;
    TPDFXRefReader otherReader(context, noWidths.Bytes, &other);
    EXPECT_TRUE(otherReader.ReadSection(otherReader.FindStartXRef()));
    EXPECT_TRUE(other.Entries.empty());
    EXPECT_EQ(other.Trailers.size(), 1u);

    // Not a cross-reference stream.
    TFileBuilder wrongType;
    const int64_t third = wrongType.Object(3, "<< /Type /ObjStm /Size 3 /W [1 1 1] >>");
    wrongType.End(third);
    // The temporary store lives until the end of the full expression, which covers the Read call.
    EXPECT_FALSE(TPDFXRefTable(*std::make_unique<TPDFStructure>()).Read(wrongType.Bytes));
}

TEST(PDFXRef, HybridStreamFillsTheTablesGaps)
{
    TFileBuilder file;
    file.Object(1, "<< /Type /Catalog >>");
    file.Object(2, "(old 2)");
    // Object 2 is in the table; the stream also names it, and adds 3 and 4.
    std::string data =
        Fields({{1, 1}, {999, 2}, {0, 1}}) + Fields({{2, 1}, {6, 2}, {0, 1}}) + Fields({{2, 1}, {6, 2}, {1, 1}});
    const int64_t stream = file.XRefStream(7, "/Size 8 /W [1 2 1] /Index [2 3]", data);
    const int64_t table = file.Table({1, 2}, "<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(stream) + " >>");
    file.End(table);

    TPDFStructure store;
    TPDFXRefTable reader(store);
    ASSERT_TRUE(reader.Read(file.Bytes));
    Seed("hybrid.pdf", file.Bytes);
    EXPECT_TRUE(reader.IsHybrid());
    std::map<int32_t, TPDFXRefEntry> entries;
    for (const TPDFXRefEntry& entry : reader.Entries())
        entries[entry.ObjectNumber] = entry;
    ASSERT_EQ(entries.size(), 4u);
    // The table's entry for 2 wins over the stream's, and the stream only adds the numbers the
    // table lacks.
    EXPECT_FALSE(entries[2].Compressed);
    EXPECT_EQ(entries[2].Offset, file.Offsets[2]);
    EXPECT_TRUE(entries[3].Compressed);
    EXPECT_EQ(entries[3].ObjectStreamNumber, 6);
    EXPECT_EQ(entries[4].ObjectStreamIndex, 1);
    // The table's trailer is the one kept; it keeps /XRefStm and /Root.
    EXPECT_NE(reader.Trailer()->GetValue("XRefStm"), nullptr);
    EXPECT_NE(reader.Trailer()->GetValue("Root"), nullptr);
    EXPECT_EQ(reader.SectionOffsets(), (std::vector<int64_t>{table, stream}));
}

TEST(PDFXRef, IncrementalUpdatesNewestEntryAndTrailerWin)
{
    TFileBuilder file;
    file.Object(1, "<< /Type /Catalog >>");
    file.Object(2, "(first)");
    file.Object(3, "(kept)");
    const int64_t first = file.Table({1, 2, 3}, "<< /Size 4 /Root 1 0 R /Info 9 0 R >>");
    file.End(first);
    file.Object(2, "(second)");
    const int64_t second =
        file.Table({2}, "<< /Size 4 /Root 1 0 R /Prev " + std::to_string(first) + " >>", "\r\n", false);
    file.End(second);
    Seed("incremental.pdf", file.Bytes);

    TPDFStructure store;
    const TReadResult read = ReadTable(store, file.Bytes);
    ASSERT_TRUE(read.Ok);
    ASSERT_EQ(read.Entries.size(), 3u);
    EXPECT_EQ(read.Entries.at(2).Offset, file.Offsets[2]);
    // Object 3 is only in the older table, so its older, lower offset is kept.
    EXPECT_LT(read.Entries.at(3).Offset, read.Entries.at(2).Offset);
    // Only the newest trailer, without /Prev.
    EXPECT_EQ(read.Trailer->GetValue("Info"), nullptr);
    EXPECT_EQ(read.Trailer->GetValue("Prev"), nullptr);
}

TEST(PDFXRef, FreeEntriesDoNotHideOlderOnes)
{
    TFileBuilder file;
    file.Object(1, "1");
    const int64_t first = file.Table({1}, "<< /Size 2 >>");
    // The newer section marks object 1 free with generation 1, but the older in-use entry still
    // survives.
    file.Bytes += "xref\n0 2\n" + TFileBuilder::Entry(0, 65535, 'f', "\r\n") + TFileBuilder::Entry(0, 1, 'f', "\r\n") +
                  "trailer\n<< /Size 2 /Prev " + std::to_string(first) + " >>\n";
    // Locates the second "xref" written after the first table and points startxref at it.
    file.End(first + static_cast<int64_t>(file.Bytes.find("xref", first + 4)) - first);
    TPDFStructure store;
    const TReadResult read = ReadTable(store, file.Bytes);
    ASSERT_TRUE(read.Ok);
    EXPECT_EQ(read.Entries.count(1), 1u);
}

TEST(PDFXRef, ChainsThatLoopEnd)
{
    for (std::string kind : {"Prev-self", "Prev-pair", "XRefStm-self", "XRefStm-pair"}) {
        const std::string key = kind.substr(0, kind.find('-'));
        auto trailer = [&](const std::string& target) { return "<< /Size 2 /" + key + " " + target + " >>"; };
        TFileBuilder file;
        file.Object(1, "1");
        const int64_t first = file.Here();
        if (kind.ends_with("self")) {
            file.Table({1}, trailer(std::to_string(first)));
            file.End(first);
        } else {
            // The first section points at the second, whose offset is filled
            // in once known (the placeholder has the same width).
            file.Table({1}, trailer("#########"));
            const int64_t second = file.Here();
            file.Table({1}, trailer(std::to_string(first)));
            std::string target = std::to_string(second);
            // Zero-padding keeps the replacement exactly nine bytes, so no offset written after it
            // moves.
            target.insert(0, 9 - target.size(), '0');
            file.Bytes.replace(file.Bytes.find("#########"), 9, target);
            file.End(first);
        }
        Seed("loop-" + kind + ".pdf", file.Bytes);
        TPDFStructure store;
        const TReadResult read = ReadTable(store, file.Bytes);
        EXPECT_TRUE(read.Ok) << kind;
        EXPECT_EQ(read.Entries.count(1), 1u) << kind;
        // The return to a section read before ends the chain and is reported where it points.
        const auto& warnings = store.Context().Warnings();
        ASSERT_EQ(warnings.size(), 1u) << kind;
        EXPECT_NE(warnings[0].Message.find("already read"), std::string::npos) << warnings[0].Message;
        EXPECT_EQ(warnings[0].Offset, first) << kind;
    }
}

TEST(PDFXRef, FailuresTravelUpThePrevChainButNotFromXRefStm)
{
    TFileBuilder file;
    file.Object(1, "1");
    const int64_t broken = file.Here();
    file.Bytes += "nothing here at all, no keyword\n\n\n";
    const int64_t table = file.Table({1}, "<< /Size 2 /Prev " + std::to_string(broken) + " >>");
    file.End(table);
    TPDFStructure store;
    TPDFXRefTable reader(store);
    // The /Prev target holds no section, and that failure makes the whole read fail.
    EXPECT_FALSE(reader.Read(file.Bytes));
    // The failed section's offset is blanked out.
    EXPECT_EQ(reader.SectionOffsets(), (std::vector<int64_t>{table, 0}));

    TFileBuilder side;
    side.Object(1, "1");
    const int64_t sideBroken = side.Here();
    side.Bytes += "nothing here at all, no keyword\n\n\n";
    const int64_t sideTable = side.Table({1}, "<< /Size 2 /XRefStm " + std::to_string(sideBroken) + " >>");
    side.End(sideTable);
    TPDFStructure sideStore;
    // A broken /XRefStm target does not fail the read, and the table's entries are kept.
    EXPECT_TRUE(ReadTable(sideStore, side.Bytes).Ok);

    // No startxref at all: offset 0, which holds no section.
    TPDFStructure empty;
    EXPECT_FALSE(ReadTable(empty, "%PDF-1.4\n1 0 obj 1 endobj\n").Ok);
}

TEST(PDFXRef, CountsAreBoundedByTheData)
{
    TPDFContext context;
    struct Case {
        std::string name;
        std::string keys;
        std::string data;
        std::size_t entries;
    };
    // Counts never exceed what the data can hold: zero widths give nothing, and huge /Size or
    // /Index values stop at the entries actually present. In "highnumbers", four entries from
    // 8388606 would reach past 8388607, so only two are reported.
    const Case cases[] = {
        {"w000", "/Size 2000000000 /W [0 0 0]", "", 0},
        {"w000data", "/Size 2000000000 /W [0 0 0]", "abcdef", 0},
        {"hugesize", "/Size 2000000000 /W [1 2 1]", Fields({{1, 1}, {5, 2}, {0, 1}}), 1},
        {"hugeindex", "/Size 5 /W [1 2 1] /Index [0 2000000000 0 2000000000]", Fields({{1, 1}, {5, 2}, {0, 1}}), 1},
        {"wide", "/Size 5 /W [1 9 1]", Fields({{1, 1}, {0, 1}, {1, 1}, {2, 1}}), 2},
        {"highnumbers", "/Size 5 /W [1 2 1] /Index [8388606 4]", std::string(16, '\1'), 2},
    };
    for (const Case& c : cases) {
        TFileBuilder file;
        const int64_t offset = file.XRefStream(1, c.keys, c.data);
        file.End(offset);
        Seed("bounds-" + c.name + ".pdf", file.Bytes);
        TRecorder recorder;
        TPDFXRefReader reader(context, file.Bytes, &recorder);
        EXPECT_TRUE(reader.ReadSection(reader.FindStartXRef())) << c.name;
        EXPECT_EQ(recorder.Entries.size(), c.entries) << c.name;
    }

    // A table header that claims two billion entries: the entries run over
    // the trailer to the end of the file, and no further.
    TFileBuilder table;
    table.Object(1, "1");
    table.Bytes +=
        "xref\n0 2000000000\n" + TFileBuilder::Entry(table.Offsets[1], 0, 'n', "\r\n") + "trailer\n<< /Size 2 >>\n";
    table.End(static_cast<int64_t>(table.Bytes.find("xref")));
    TRecorder recorder;
    TPDFXRefReader reader(context, table.Bytes, &recorder);
    EXPECT_FALSE(reader.ReadSection(reader.FindStartXRef()));
    // The entries run over the trailer text to the end of the file, so only a handful can be read
    // before the data runs out.
    EXPECT_LE(recorder.Entries.size(), 4u);

    // Object numbers beyond the limit are not reported.
    TFileBuilder high;
    high.Object(1, "1");
    // The subsection starts at 8388607: that number is kept, the next one is skipped with a
    // warning, and reading still succeeds.
    high.Bytes += "xref\n8388607 2\n" + TFileBuilder::Entry(9, 0, 'n', "\r\n") +
                  TFileBuilder::Entry(9, 0, 'n', "\r\n") + "trailer\n<< /Size 2 >>\n";
    high.End(static_cast<int64_t>(high.Bytes.find("xref")));
    TRecorder highRecorder;
    TPDFXRefReader highReader(context, high.Bytes, &highRecorder);
    EXPECT_TRUE(highReader.ReadSection(highReader.FindStartXRef()));
    ASSERT_EQ(highRecorder.Entries.size(), 1u);
    EXPECT_EQ(std::get<0>(highRecorder.Entries[0]), 8388607);
    EXPECT_EQ(context.Warnings().back().Message, "Cross-reference entry for an object number out of range skipped");
}

TEST(PDFXRef, OverlappingSectionsStayLinear)
{
    TPDFContext context;
    // Every table's entries run over the whole zero region and end just
    // before its own trailer, whose /Prev names the next table: without a
    // bound the reading grows with sections times file size.
    const int sections = 3000;
    const std::size_t headerBytes = 17;  // "xref_0_" + 9 digits + "_"
    const std::size_t trailerBytes = 27; // "trailer\t<</Prev\t" + 9 digits + ">>"
    const std::size_t zeros = 1000000;
    const std::size_t headersStart = 9;
    // 9 + 3000 × 17 = 51009, where the zeros begin.
    const std::size_t zerosStart = headersStart + sections * headerBytes;
    // 51009 + 1000000 = 1051009, where the first trailer begins.
    const std::size_t trailersStart = zerosStart + zeros;
    auto padded = [](std::size_t value) {
        std::string text = std::to_string(value);
        return text.insert(0, 9 - text.size(), '0');
    };
    std::string bytes = "%PDF-1.4\n";
    for (int k = 0; k < sections; ++k)
        bytes += "xref_0_" + padded(0) + "_";
    bytes += std::string(zeros, '0');
    for (int k = 0; k < sections; ++k)
        bytes += "trailer\t<</Prev\t" + padded(k + 1 < sections ? headersStart + (k + 1) * headerBytes : 0) + ">>";
    bytes += "\nstartxref\n" + std::to_string(headersStart) + "\n%%EOF\n";
    ASSERT_EQ(bytes.find("trailer"), trailersStart);

    // Each table's count, found by stepping over its entries as the reader
    // does: 18 columns, then up to two bytes that are no digit (on the last
    // entry, no letter either); many steps at once in the zeros. Only digits
    // change, so the steps stay where they were. The bound stops the chain
    // long before the hundredth table.
    const auto separator = [&](std::size_t at, bool last) {
        std::size_t length = 0;
        while (length < 2 && at + length < bytes.size() &&
               !std::isdigit(static_cast<unsigned char>(bytes[at + length])) &&
               !(last && std::isalpha(static_cast<unsigned char>(bytes[at + length]))))
            ++length;
        return length;
    };
    for (int k = 0; k < 100; ++k) {
        const std::size_t header = headersStart + k * headerBytes;
        std::size_t at = header + headerBytes;
        while (!std::isdigit(static_cast<unsigned char>(bytes[at])))
            ++at;
        const std::size_t after = k == 0 ? 0 : trailersStart + (k - 1) * trailerBytes;
        const std::size_t own = trailersStart + k * trailerBytes;
        std::size_t count = 0;
        for (;;) {
            // Inside the zeros, whole 18-byte steps are taken at once while at least 20 bytes
            // remain before the trailers.
            if (at >= zerosStart && at + 20 <= trailersStart) {
                const std::size_t steps = (trailersStart - 20 - at) / 18 + 1;
                at += 18 * steps;
                count += steps;
            }
            ++count;
            const std::size_t end = at + 18 + separator(at + 18, true);
            // The count is right once an entry ends past the previous table's trailer and no later
            // than this table's own trailer.
            if (end > after && end <= own)
                break;
            at += 18 + separator(at + 18, false);
            ASSERT_LT(at, own) << k;
        }
        // The count is written into the header's nine-digit slot at header + 7, so the width and
        // all later offsets stay the same.
        bytes.replace(header + 7, 9, padded(count));
    }
    struct TCounter : TPDFXRefOwner {
        void AddXRefEntry(int32_t, int64_t, char, int64_t) override { ++Entries; }
        void SetTrailer(std::string_view) override { ++Trailers; }
        std::size_t Entries = 0;
        std::size_t Trailers = 0;
    } counter;
    TPDFXRefReader reader(context, bytes, &counter);
    EXPECT_FALSE(reader.ReadSection(reader.FindStartXRef()));
    // The work reaches the limit, and overshoots it by less than one file's length.
    EXPECT_GE(reader.WorkDone(), reader.WorkLimit());
    EXPECT_LT(reader.WorkDone(), reader.WorkLimit() + int64_t(bytes.size()));
    EXPECT_NE(context.Warnings().front().Message.find("work limit"), std::string::npos);
    // The first tables were read before the bound stopped the chain; read
    // whole, the chain would report some 180 million entries.
    EXPECT_GT(counter.Trailers, 5u);
    EXPECT_LT(counter.Trailers, 1000u);
    EXPECT_LT(counter.Entries, 5000000u);
}

TEST(PDFXRef, LookAheadOfStreamDictionariesCountsAgainstTheBound)
{
    TPDFContext context;
    // Each small section holds an unterminated string inside deep brackets,
    // so parsing its dictionary looks through the whole 20 KB window; its
    // /Prev names the next. Counting only what the dictionary consumed, the
    // chain was read whole, scanning the window once per bracket level.
    const int sections = 2000;
    const std::size_t sectionBytes = 600;
    std::string bytes = "%PDF-1.5\n";
    const std::size_t first = bytes.size();
    for (int k = 0; k < sections; ++k) {
        const std::size_t next = k + 1 < sections ? first + (k + 1) * sectionBytes : 0;
        std::string section =
            "1 0 obj<</Type/XRef/Size 1/Prev " + std::to_string(next) + "/X " + std::string(500, '[') + "(stream\n";
        // Padding every section to 600 bytes lets each /Prev be computed as first + (k + 1) × 600.
        section.resize(sectionBytes, ' ');
        bytes += section;
    }
    bytes += "\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";

    TRecorder recorder;
    TPDFXRefReader reader(context, bytes, &recorder);
    EXPECT_FALSE(reader.ReadSection(reader.FindStartXRef()));
    EXPECT_GT(recorder.Trailers.size(), 5u);
    // The bound cuts the chain somewhere after its first few sections and before its end.
    EXPECT_LT(recorder.Trailers.size(), std::size_t(sections));
}

TEST(PDFXRef, DecodedStreamDataCountsAgainstTheBound)
{
    TPDFContext context;
    // 24 MiB of zeros deflate to some 24 KB: more than the limit of such a
    // small file allows. The same entries uncompressed still read.
    const std::string entries = Fields({{1, 1}, {9, 2}, {0, 1}});
    for (bool bomb : {false, true}) {
        TFileBuilder file;
        // 24 << 20 is 25165824 zero bytes appended after the one real entry.
        const std::string data = bomb ? entries + std::string(std::size_t(24) << 20, '\0') : entries;
        const int64_t offset = file.XRefStream(2, "/Size 1 /W [1 2 1]", data, true);
        file.End(offset);
        TRecorder recorder;
        TPDFXRefReader reader(context, file.Bytes, &recorder);
        // The inflated stream fails with no entries, and the plain one reads its single entry.
        EXPECT_EQ(reader.ReadSection(reader.FindStartXRef()), !bomb);
        EXPECT_EQ(recorder.Entries.size(), bomb ? 0u : 1u);
    }
}

TEST(PDFXRef, TableNumberedFromOneIsRenumbered)
{
    TFileBuilder file;
    file.Object(1, "<< /Type /Catalog >>");
    file.Object(2, "2");
    // The header says the entries start at object 1, but the first is the free entry 0.
    const int64_t table = file.Here();
    // The header says the entries start at 1, but the first entry is the 65535 free entry, and
    // /Size 3 matches three entries starting at 0.
    file.Bytes += "xref\n1 3\n" + TFileBuilder::Entry(0, 65535, 'f', "\r\n") +
                  TFileBuilder::Entry(file.Offsets[1], 0, 'n', "\r\n") +
                  TFileBuilder::Entry(file.Offsets[2], 0, 'n', "\r\n") + "trailer\n<< /Size 3 >>\n";
    file.End(table);
    Seed("numbered-from-one.pdf", file.Bytes);
    TPDFStructure store;
    const TReadResult read = ReadTable(store, file.Bytes);
    ASSERT_TRUE(read.Ok);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries.at(1).Offset, file.Offsets[1]);
    EXPECT_EQ(read.Entries.at(2).Offset, file.Offsets[2]);

    // Without the matching /Size nothing is renumbered.
    std::string other = file.Bytes;
    other.replace(other.find("/Size 3"), 7, "/Size 9");
    TPDFStructure otherStore;
    // With /Size 9 the header's numbering is kept, so the third entry is object 3.
    EXPECT_EQ(ReadTable(otherStore, other).Entries.count(3), 1u);
}

TEST(PDFXRef, AnEntryTakesItsTwentyBytesWhateverEndsIt)
{
    TFileBuilder file;
    file.Object(1, "<< /Type /Catalog >>");
    file.Object(2, "42");
    file.Object(3, "43");
    const int64_t table = file.Table({1, 2, 3}, "<< /Size 4 /Root 1 0 R >>", " \n");
    file.End(table);
    TPDFStructure store;
    const TReadResult sound = ReadTable(store, file.Bytes);
    ASSERT_TRUE(sound.Ok);
    ASSERT_EQ(sound.Entries.size(), 3u);

    // One of the two bytes after an entry's type damaged: the entries after
    // it must not shift.
    const std::size_t firstEnd = file.Bytes.find(" n \n");
    ASSERT_NE(firstEnd, std::string::npos);
    const std::pair<std::size_t, char> damages[] = {{2, '\0'}, {2, '\t'}, {2, '\xFF'}, {3, '\0'}, {3, '#'}};
    for (const auto& [at, byte] : damages) {
        std::string damaged = file.Bytes;
        damaged[firstEnd + at] = byte;
        TPDFStructure damagedStore;
        const TReadResult read = ReadTable(damagedStore, damaged);
        // Any damaged byte in those two positions must leave all three offsets intact, since each
        // entry is taken as exactly 20 bytes.
        ASSERT_TRUE(read.Ok) << at << " " << int(byte);
        ASSERT_EQ(read.Entries.size(), 3u) << at << " " << int(byte);
        for (int number = 1; number <= 3; ++number)
            EXPECT_EQ(read.Entries.at(number).Offset, file.Offsets[number]) << number;
    }
}

TEST(PDFXRef, AFileOfATableWriterWithANulForABlankOpensWithItsPages)
{
    // The test needs qpdf to rewrite the file and is skipped when qpdf is absent.
    if (pw::test::RunCommand("qpdf --version") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    pw::test::TPDFFileBuilder source;
    source.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    source.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] >>");
    for (int page = 3; page <= 5; ++page)
        source.Object(page, "<< /Type /Page /Parent 2 0 R >>");
    source.Finish("/Root 1 0 R");
    pw::test::TScratchFolder folder;
    pw::test::WriteBytes(folder / "source.pdf", source.Bytes);
    ASSERT_EQ(pw::test::RunCommand("qpdf --object-streams=disable " + pw::test::Quoted(folder / "source.pdf") + " " +
                                   pw::test::Quoted(folder / "written.pdf")),
              0);
    std::string file = pw::test::ReadBytes(folder / "written.pdf");
    // qpdf ends its entries with a blank and a line feed: the first in-use
    // entry's blank becomes a NUL.
    const std::size_t blank = file.find(" 00000 n \n");
    ASSERT_NE(blank, std::string::npos);
    // In " 00000 n \n", offset 8 is the blank after 'n'.
    file[blank + 8] = '\0';
    Seed("nul-for-a-blank.pdf", file);

    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file));
    // The document must still load from the damaged table and find all three pages.
    EXPECT_EQ(document.PageTree().PageCount(), 3);
}

} // namespace
