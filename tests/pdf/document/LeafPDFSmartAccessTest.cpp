/*
 * Feeds small PDF files built in memory to TSmartPDFReader and TSmartPDFInfo. The checks cover
 * header detection, page counts, document info, passwords on an unencrypted file, how chained
 * cross-reference sections are merged, and reading an oddly numbered table. Probe places any
 * header text before a catalog, an empty page tree claiming three pages and an info dictionary.
 * TProbe owns the context and the stream along with the reader built over them, so each case gets
 * its own set.
 */
#include "pdf/document/LeafPDFSmartAccess.h"

#include "PDFTestFiles.h"

#include <gtest/gtest.h>

using namespace pw::pdf;
using pw::test::TPDFFileBuilder;

namespace {

std::string Probe(const std::string& header)
{
    TPDFFileBuilder file(header);
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 3 >>");
    file.Object(3, "<< /Title (T) >>");
    file.Finish("/Root 1 0 R /Info 3 0 R");
    return file.Bytes;
}

struct TProbe {
    // Members are built in declaration order, so Context and Stream already exist when Reader is
    // handed them; declaring Reader above them would pass it objects that are not yet built.
    explicit TProbe(std::string bytes) : Stream(std::move(bytes)), Reader(Context, Stream) {}
    TPDFContext Context;
    TMemoryStream Stream;
    TSmartPDFReader Reader;
};

} // namespace

TEST(SmartPDFReader, HeaderVersions)
{
    struct TCase {
        std::string Header;
        int Status;
        const char* Version;
    };
    // The header may follow other text on the first line, as after %!PS-Adobe-3.0, but one placed
    // 1100 bytes in is not found, and a non-numeric version counts as no header; without a header
    // the version is empty.
    const TCase cases[] = {
        {"%PDF-1.7\n", TSmartPDFReader::StatusReadable, "1.7"},
        {"%!PS-Adobe-3.0 PDF-1.4\n", TSmartPDFReader::StatusReadable, "1.4"},
        {std::string(1100, ' ') + "%PDF-1.4\n", TSmartPDFReader::StatusNoHeader, ""},
        {"%PDF-x\n", TSmartPDFReader::StatusNoHeader, ""},
    };
    for (const TCase& c : cases) {
        TProbe probe(Probe(c.Header));
        EXPECT_EQ(probe.Reader.Status(), c.Status) << c.Header.substr(0, 20);
        EXPECT_EQ(probe.Reader.Version(), c.Version);
    }
    TProbe probe(Probe("%PDF-1.7\n"));
    TSmartPDFInfo info(probe.Reader, "");
    // PageCount comes from /Count even though /Kids is empty; the unencrypted file reports state
    // 0, accepts the empty password and refuses x.
    EXPECT_EQ(info.PageCount(), 3);
    EXPECT_EQ(info.EncryptionState(), 0);
    EXPECT_EQ(info.InfoText("Title"), u"T");
    EXPECT_EQ(info.InfoText("Author"), u"");
    EXPECT_TRUE(info.PasswordOK(""));
    EXPECT_FALSE(info.PasswordOK("x"));
}

TEST(SmartPDFReader, NewestSectionWinsAndPrevLoopsEnd)
{
    TPDFFileBuilder file("%PDF-1.4\n");
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 1 >>");
    file.Finish("/Root 1 0 R");
    // An update replaces object 2 in a table whose /Prev names itself; the
    // newest table holds only a huge object number and leads to the update.
    file.Object(2, "<< /Type /Pages /Kids [] /Count 7 >>");
    // second is where the new table begins, and that table's /Prev points back at second itself.
    const int64_t second = file.Here();
    char entries[96];
    std::snprintf(entries, sizeof entries, "xref\n1 2\n%010lld 00000 n\r\n%010lld 00000 n\r\n",
                  static_cast<long long>(file.Offsets[1].first), static_cast<long long>(file.Offsets[2].first));
    file.Bytes += std::string(entries) + "trailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(second) + " >>\n";
    // startxref points at third, whose /Prev leads to second. The section written by Finish is
    // never reached, so the three entries are object 8000000 plus objects 1 and 2 from the update,
    // and reading stops after second is read once.
    const int64_t third = file.Here();
    file.Bytes += "xref\n8000000 1\n0000000009 00000 n\r\ntrailer\n<< /Size 8000001 /Prev " + std::to_string(second) +
                  " /Root 1 0 R >>\nstartxref\n" + std::to_string(third) + "\n%%EOF\n";
    TProbe probe(file.Bytes);
    EXPECT_EQ(probe.Reader.Entries().size(), 3u);
    TSmartPDFInfo info(probe.Reader, "");
    // The updated object 2, with /Count 7, is the one used.
    EXPECT_EQ(info.PageCount(), 7);
}

TEST(SmartPDFReader, TableNumberedFromOneAndNineteenByteEntries)
{
    TPDFFileBuilder file("%PDF-1.4\n");
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 2 >>");
    const int64_t xref = file.Here();
    char entries[128];
    // Numbered from 1: the free head first, then objects 1 and 2, entries ending in LF only.
    std::snprintf(entries, sizeof entries, "xref\n1 3\n0000000000 65535 f\n%010lld 00000 n\n%010lld 00000 n\n",
                  static_cast<long long>(file.Offsets[1].first), static_cast<long long>(file.Offsets[2].first));
    file.Bytes +=
        std::string(entries) + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // Read literally, 1 3 would make object 1 the free entry and object 2 point at object 1, so
    // these checks pass only if the reader renumbers the table from 0; the LF-only endings also
    // make each entry 19 bytes.
    TProbe probe(file.Bytes);
    ASSERT_EQ(probe.Reader.Status(), TSmartPDFReader::StatusReadable);
    TSmartPDFInfo info(probe.Reader, "");
    EXPECT_EQ(info.PageCount(), 2);
    EXPECT_TRUE(PDFCast<TPDFDictionary>(probe.Reader.GetObject(1)));
    EXPECT_NE(probe.Reader.GetObjectText(2).find("/Count 2"), std::string::npos);
}
