/*
 * Tests TPDFDocument by building PDF bytes in memory with TPDFFileBuilder, loading them with
 * LoadFromString, inspecting objects and the warnings a TPDFContext collects, then saving with
 * SaveToString and loading the result again. The helpers build the inputs: SmallFile gives a
 * one-page document with Info, while ObjectStreamData and XRefStreamFile pack objects into object
 * streams indexed by a cross-reference stream. QpdfChecks runs the external qpdf tool on saved
 * bytes. The cases cover lazy loading, damaged input (junk before the header, mismatched object
 * headers, broken object streams, stale offsets) and the single classic table that saving writes.
 * Several tests also store their input as a fuzz seed.
 */
#include "pdf/document/PDFDocument.h"

#include "PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace pw::pdf;
using pw::test::TPDFFileBuilder;

namespace {

// These three dictionaries form a minimal page tree: catalog 1 names pages 2, whose only kid is
// page 3, whose content is object 4. Any test that reuses them must give those numbers to the same
// objects.
const char* const Catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const Pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const char* const Page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";

// Catalog, pages, one page with its content stream, and Info.
std::string SmallFile()
{
    TPDFFileBuilder file;
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    file.Stream(4, "BT /F1 12 Tf (Hi) Tj ET");
    file.Object(5, "<< /Title (Small) /Author (Tester) >>");
    // The /Info 5 0 R entry gives GetInfo a dictionary to return, and GetInfo is what the first
    // test reads Title from.
    file.Finish("/Root 1 0 R /Info 5 0 R");
    return file.Bytes;
}

// An object stream's data: its header of number-offset pairs, then the objects.
std::string ObjectStreamData(const std::vector<std::pair<int, std::string>>& objects, int& first)
{
    std::string header, body;
    for (const auto& [number, text] : objects) {
        // Offsets count from the start of the body, which is where /First points, not from the
        // start of the stream. For {10, "<< /Kind /Ten >>"}, {11, "(eleven)"}, {20, "[1 2 3]"} the
        // header is "10 0 11 17 20 26 ", because each text is followed by a newline.
        header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    // The header's length is where the body begins, so it becomes /First. In the example above
    // that is 17.
    first = static_cast<int>(header.size());
    return header + body;
}

// A file whose cross-reference is a stream (/W [1 4 2]): plain objects at
// their offsets, compressed ones as (object stream, index).
std::string XRefStreamFile(TPDFFileBuilder& file, const std::map<int, std::pair<int, int>>& compressed,
                           const std::string& trailerEntries)
{
    int highest = 0;
    for (const auto& [number, entry] : file.Offsets)
        highest = std::max(highest, number);
    for (const auto& [number, entry] : compressed)
        highest = std::max(highest, number);
    // The cross-reference stream takes the number just above every plain and compressed object, so
    // it can list itself as the last entry.
    const int xrefNumber = highest + 1;
    // The offset is taken before the stream object is appended, so the stream's own entry and
    // startxref both point at its "N 0 obj" line.
    const int64_t xrefOffset = file.Here();
    std::string data;
    // Appends value big-endian in exactly width bytes, keeping only the low bytes; for example,
    // field(300, 2) appends 0x01 0x2C.
    auto field = [&](uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            data += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // One entry is written for each number from 0 through xrefNumber, which is why /Size below is
    // xrefNumber + 1.
    for (int i = 0; i <= xrefNumber; ++i) {
        if (i == xrefNumber) {
            field(1, 1), field(static_cast<uint32_t>(xrefOffset), 4), field(0, 2);
        } else if (auto plain = file.Offsets.find(i); plain != file.Offsets.end()) {
            // A type 1 entry gives the object's byte offset from the builder's map, with
            // generation 0.
            field(1, 1), field(static_cast<uint32_t>(plain->second.first), 4), field(0, 2);
        } else if (auto packed = compressed.find(i); packed != compressed.end()) {
            // A type 2 entry gives the number of the holding object stream and the object's index
            // inside it, as the pair in compressed.
            field(2, 1), field(static_cast<uint32_t>(packed->second.first), 4),
                field(static_cast<uint32_t>(packed->second.second), 2);
        } else {
            // Numbers used by neither map become free entries. Entry 0 alone carries generation
            // 65535.
            field(0, 1), field(0, 4), field(i == 0 ? 65535 : 0, 2);
        }
    }
    // The /W [1 4 2] array must match the field widths used above, so each entry is 7 bytes.
    // Trailer keys such as /Root go into the stream dictionary because there is no separate
    // trailer.
    file.Bytes += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) +
                  " /W [1 4 2] /Length " + std::to_string(data.size()) + " " + trailerEntries + " >>\nstream\n" + data +
                  "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    // The builder's Bytes is extended in place, and the whole file is also returned.
    return file.Bytes;
}

// A broken object can come back either as no object at all or as a loaded null, so both count as
// null here.
bool IsNull(TPDFObject* object)
{
    return !object || object->Tag() == TPDFNull::KindTag;
}

// Writes the bytes to a scratch file and runs qpdf --check on it. It returns true only when the
// command exits with 0, and can hand back the tool's output for failure messages.
bool QpdfChecks(const std::string& bytes, std::string* output = nullptr)
{
    pw::test::TScratchFolder folder;
    const auto file = folder / "check.pdf";
    pw::test::WriteBytes(file, bytes);
    return pw::test::RunCommand("qpdf --check " + pw::test::Quoted(file), output) == 0;
}

} // namespace

TEST(PDFDocument, OpensASmallFileAndLoadsObjectsOnDemand)
{
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(SmallFile()));
    EXPECT_EQ(document.Version(), "1.4");
    // Opening parses only what the page tree needs, so the content stream has not been read yet at
    // this point.
    EXPECT_FALSE(document.FindIndObj(4)->IsLoaded());
    auto* pages = document.GetPagesRoot();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->GetInteger("Count", 0), 1);
    // GetObject loads object 4 on first request.
    auto* content = PDFCast<TPDFStream>(document.GetObject(4));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->GetDecodedData(), "BT /F1 12 Tf (Hi) Tj ET");
    EXPECT_EQ(PDFCast<TPDFString>(document.GetInfo()->GetValue("Title"))->GetValue(), "Small");
    // An object number the file never lists yields nullptr, not a null object.
    EXPECT_EQ(document.GetObject(42), nullptr);
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", "small.pdf", SmallFile());
}

TEST(PDFDocument, LoadedStreamsViewTheFilesBytesUntilTheirDataChanges)
{
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(SmallFile()));
    auto* content = PDFCast<TPDFStream>(document.GetObject(4));
    ASSERT_TRUE(content);
    // A photo's data is held once: by the file's bytes, not by a copy.
    const std::string_view raw = content->GetRawData();
    const std::string_view bytes = document.Bytes();
    // The raw data must point inside the document's own buffer; a copy would fail this range
    // check.
    EXPECT_TRUE(raw.data() >= bytes.data() && raw.data() + raw.size() <= bytes.data() + bytes.size());
    EXPECT_EQ(raw, "BT /F1 12 Tf (Hi) Tj ET");
    // Saved while viewed, and after new data replaced the view.
    EXPECT_NE(document.SaveToString().find("BT /F1 12 Tf (Hi) Tj ET"), std::string::npos);
    // SetData replaces the view with new data. The checks below show that the decoded text and
    // /Length follow it.
    content->SetData("BT /F1 12 Tf (Bye) Tj ET", false);
    EXPECT_EQ(content->GetDecodedData(), "BT /F1 12 Tf (Bye) Tj ET");
    // The new text "BT /F1 12 Tf (Bye) Tj ET" is 24 bytes long, so /Length is rewritten from the
    // old value to 24.
    EXPECT_EQ(content->GetDictionary()->GetInteger("Length", 0), 24);
    TPDFDocument reloaded;
    ASSERT_TRUE(reloaded.LoadFromString(document.SaveToString()));
    EXPECT_EQ(PDFCast<TPDFStream>(reloaded.GetObject(4))->GetDecodedData(), "BT /F1 12 Tf (Bye) Tj ET");
}

TEST(PDFDocument, JunkInFrontOfTheHeaderIsCutOff)
{
    // The junk holds one newline at byte 50, so it is not a single line; the header only begins at
    // byte 200.
    std::string junk(200, 'x');
    junk[50] = '\n';
    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(junk + SmallFile()));
    // After loading, the leading 200 bytes are gone, and the stored bytes begin with the header.
    EXPECT_EQ(document.Bytes().substr(0, 5), "%PDF-");
    EXPECT_TRUE(PDFCast<TPDFStream>(document.GetObject(4)));
    const auto& warnings = context.Warnings();
    // The warning records the offset in the original input where the header was found, which is
    // 200.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const TPDFWarning& w) { return w.Offset == 200; }));
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", "junk-before-header.pdf", junk + SmallFile());
}

TEST(PDFDocument, FailsWithoutHeaderCrossReferenceOrPageTree)
{
    TPDFDocument document;
    // Without a header the load fails for a reason other than the page tree, so NoPageTree stays
    // false.
    EXPECT_FALSE(document.LoadFromString("no pdf at all"));
    EXPECT_FALSE(document.NoPageTree());
    // Here the header is present but there is neither a cross-reference section nor a trailer.
    EXPECT_FALSE(document.LoadFromString("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"));
    EXPECT_FALSE(document.NoPageTree());

    TPDFFileBuilder file;
    // The catalog has no /Pages entry, so everything else parses and only the page tree is
    // missing.
    file.Object(1, "<< /Type /Catalog >>");
    file.Finish("/Root 1 0 R");
    EXPECT_FALSE(document.LoadFromString(file.Bytes));
    EXPECT_TRUE(document.NoPageTree());
    // A damaged plain file is no question of a password.
    EXPECT_FALSE(document.NeedsPassword());
    EXPECT_EQ(document.EncryptionState(), TPDFDocument::EncryptionNone);
    // The same document object is reused across these loads; after the last failure it holds no
    // indirect objects.
    EXPECT_EQ(document.IndObjCount(), 0u);
}

TEST(PDFDocument, ObjectWhoseHeaderNamesAnotherNumberLoadsAsNull)
{
    TPDFFileBuilder file;
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    // The entry for 6 is pointed at object 5's text and entry 5 is removed, so the text at that
    // offset says "5 0 obj" while the table expects 6.
    const int64_t five = file.Here();
    file.Object(5, "(I am five)");
    file.Offsets.erase(5);
    file.Offsets[6] = {five, 0};
    file.Finish("/Root 1 0 R");
    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    // The mismatch loads as null and raises at least one warning.
    EXPECT_TRUE(IsNull(document.GetObject(6)));
    EXPECT_GT(context.WarningCount(), 0u);
    // Saved, the mismatched text is not copied under the wrong number.
    const std::string saved = document.SaveToString();
    EXPECT_EQ(saved.find("(I am five)"), std::string::npos);
}

// The object-stream cases: each compressed object either loads or is null,
// and reading never loops.
TEST(PDFDocument, ObjectStreamCases)
{
    int first = 0;
    // Container 5 holds 10, 11 and 20 at indexes 0, 1 and 2, with first set to 17 as traced in
    // ObjectStreamData.
    const std::string data = ObjectStreamData({{10, "<< /Kind /Ten >>"}, {11, "(eleven)"}, {20, "[1 2 3]"}}, first);
    int innerFirst = 0;
    const std::string inner = ObjectStreamData({{30, "(thirty)"}}, innerFirst);

    // Version 1.5 is used because the file relies on object streams and a cross-reference stream.
    TPDFFileBuilder file("%PDF-1.5\n");
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    // Object 4 is the page's content; an empty stream is enough for it.
    file.Stream(4, "");
    file.Stream(5, data, "/Type /ObjStm /N 3 /First " + std::to_string(first));
    // /N larger than the data can hold.
    file.Stream(6, data, "/Type /ObjStm /N 99999999 /First " + std::to_string(first));
    // /First beyond the data.
    file.Stream(7, data, "/Type /ObjStm /N 3 /First 100000");
    // A stream whose /Length is an object inside itself.
    file.Object(8, "<< /Type /ObjStm /N 1 /First " + std::to_string(innerFirst) + " /Length 31 0 R >>\nstream\n" +
                       inner + "\nendstream");
    file.Stream(9, "(not an object stream)");
    // Object 8 is itself the container named by object 31, and 31 is the object its /Length refers
    // to. Loading 8 therefore needs 31, and 31 needs 8.
    const std::string bytes = XRefStreamFile(file,
                                             {
                                                 {10, {5, 0}},  // fine
                                                 {11, {5, 1}},  // fine
                                                 {12, {5, 5}},  // index beyond /N
                                                 {13, {5, 0}},  // header says 10 at index 0
                                                 {14, {6, 0}},  // /N unbounded
                                                 {15, {7, 0}},  // header cut off
                                                 {16, {20, 0}}, // stream inside an object stream
                                                 {20, {5, 2}},  // (the "stream" 20 is itself compressed)
                                                 {30, {8, 0}},  // stream's /Length leads back into it
                                                 {31, {8, 1}},
                                                 {17, {9, 0}},  // holder is no object stream
                                                 {18, {18, 0}}, // its own container
                                             },
                                             "/Root 1 0 R");
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", "object-streams.pdf", bytes);

    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(bytes));
    auto* ten = PDFCast<TPDFDictionary>(document.GetObject(10));
    ASSERT_TRUE(ten);
    EXPECT_EQ(PDFCast<TPDFName>(ten->GetValue("Kind"))->GetValue(), "Ten");
    ASSERT_TRUE(PDFCast<TPDFString>(document.GetObject(11)));
    EXPECT_EQ(PDFCast<TPDFString>(document.GetObject(11))->GetValue(), "eleven");
    EXPECT_TRUE(PDFCast<TPDFArray>(document.GetObject(20)));
    // Each broken case must end as null rather than loop or fail the whole load.
    for (int number : {12, 13, 14, 15, 16, 17, 18, 30})
        EXPECT_TRUE(IsNull(document.GetObject(number))) << number;
    // At least one warning is expected for each of the eight broken objects.
    EXPECT_GE(context.WarningCount(), 8u);

    // Saved: every object plainly, no object stream, one table, no /Prev.
    const std::string saved = document.SaveToString();
    // The object streams are gone; 8 never read as a stream and stays a dictionary.
    for (const char* gone : {"\n5 0 obj", "\n6 0 obj", "\n7 0 obj", "/XRef"})
        EXPECT_EQ(saved.find(gone), std::string::npos) << gone;
    EXPECT_NE(saved.find("\n8 0 obj\n<<\n/Type /ObjStm"), std::string::npos);
    // Saved dictionaries put each key on its own line between << and >>.
    EXPECT_NE(saved.find("10 0 obj\n<<\n/Kind /Ten\n>>\nendobj\n"), std::string::npos);
    // Object 9 is named as a container but is none: it stays.
    EXPECT_NE(saved.find("9 0 obj\n"), std::string::npos);
    EXPECT_NE(saved.find("(not an object stream)"), std::string::npos);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromString(saved));
    EXPECT_EQ(PDFCast<TPDFString>(reopened.GetObject(11))->GetValue(), "eleven");
}

TEST(PDFDocument, SavedFileHasOneTableAndCopiesUnloadedObjectsByteForByte)
{
    pw::test::TScratchFolder folder;
    pw::test::WriteBytes(folder / "plain.pdf", SmallFile());
    // qpdf packs the file into object streams with a cross-reference stream.
    ASSERT_EQ(pw::test::RunCommand("qpdf --object-streams=generate " + pw::test::Quoted(folder / "plain.pdf") + " " +
                                   pw::test::Quoted(folder / "packed.pdf")),
              0);
    const std::string packed = pw::test::ReadBytes(folder / "packed.pdf");
    ASSERT_NE(packed.find("/ObjStm"), std::string::npos);

    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(packed));
    // The content stream stays unloaded; its text must come through unchanged.
    // (qpdf compresses it, so it is found as the one plain stream.)
    TPDFIndObj* content = nullptr;
    // Looks for an uncompressed, still unloaded object whose text contains "stream" but is not the
    // cross-reference stream. If several match, the last one found wins.
    for (std::size_t i = 0; i < document.IndObjCount(); ++i) {
        TPDFIndObj* object = document.IndObjAt(i);
        if (!object->Compressed && !object->IsLoaded() &&
            document.Bytes().substr(object->TextStart, object->TextLength).find("stream") != std::string::npos &&
            document.Bytes().substr(object->TextStart, object->TextLength).find("/XRef") == std::string::npos)
            content = object;
    }
    ASSERT_TRUE(content);
    // These are the exact source bytes of that object, to be found again in the saved file.
    const std::string raw(document.Bytes().substr(content->TextStart, content->TextLength));

    const std::string saved = document.SaveToString();
    ASSERT_FALSE(saved.empty());
    // The header line is "%PDF-" plus the first three characters of the version and a newline,
    // which is 9 bytes.
    EXPECT_EQ(saved.substr(0, 9), "%PDF-" + document.Version().substr(0, 3) + "\n");
    EXPECT_EQ(saved.substr(9, 6), "%\xE2\xE3\xCF\xD3\n");
    // Finding the unchanged text proves that unloaded objects are copied byte for byte and not
    // re-serialized.
    EXPECT_NE(saved.find(raw), std::string::npos);
    EXPECT_EQ(saved.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(saved.find("/Prev"), std::string::npos);
    // One table, each entry 20 bytes.
    const std::size_t xref = saved.find("\nxref\n");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_EQ(saved.find("\nxref\n", xref + 1), std::string::npos);
    const std::size_t trailer = saved.find("trailer\n", xref);
    // The first entry starts after the subsection line that follows "\nxref\n".
    const std::size_t firstEntry = saved.find('\n', xref + 6) + 1;
    // xref + 8 skips "\nxref\n" and the "0 " of the subsection line, so the subsection must start
    // at 0; stoi reads the entry count.
    const int count = std::stoi(saved.substr(xref + 8));
    // Every entry is exactly 20 bytes, so for example six entries fill 120 bytes between the first
    // entry and "trailer".
    EXPECT_EQ(trailer - firstEntry, static_cast<std::size_t>(count) * 20);
    std::string output;
    EXPECT_TRUE(QpdfChecks(saved, &output)) << output;
}

TEST(PDFDocument, MissingObjectNumbersAreSavedAsFreeEntries)
{
    TPDFFileBuilder file;
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    file.Stream(4, "");
    // Object 9 leaves numbers 5 to 8 unused.
    file.Object(9, "(far)");
    file.Finish("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    const std::string saved = document.SaveToString();
    // 5 to 8 are free, linked from entry 0 on.
    EXPECT_NE(saved.find("0000000005 65535 f \n"), std::string::npos);
    EXPECT_NE(saved.find("0000000006 00000 f \n"), std::string::npos);
    EXPECT_NE(saved.find("0000000000 00000 f \n"), std::string::npos);
    std::string output;
    EXPECT_TRUE(QpdfChecks(saved, &output)) << output;
}

TEST(PDFDocument, NewDocumentHasItsFiveObjects)
{
    TPDFDocument document;
    document.NewDocument();
    // A new document numbers pages 1, page 2, catalog 3, an empty dictionary 4 and content 5, so
    // /Size is one more than 5.
    EXPECT_EQ(document.HighestObjectNumber(), 5);
    EXPECT_EQ(document.Trailer()->GetInteger("Size", 0), 6);
    auto* catalog = PDFCast<TPDFDictionary>(document.GetObject(3));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->GetTypeName(), "Catalog");
    EXPECT_EQ(document.GetCatalog(), catalog);
    auto* pages = document.GetPagesRoot();
    ASSERT_EQ(pages, document.GetObject(1));
    EXPECT_EQ(pages->GetInteger("Count", 0), 1);
    auto* page = PDFCast<TPDFDictionary>(document.GetObject(2));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetValue("MediaBox")->WriteText(), "[ 0 0 612 792 ]");
    // Contents is an array holding one reference, to the content stream 5.
    auto* contents = PDFCast<TPDFArray>(page->GetValue("Contents", true));
    ASSERT_TRUE(contents && contents->Count() == 1);
    EXPECT_EQ(contents->GetItem(0)->WriteText(), "5 0 R");
    EXPECT_EQ(PDFCast<TPDFDictionary>(document.GetObject(4))->Count(), 0);
    // EnsureID gives a two-element ID array whose first string is 16 bytes long.
    auto* id = document.EnsureID();
    ASSERT_EQ(id->Count(), 2);
    EXPECT_EQ(PDFCast<TPDFString>(id->GetItem(0))->GetValue().size(), 16u);

    // The non-ASCII title must come back through GetText after saving and reopening.
    document.SetInfoText("Title", u"Grüße");
    const std::string saved = document.SaveToString();
    std::string output;
    EXPECT_TRUE(QpdfChecks(saved, &output)) << output;
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromString(saved));
    EXPECT_EQ(PDFCast<TPDFString>(reopened.GetInfo()->GetValue("Title"))->GetText(), u"Grüße");
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", "new-document.pdf", saved);
}

TEST(PDFDocument, AddIndirectObjectNumbersAfterTheHighest)
{
    TPDFFileBuilder file;
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    file.Object(12, "(twelve)");
    file.Finish("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    TPDFIndObj* added = document.AddIndirectObject(document.ObjectStore().NewString("thirteen"));
    // The highest number in the file is 12, so the added object becomes 13 and /Size grows to 14.
    EXPECT_EQ(added->ObjectNumber(), 13);
    EXPECT_EQ(document.Trailer()->GetInteger("Size", 0), 14);
    EXPECT_EQ(PDFCast<TPDFString>(document.GetObject(13))->GetValue(), "thirteen");
    // The store's identity lookup makes new objects the same way.
    int32_t number = 0, generation = -1;
    // IdentityLookup assigns the next free number, 14, with generation 0, just as
    // AddIndirectObject would.
    ASSERT_TRUE(document.ObjectStore().IdentityLookup(document.ObjectStore().NewArray(), number, generation));
    EXPECT_EQ(number, 14);
    EXPECT_EQ(generation, 0);
    // Deleting 14 removes it from lookup while leaving 12 in place.
    document.DeleteIndObj(14, 0);
    EXPECT_EQ(document.FindIndObj(14), nullptr);
    EXPECT_EQ(document.FindIndObj(12)->ObjectNumber(), 12);
}

TEST(PDFDocument, LinearizationDictionaryIsEmptied)
{
    TPDFFileBuilder file;
    // The linearization dictionary comes first in the file, ahead of the catalog.
    file.Object(6, "<< /Linearized 1 /L 999 /O 3 /E 1 /N 1 /T 1 >>");
    file.Object(1, Catalog);
    file.Object(2, Pages);
    file.Object(3, Page);
    file.Finish("/Root 1 0 R");
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    EXPECT_TRUE(document.IsLinearized());
    // The dictionary is kept as object 6 but loses all its entries.
    EXPECT_EQ(PDFCast<TPDFDictionary>(document.GetObject(6))->Count(), 0);
}

TEST(PDFDocument, CatalogOrPagesCarryingLinearizedStayWhole)
{
    // The first object holds /Linearized but is part of the document: it
    // stays, and the saved file opens again (a fuzz finding keeps the first).
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Linearized 1 >>";
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 /Linearized 1 >>";
    for (const bool inCatalog : {true, false}) {
        SCOPED_TRACE(inCatalog);
        TPDFFileBuilder file;
        file.Object(1, inCatalog ? catalog : std::string(Catalog));
        file.Object(2, inCatalog ? std::string(Pages) : pages);
        file.Object(3, Page);
        file.Stream(4, "0 0 m 10 10 l S");
        file.Finish("/Root 1 0 R");
        TPDFDocument document;
        ASSERT_TRUE(document.LoadFromString(file.Bytes));
        // When /Linearized sits in the catalog or the pages dictionary, the file is not treated as
        // linearized, because those objects are needed.
        EXPECT_FALSE(document.IsLinearized());
        TPDFDocument reopened;
        ASSERT_TRUE(reopened.LoadFromString(document.SaveToString()));
        ASSERT_NE(reopened.GetPagesRoot(), nullptr);
        EXPECT_EQ(reopened.GetPagesRoot()->GetInteger("Count", 0), 1);
    }
}

TEST(PDFDocument, StaleOffsetsAfterInsertedOrRemovedBytesKeepEveryObjectWhole)
{
    // Nine bytes inserted after the header leave every offset nine bytes
    // short: each object's text would end inside the next one's tail, cutting
    // dictionaries mid-name and streams before "endstream". Nine bytes
    // removed leave them nine bytes long, inside each object's header.
    const std::string contentText = "BT /F1 12 Tf 72 700 Td (Page content) Tj ET";
    for (const bool inserted : {true, false}) {
        SCOPED_TRACE(inserted ? "inserted" : "removed");
        // In the "removed" case the builder's header line is followed by the 9-byte "%removed\n".
        // Erasing it below leaves every offset 9 bytes past the object's real start.
        TPDFFileBuilder file(inserted ? "%PDF-1.4\n" : "%PDF-1.4\n%removed\n");
        file.Object(1, Catalog);
        file.Object(2, Pages);
        file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 6 0 R >>");
        file.Stream(4, contentText);
        file.Object(5, "<< /Title (Small) /Author (Tester) >>");
        file.Object(6, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
        file.Finish("/Root 1 0 R /Info 5 0 R");
        std::string bytes = file.Bytes;
        if (inserted) {
            // "%inserted" is 9 bytes, placed right after the header line, which pushes every
            // object 9 bytes later than the table says.
            bytes.insert(bytes.find('\n') + 1, "%inserted");
            pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", "stale-offsets.pdf", bytes);
        } else {
            bytes.erase(bytes.find('\n') + 1, 9);
        }

        TPDFContext context;
        TPDFDocument document(context);
        ASSERT_TRUE(document.LoadFromString(bytes));
        auto* content = PDFCast<TPDFStream>(document.GetObject(4));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->GetDecodedData(), contentText);
        const auto& warnings = context.Warnings();
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const TPDFWarning& w) {
            // The warning for the content stream must carry a positive offset and mention
            // "offset", showing the object was found away from its listed place.
            return w.ObjectNumber == 4 && w.Offset > 0 && w.Message.find("offset") != std::string::npos;
        }));

        // Saved, every object reads back whole, loaded or copied as it stood.
        TPDFDocument reopened;
        // Saving and reloading checks that objects read through stale offsets were written out
        // whole.
        ASSERT_TRUE(reopened.LoadFromString(document.SaveToString()));
        content = PDFCast<TPDFStream>(reopened.GetObject(4));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->GetDecodedData(), contentText);
        auto* resources = PDFCast<TPDFDictionary>(reopened.GetObject(6));
        ASSERT_NE(resources, nullptr);
        auto* fonts = PDFCast<TPDFDictionary>(resources->GetValue("Font", true));
        ASSERT_NE(fonts, nullptr);
        auto* font = PDFCast<TPDFDictionary>(fonts->GetValue("F1", true));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(PDFCast<TPDFName>(font->GetValue("BaseFont", true))->GetValue(), "Helvetica");
        auto* info = PDFCast<TPDFDictionary>(reopened.GetObject(5));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(PDFCast<TPDFString>(info->GetValue("Author", true))->GetValue(), "Tester");
    }
}

TEST(PDFDocument, SaveToFileWritesWhatSaveToStringGives)
{
    pw::test::TScratchFolder folder;
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(SmallFile()));
    const auto path = folder / "out.pdf";
    ASSERT_TRUE(document.SaveToFile(path.u16string()));
    EXPECT_EQ(pw::test::ReadBytes(path), document.SaveToString());
    // Saving into a folder that does not exist fails; the folder is not created.
    EXPECT_FALSE(document.SaveToFile((folder / "missing" / "out.pdf").u16string()));
}
