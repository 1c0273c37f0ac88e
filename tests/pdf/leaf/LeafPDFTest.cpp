// The façade over files the tests write (and qpdf protects): loading with
// and without passwords, pages, the outline, copying pages, probing, and
// handles that do not belong to it.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFileMap.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/LeafPDFFont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;

namespace {

// Three pages of different sizes; an outline of three levels:
// "Chapter 1" (page 1) > "Section 1.1" (page 2) > "Dét" (page 3), then "Chapter 2" (page 3).
std::string OutlinedFile()
{
    // The builder takes numbered objects and streams; Finish takes the trailer's entries and
    // leaves the whole file in Bytes, which is what every load in this suite reads.
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    // The three media boxes differ so that each page can be told by its width alone:
    // PagesAndTheirSizes and the copy cases check 612, 300 and 595.
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R >>");
    file.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>");
    // All three pages share this one content stream, whose text the copy test looks for again
    // after a protected source has been copied and saved.
    file.Stream(6, "0 0 m 100 100 l S");
    // Count 4 counts the open items at every level: Chapter 1, Section 1.1, the third-level item
    // and Chapter 2.
    file.Object(10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 4 >>");
    // Chapter 1 has one child, which has one child of its own, so its Count of 2 covers both; its
    // destination is page object 3, the first page.
    file.Object(11, "<< /Title (Chapter 1) /Parent 10 0 R /Next 13 0 R /First 12 0 R /Last 12 0 R /Count 2 "
                    "/Dest [3 0 R /Fit] >>");
    // This destination uses /XYZ with a position rather than /Fit, yet the walk expects page 2, so
    // the page number does not depend on the kind of destination.
    file.Object(12, "<< /Title (Section 1.1) /Parent 11 0 R /First 14 0 R /Last 14 0 R /Count 1 "
                    "/Dest [4 0 R /XYZ 0 400 0] >>");
    file.Object(13, "<< /Title (Chapter 2) /Parent 10 0 R /Prev 11 0 R /Dest [5 0 R /Fit] >>");
    // The deepest item has no /Dest, only a GoTo action naming page object 5; the walk expects
    // page 3, so OutlineItemPage follows actions too. Its title alone is a hex string, and the
    // walk expects it back as UTF-8.
    file.Object(14, "<< /Title <FEFF004400E90074> /Parent 12 0 R /A << /S /GoTo /D [5 0 R /Fit] >> >>");
    file.Finish("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return file.Bytes;
}

// The files are written once for the whole suite and shared; each test makes its own façades over
// them.
class LeafPDFTest : public ::testing::Test {
protected:
    // plain.pdf must be written first, because each Make call has qpdf read it to produce a
    // protected copy.
    static void SetUpTestSuite()
    {
        // A static pointer keeps one scratch folder alive across every test of the suite;
        // TearDownTestSuite deletes it.
        Folder = new pw::test::TScratchFolder();
        pw::test::WriteBytes(*Folder / "plain.pdf", OutlinedFile());
        // qpdf's --encrypt takes the user password, the owner password and the key length;
        // --use-aes=n picks RC4, which qpdf only writes with --allow-weak-crypto.
        Make("rc4", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --");
        Make("aes-packed", "--object-streams=generate --encrypt u o 128 --use-aes=y --");
        // The two 256-bit files are the ones the load and probe tests expect to be refused as
        // LeafErrorUnsupportedEncryption.
        Make("aes-256", "--encrypt u o 256 --");
        Make("aes-256-packed", "--object-streams=generate --encrypt u o 256 --");
        // Half of a good file: its end, with the trailer that Finish wrote, is gone, and the load
        // case expects LeafErrorNotPDF.
        std::string damaged = OutlinedFile();
        damaged.resize(damaged.size() / 2);
        pw::test::WriteBytes(*Folder / "damaged.pdf", damaged);
        // A valid header followed by text that is no PDF body.
        pw::test::WriteBytes(*Folder / "noise.pdf", "%PDF-1.4\nthis is no PDF at all\n");
        // A plain file whose catalog lost its page tree: damage, not a password to ask for.
        TPDFFileBuilder noPages;
        noPages.Object(1, "<< /Type /Catalog >>");
        noPages.Finish("/Root 1 0 R");
        pw::test::WriteBytes(*Folder / "no-pages.pdf", noPages.Bytes);
    }
    static void TearDownTestSuite()
    {
        delete Folder;
        Folder = nullptr;
    }
    // ASSERT_EQ in a void helper returns only from Make, not from SetUpTestSuite; a failed qpdf
    // run leaves that file missing, and the tests loading it fail later instead.
    static void Make(const std::string& name, const std::string& options)
    {
        std::string output;
        // qpdf reads plain.pdf and writes the named file; its printed output is kept only for the
        // failure message.
        const int rc = RunCommand(
            "qpdf " + options + " " + Quoted(*Folder / "plain.pdf") + " " + Quoted(*Folder / (name + ".pdf")), &output);
        ASSERT_EQ(rc, 0) << output;
    }
    // Names are given without the extension, so "missing" and "folder" become paths of no file and
    // of a directory.
    static std::string Path(const std::string& name) { return (*Folder / (name + ".pdf")).string(); }

    static pw::test::TScratchFolder* Folder;
};

pw::test::TScratchFolder* LeafPDFTest::Folder = nullptr;

TEST_F(LeafPDFTest, LoadTellsAWrongPasswordFromDamageAndUnsupportedEncryption)
{
    // Result is the load's return: 1 loaded, 2 a password that does not open the file, 0 any other
    // failure, as the table shows.
    struct TCase {
        const char* File;
        const char* Password; // nullptr: none given
        int Result;
        int32_t Error;
    };
    // rc4 with no password gives 2, but aes-256 with no password still gives 0 and the unsupported
    // error, so the kind of encryption is judged before any password is tried.
    const TCase cases[] = {
        {"plain", nullptr, 1, LeafErrorNone},
        {"rc4", "u", 1, LeafErrorNone},
        {"rc4", "o", 1, LeafErrorNone},
        {"rc4", "wrong", 2, LeafErrorWrongPassword},
        {"rc4", nullptr, 2, LeafErrorWrongPassword},
        {"aes-packed", "u", 1, LeafErrorNone},
        {"aes-packed", "wrong", 2, LeafErrorWrongPassword},
        {"aes-256", "u", 0, LeafErrorUnsupportedEncryption},
        {"aes-256", nullptr, 0, LeafErrorUnsupportedEncryption},
        {"aes-256-packed", "u", 0, LeafErrorUnsupportedEncryption},
        {"damaged", nullptr, 0, LeafErrorNotPDF},
        {"no-pages", "u", 0, LeafErrorNotPDF},
        {"noise", "u", 0, LeafErrorNotPDF},
        {"missing", nullptr, 0, LeafErrorFileUnreadable},
        {"folder", nullptr, 0, LeafErrorFileUnreadable},
    };
    // folder.pdf is made a directory, so loading it reports LeafErrorFileUnreadable rather than
    // LeafErrorNotPDF.
    std::filesystem::create_directories(Path("folder"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " / " + (c.Password ? c.Password : "no password"));
        TLeafPDF leaf;
        // A new façade starts with one blank document selected; a good load adds the file as the
        // second and selects it.
        TPDFDocument* blank = leaf.CurrentDocument();
        if (c.Password)
            leaf.SetLoadPassword(c.Password);
        EXPECT_EQ(leaf.LoadFromFile(Path(c.File)), c.Result);
        EXPECT_EQ(leaf.LastError(), c.Error);
        if (c.Result == 1) {
            EXPECT_EQ(leaf.DocumentCount(), 2);
            EXPECT_NE(leaf.CurrentDocument(), blank);
            // The name comes back exactly as the path was passed.
            EXPECT_EQ(leaf.DocumentFileName(leaf.CurrentDocument()), Path(c.File));
            EXPECT_EQ(leaf.PageCount(), 3);
            ASSERT_NE(leaf.FirstOutlineItem(), nullptr);
            EXPECT_EQ(leaf.OutlineItemTitle(leaf.FirstOutlineItem()), "Chapter 1");
        } else {
            // Nothing was added, and the blank document stays selected.
            EXPECT_EQ(leaf.DocumentCount(), 1);
            EXPECT_EQ(leaf.CurrentDocument(), blank);
        }
        // From bytes the wrong password is a plain failure, with the same error.
        if (c.Result == 2) {
            EXPECT_EQ(leaf.LoadFromString(pw::test::ReadBytes(Path(c.File))), 0);
            EXPECT_EQ(leaf.LastError(), LeafErrorWrongPassword);
        }
    }
}

// A file name as the façade also takes it: FE FF, then UTF-16BE.
std::string UTF16BEName(const std::string& utf8)
{
    // Each UTF-16 unit is written high byte first, then low byte; a unit of 0x00E9, for example,
    // gives the bytes 00 and E9.
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : UTF8ToWide(utf8)) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

TEST_F(LeafPDFTest, FileNamesAreUTF8OrUTF16BE)
{
    // The name holds non-ASCII characters of two and of three UTF-8 bytes, so the UTF-16BE form
    // differs from the UTF-8 form in length as well as in bytes.
    const std::string name = (*Folder / "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.pdf").string();
    const std::string saved = name + ".copy.pdf";
    std::filesystem::copy_file(Path("plain"), name, std::filesystem::copy_options::overwrite_existing);
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16BE" : "UTF-8");
        const auto given = [utf16](const std::string& text) { return utf16 ? UTF16BEName(text) : text; };
        TLeafPDF leaf;
        EXPECT_EQ(leaf.LoadFromFile(given(name)), 1);
        // Whether the name came as UTF-8 or UTF-16BE, the document's name is reported in UTF-8.
        EXPECT_EQ(leaf.DocumentFileName(leaf.CurrentDocument()), name);
        // An empty password; the probe's first item is the file name, as in
        // ProbesAFileWithoutLoadingIt.
        TLeafPDFStringList* probe = leaf.ProbeFile(given(name), "");
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->GetString(0), name);
        EXPECT_TRUE(leaf.SaveToFile(given(saved)));
        EXPECT_TRUE(std::filesystem::exists(saved));
        // Removing the saved copy lets the second pass prove that its own save created the file.
        std::filesystem::remove(saved);
    }
}

TEST_F(LeafPDFTest, PagesAndTheirSizes)
{
    TLeafPDF leaf;
    // The starting blank document: one letter-sized page.
    EXPECT_EQ(leaf.PageCount(), 1);
    EXPECT_EQ(leaf.CurrentPageNumber(), 1);
    // The blank page is 612 points wide, the width of the first page of plain as well, so the
    // height checks below are what tell page 1 apart.
    EXPECT_DOUBLE_EQ(leaf.PageWidth(), 612);

    ASSERT_EQ(leaf.LoadFromFile(Path("plain")), 1);
    EXPECT_EQ(leaf.PageCount(), 3);
    const double sizes[][2] = {{612, 792}, {300, 400}, {595, 842}};
    for (int32_t page = 1; page <= 3; ++page) {
        EXPECT_EQ(leaf.MakePageCurrent(page), 1);
        EXPECT_EQ(leaf.CurrentPageNumber(), page);
        EXPECT_DOUBLE_EQ(leaf.PageWidth(), sizes[page - 1][0]);
        EXPECT_DOUBLE_EQ(leaf.PageHeight(), sizes[page - 1][1]);
    }
    // A page that is not there keeps the selected one.
    for (int32_t page : {0, -1, 4}) {
        EXPECT_EQ(leaf.MakePageCurrent(page), 0);
        EXPECT_EQ(leaf.CurrentPageNumber(), 3);
    }
    // A protected document's pages read the same.
    leaf.SetLoadPassword("u");
    ASSERT_EQ(leaf.LoadFromFile(Path("aes-packed")), 1);
    EXPECT_EQ(leaf.MakePageCurrent(2), 1);
    EXPECT_DOUBLE_EQ(leaf.PageWidth(), 300);
}

TEST_F(LeafPDFTest, WalksAThreeLevelOutline)
{
    // The owner password is set for both files; the unprotected one loads with it all the same.
    for (const char* file : {"plain", "aes-packed"}) {
        SCOPED_TRACE(file);
        TLeafPDF leaf;
        leaf.SetLoadPassword("o");
        ASSERT_EQ(leaf.LoadFromFile(Path(file)), 1);
        // Depth-first: title, level, page.
        std::vector<std::tuple<std::string, int, int32_t>> items;
        // Each sibling is recorded, then its children are walked one level deeper, before
        // NextOutlineItem moves on, so the list is in depth-first order.
        std::function<void(TPDFIndRef*, int)> walk = [&](TPDFIndRef* item, int level) {
            for (; item; item = leaf.NextOutlineItem(item)) {
                EXPECT_TRUE(leaf.IsValidOutline(item));
                items.emplace_back(leaf.OutlineItemTitle(item), level, leaf.OutlineItemPage(item));
                walk(leaf.FirstChildOutlineItem(item), level + 1);
            }
        };
        walk(leaf.FirstOutlineItem(), 1);
        const std::vector<std::tuple<std::string, int, int32_t>> expected = {
            {"Chapter 1", 1, 1}, {"Section 1.1", 2, 2}, {"D\xC3\xA9t", 3, 3}, {"Chapter 2", 1, 3}};
        EXPECT_EQ(items, expected);
    }
    // The blank document has no outline.
    TLeafPDF leaf;
    EXPECT_EQ(leaf.FirstOutlineItem(), nullptr);
}

TEST_F(LeafPDFTest, CopiesPagesIntoANewDocumentThatQpdfAccepts)
{
    struct TCase {
        int32_t Start, Count;
        double Width; // of the first copied page
        int32_t Pages;
    };
    // Start and count are held to the document's pages.
    const TCase cases[] = {{2, 1, 300, 1}, {2, 5, 300, 2}, {9, 1, 595, 1}, {1, 3, 612, 3}};
    // The unprotected file also gets the password "u", which its load ignores.
    for (const auto& [file, c] : {std::pair{"rc4", cases[0]},
                                  {"rc4", cases[1]},
                                  {"rc4", cases[2]},
                                  {"rc4", cases[3]},
                                  {"aes-packed", cases[0]},
                                  {"plain", cases[3]}}) {
        SCOPED_TRACE(std::string(file) + " " + std::to_string(c.Start) + "," + std::to_string(c.Count));
        TLeafPDF leaf;
        leaf.SetLoadPassword("u");
        ASSERT_EQ(leaf.LoadFromFile(Path(file)), 1);
        TPDFDocument* source = leaf.CurrentDocument();
        ASSERT_EQ(leaf.CopyPagesToNewDocument(c.Start, c.Count), 1);
        EXPECT_EQ(leaf.LastError(), LeafErrorNone);
        // The starting blank, the source and the copy; the copy selected.
        EXPECT_EQ(leaf.DocumentCount(), 3);
        EXPECT_NE(leaf.CurrentDocument(), source);
        EXPECT_EQ(leaf.PageCount(), c.Pages);
        EXPECT_EQ(leaf.MakePageCurrent(1), 1);
        EXPECT_DOUBLE_EQ(leaf.PageWidth(), c.Width);

        // Every pass writes the same copy.pdf over the previous one.
        const std::string saved = (*Folder / "copy.pdf").string();
        ASSERT_TRUE(leaf.SaveToFile(saved));
        std::string output;
        EXPECT_EQ(RunCommand("qpdf --check " + Quoted(saved), &output), 0) << output;
        EXPECT_EQ(RunCommand("qpdf --show-npages " + Quoted(saved), &output), 0);
        EXPECT_EQ(std::stoi(output), c.Pages);
        // A protected source's content arrives decrypted.
        TPDFDocument copy;
        ASSERT_TRUE(copy.LoadFromString(pw::test::ReadBytes(saved)));
        EXPECT_EQ(copy.EncryptionState(), TPDFDocument::EncryptionNone);
        // JoinedContent reads the page selected here, page 1 of the copy.
        copy.PageTree().SelectPage(1);
        EXPECT_NE(copy.PageTree().JoinedContent().find("0 0 m 100 100 l S"), std::string::npos);

        // The source is still there to copy from again.
        EXPECT_EQ(leaf.MakeDocumentCurrent(source), 1);
        EXPECT_EQ(leaf.PageCount(), 3);
    }
}

TEST_F(LeafPDFTest, ACopyOfNoPagesFailsAndKeepsTheSourceSelected)
{
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromFile(Path("plain")), 1);
    TPDFDocument* source = leaf.CurrentDocument();
    // A count of zero or less, or a start below 1, fails, while a start past the end above was
    // held to the last page.
    for (const auto& [start, count] : {std::pair{1, 0}, {1, -3}, {0, 1}, {-5, 2}}) {
        SCOPED_TRACE(std::to_string(start) + "," + std::to_string(count));
        EXPECT_EQ(leaf.CopyPagesToNewDocument(start, count), 0);
        EXPECT_EQ(leaf.LastError(), LeafErrorCopyFailed);
        EXPECT_EQ(leaf.CurrentDocument(), source);
        // Two documents: the starting blank and the source, with no copy added.
        EXPECT_EQ(leaf.DocumentCount(), 2);
    }
}

TEST_F(LeafPDFTest, DocumentsAreSelectedAndDiscardedByTheList)
{
    TLeafPDF leaf;
    TPDFDocument* first = leaf.CurrentDocument();
    ASSERT_NE(first, nullptr);
    // The only document is replaced by a new blank one.
    EXPECT_EQ(leaf.DiscardDocument(first), 1);
    EXPECT_EQ(leaf.DocumentCount(), 1);
    TPDFDocument* blank = leaf.CurrentDocument();
    EXPECT_EQ(leaf.PageCount(), 1);

    ASSERT_EQ(leaf.LoadFromFile(Path("plain")), 1);
    TPDFDocument* loaded = leaf.CurrentDocument();
    // A new blank document joins the list and is selected at once.
    TPDFDocument* made = leaf.CreateBlankDocument();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(leaf.CurrentDocument(), made);
    // Discarding the selected one selects the one before it; the first gives way to the second.
    EXPECT_EQ(leaf.DiscardDocument(made), 1);
    EXPECT_EQ(leaf.CurrentDocument(), loaded);
    EXPECT_EQ(leaf.MakeDocumentCurrent(blank), 1);
    // The blank was first in the list, so after it goes the loaded document is the only one.
    EXPECT_EQ(leaf.DiscardDocument(blank), 1);
    EXPECT_EQ(leaf.CurrentDocument(), loaded);
    EXPECT_EQ(leaf.DocumentCount(), 1);

    // A saved document carries the library's name and reads back.
    const std::string bytes = leaf.SaveToString();
    ASSERT_FALSE(bytes.empty());
    TLeafPDF other;
    EXPECT_EQ(other.LoadFromString(bytes), 1);
    EXPECT_EQ(other.PageCount(), 3);
    // The same bytes read through a stream add a third document to other: its blank, the one from
    // the string and this one.
    TMemoryStream stream(bytes);
    EXPECT_EQ(other.LoadFromStream(stream), 1);
    EXPECT_EQ(other.DocumentCount(), 3);
    // A fresh façade's blank document, saved, carries the library's name in its bytes.
    EXPECT_EQ(TLeafPDF().SaveToString().find(std::string(TLeafPDF::LibraryName)) != std::string::npos, true);
}

TEST_F(LeafPDFTest, DocumentsOfOneFileViewOneCopyOfItsBytes)
{
    // A file of its own, so renaming another file over it below leaves plain.pdf untouched.
    const std::filesystem::path file = *Folder / "shared.pdf";
    pw::test::WriteBytes(file, OutlinedFile());
    // The count is taken relative to its value now, since maps of other documents may be alive.
    const int before = TPDFFileMap::LiveCount();
    {
        TLeafPDF window;
        ASSERT_EQ(window.LoadFromFile(file.string()), 1);
        TPDFDocument* opened = window.CurrentDocument();
        const char* viewed = opened->Bytes().data();
        TLeafPDF byName;
        ASSERT_EQ(byName.LoadFromFile(file.string()), 1);
        // Two façades that load the same path read through the same bytes, not one copy each.
        EXPECT_EQ(byName.CurrentDocument()->Bytes().data(), viewed);
        // A page thread's copy: objects of its own over the same bytes.
        TLeafPDF worker;
        ASSERT_EQ(worker.LoadFromDocument(window, opened), 1);
        EXPECT_EQ(worker.CurrentDocument()->Bytes().data(), viewed);
        EXPECT_NE(worker.CurrentDocument()->GetObject(1), opened->GetObject(1));
        EXPECT_EQ(worker.PageCount(), 3);
        // All three documents of the one file add a single map.
        EXPECT_EQ(TPDFFileMap::LiveCount(), before + 1);

        // Another file takes the name: a new load reads it, the copies keep the one they opened.
        TPDFFileBuilder onePage;
        onePage.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        onePage.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        onePage.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        onePage.Finish("/Root 1 0 R");
        pw::test::WriteBytes(*Folder / "new.pdf", onePage.Bytes);
        // The rename puts a new file at the path while the old bytes stay mapped for the documents
        // that opened them; the later load then makes a second map.
        std::filesystem::rename(*Folder / "new.pdf", file);
        TLeafPDF later;
        ASSERT_EQ(later.LoadFromFile(file.string()), 1);
        EXPECT_EQ(later.PageCount(), 1);
        EXPECT_EQ(TPDFFileMap::LiveCount(), before + 2);
        TLeafPDF lateWorker;
        // A copy made from the opened document after the rename still has three pages: it takes
        // the opened bytes, not the file now at the path.
        ASSERT_EQ(lateWorker.LoadFromDocument(window, opened), 1);
        EXPECT_EQ(lateWorker.PageCount(), 3);
        // window reports false here even though its path now names another file.
        EXPECT_FALSE(window.SourceFileChanged());

        // A document opened from bytes lends them the same way; a discarded
        // or foreign document lends nothing.
        TLeafPDF fromBytes;
        ASSERT_EQ(fromBytes.LoadFromString(OutlinedFile()), 1);
        TLeafPDF copy;
        ASSERT_EQ(copy.LoadFromDocument(fromBytes, fromBytes.CurrentDocument()), 1);
        EXPECT_EQ(copy.CurrentDocument()->Bytes().data(), fromBytes.CurrentDocument()->Bytes().data());
        // opened belongs to window, not to fromBytes, so this copy is refused with 0.
        EXPECT_EQ(copy.LoadFromDocument(fromBytes, opened), 0);
        EXPECT_FALSE(copy.SourceFileChanged());
    }
    // Leaving the scope destroys every façade, and with them both maps.
    EXPECT_EQ(TPDFFileMap::LiveCount(), before);
}

TEST_F(LeafPDFTest, SavedOverTheFileItViewsADocumentKeepsWhatItOpened)
{
    const std::filesystem::path file = *Folder / "saved-over.pdf";
    pw::test::WriteBytes(file, OutlinedFile());
    TLeafPDF saver;
    TLeafPDF reader;
    ASSERT_EQ(saver.LoadFromFile(file.string()), 1);
    ASSERT_EQ(reader.LoadFromFile(file.string()), 1);
    // The writer reads its objects from the file that it replaces.
    ASSERT_TRUE(saver.SaveToFile(file.string()));
    // The saved bytes differ from what the builder wrote, so the file was really replaced.
    EXPECT_NE(pw::test::ReadBytes(file), OutlinedFile());
    for (TLeafPDF* leaf : {&saver, &reader}) {
        EXPECT_FALSE(leaf->SourceFileChanged());
        // Objects read for the first time now come from the bytes opened.
        EXPECT_EQ(leaf->OutlineItemTitle(leaf->FirstOutlineItem()), "Chapter 1");
        ASSERT_EQ(leaf->MakePageCurrent(3), 1);
        EXPECT_DOUBLE_EQ(leaf->PageWidth(), 595);
    }
    // A fresh load of the replaced file finds the same three pages and outline.
    TLeafPDF saved;
    ASSERT_EQ(saved.LoadFromFile(file.string()), 1);
    EXPECT_EQ(saved.PageCount(), 3);
    EXPECT_EQ(saved.OutlineItemTitle(saved.FirstOutlineItem()), "Chapter 1");
}

TEST_F(LeafPDFTest, ForeignAndStaleHandlesAreRejectedWithoutUse)
{
    TLeafPDF leaf;
    TPDFDocument* starting = leaf.CurrentDocument();
    ASSERT_EQ(leaf.LoadFromFile(Path("plain")), 1);
    TPDFDocument* loaded = leaf.CurrentDocument();
    TPDFIndRef* item = leaf.FirstOutlineItem();
    ASSERT_NE(item, nullptr);
    TPDFDictionary* page = loaded->PageTree().GetPageDictionary(2);
    ASSERT_NE(page, nullptr);
    // A page dictionary of the selected document is accepted.
    EXPECT_TRUE(leaf.IsValidDictionary(page));
    // A live object of another kind.
    EXPECT_FALSE(leaf.IsValidDictionary(item));

    // A document and an outline item of another façade, and of no façade.
    TLeafPDF other;
    ASSERT_EQ(other.LoadFromFile(Path("plain")), 1);
    TPDFIndRef* foreignItem = other.FirstOutlineItem();
    // A document loaded outside any façade, whose handles no façade has given out.
    TPDFDocument alone;
    ASSERT_TRUE(alone.LoadFromString(OutlinedFile()));
    TPDFIndRef* loneItem = alone.FirstOutline();
    ASSERT_NE(loneItem, nullptr);
    // Each rejected item gives neutral answers: no child, no next item, an empty title and page 0.
    for (TPDFIndRef* bad : {foreignItem, loneItem, static_cast<TPDFIndRef*>(nullptr)}) {
        EXPECT_FALSE(leaf.IsValidOutline(bad));
        EXPECT_EQ(leaf.FirstChildOutlineItem(bad), nullptr);
        EXPECT_EQ(leaf.NextOutlineItem(bad), nullptr);
        EXPECT_EQ(leaf.OutlineItemTitle(bad), "");
        EXPECT_EQ(leaf.OutlineItemPage(bad), 0);
    }
    for (TPDFDocument* bad : {other.CurrentDocument(), &alone, static_cast<TPDFDocument*>(nullptr)}) {
        EXPECT_EQ(leaf.MakeDocumentCurrent(bad), 0);
        EXPECT_EQ(leaf.DiscardDocument(bad), 0);
    }
    // IsValidDictionary takes any pointer: page dictionaries of other documents, a document itself
    // and null are all refused.
    for (const void* bad : {static_cast<const void*>(other.CurrentDocument()->PageTree().GetPageDictionary(2)),
                            static_cast<const void*>(alone.PageTree().GetPageDictionary(2)),
                            static_cast<const void*>(&alone), static_cast<const void*>(nullptr)})
        EXPECT_FALSE(leaf.IsValidDictionary(bad));
    EXPECT_EQ(leaf.CurrentDocument(), loaded);
    EXPECT_EQ(leaf.FreeProbe(nullptr), 0);
    // A document pointer passed as a probe must be refused by the façade without being freed.
    EXPECT_EQ(leaf.FreeProbe(reinterpret_cast<TLeafPDFStringList*>(loaded)), 0);

    // An item of a document that is not selected is refused until it is again.
    ASSERT_NE(leaf.CreateBlankDocument(), nullptr);
    EXPECT_FALSE(leaf.IsValidOutline(item));
    EXPECT_EQ(leaf.OutlineItemTitle(item), "");
    EXPECT_FALSE(leaf.IsValidDictionary(page));
    EXPECT_EQ(leaf.MakeDocumentCurrent(loaded), 1);
    EXPECT_EQ(leaf.OutlineItemTitle(item), "Chapter 1");
    EXPECT_TRUE(leaf.IsValidDictionary(page));

    // Discarded: its document and its items are stale.
    EXPECT_EQ(leaf.DiscardDocument(loaded), 1);
    EXPECT_FALSE(leaf.IsValidDictionary(page));
    EXPECT_EQ(leaf.CurrentDocument(), starting);
    EXPECT_EQ(leaf.MakeDocumentCurrent(loaded), 0);
    EXPECT_EQ(leaf.DiscardDocument(loaded), 0);
    EXPECT_FALSE(leaf.IsValidOutline(item));
    EXPECT_EQ(leaf.NextOutlineItem(item), nullptr);
    EXPECT_EQ(leaf.OutlineItemPage(item), 0);

    // A freed probe is stale too.
    TLeafPDFStringList* probe = leaf.ProbeFile(Path("plain"), "");
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(leaf.IsValidProbe(probe));
    EXPECT_FALSE(other.IsValidProbe(probe));
    // Probes belong to the façade that made them: another façade neither accepts nor frees this
    // one.
    EXPECT_EQ(other.FreeProbe(probe), 0);
    EXPECT_EQ(leaf.FreeProbe(probe), 1);
    EXPECT_FALSE(leaf.IsValidProbe(probe));
    // A second free of the same probe is refused.
    EXPECT_EQ(leaf.FreeProbe(probe), 0);
}

TEST_F(LeafPDFTest, ProbesAFileWithoutLoadingIt)
{
    TLeafPDF leaf;
    // Index of the encryption item, the page count and the version in the list.
    constexpr int VersionItem = 8, PageCountItem = 9, PasswordItem = 12, EncryptionItem = 13;
    struct TCase {
        const char* File;
        const char* Password;
        const char* Encryption; // nullptr: no list
        int32_t Error;
    };
    // Encryption names the password that matched, "User" or "Owner", or "None"; nullptr means no
    // list and only LastError tells why.
    const TCase cases[] = {
        {"plain", "", "None", LeafErrorNone},
        {"rc4", "u", "User", LeafErrorNone},
        {"rc4", "o", "Owner", LeafErrorNone},
        {"aes-packed", "u", "User", LeafErrorNone},
        {"rc4", "wrong", nullptr, LeafErrorWrongPassword},
        {"aes-256", "u", nullptr, LeafErrorUnsupportedEncryption},
        {"noise", "", nullptr, LeafErrorNotPDF},
        {"missing", "", nullptr, LeafErrorFileUnreadable},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " / " + c.Password);
        TLeafPDFStringList* probe = leaf.ProbeFile(Path(c.File), c.Password);
        EXPECT_EQ(leaf.LastError(), c.Error);
        if (!c.Encryption) {
            EXPECT_EQ(probe, nullptr);
            continue;
        }
        ASSERT_NE(probe, nullptr);
        // Every list has 32 items, whatever the file.
        ASSERT_EQ(probe->Count(), 32);
        EXPECT_EQ(probe->GetString(0), Path(c.File));
        // Item 1 is the file's size in bytes, as decimal text.
        EXPECT_EQ(probe->GetString(1), std::to_string(std::filesystem::file_size(Path(c.File))));
        EXPECT_FALSE(probe->GetString(VersionItem).empty());
        EXPECT_EQ(probe->GetString(PageCountItem), "3");
        // The password item holds the password as given, so for the plain file it is empty.
        EXPECT_EQ(probe->GetString(PasswordItem), c.Password);
        EXPECT_EQ(probe->GetString(EncryptionItem), c.Encryption);
        // Each probe is freed, so the same façade probes again on the next case.
        EXPECT_EQ(leaf.FreeProbe(probe), 1);
    }
    // Probing loads nothing.
    EXPECT_EQ(leaf.DocumentCount(), 1);
}

} // namespace

namespace {

// Whether page n of the saved bytes names the font in its resources.
bool PageHasFont(const std::string& bytes, int32_t page, const std::string& resourceName)
{
    // Any level missing, from the load to the font entry, gives false.
    TPDFDocument document;
    if (!document.LoadFromString(bytes))
        return false;
    auto* dictionary = document.PageTree().GetPageDictionary(page);
    auto* resources = dictionary ? PDFCast<TPDFDictionary>(dictionary->GetValue("Resources", true)) : nullptr;
    auto* fonts = resources ? PDFCast<TPDFDictionary>(resources->GetValue("Font", true)) : nullptr;
    return fonts && fonts->GetValue(resourceName, true);
}

TEST_F(LeafPDFTest, StandardFontsJoinTheSelectedPageAndKeepTheirSize)
{
    TLeafPDF leaf;
    EXPECT_EQ(leaf.CurrentFont(), nullptr);
    // -1 and 14 are refused, while 0 and 8 are accepted below.
    EXPECT_EQ(leaf.AddBase14Font(-1), nullptr);
    EXPECT_EQ(leaf.AddBase14Font(14), nullptr);
    // Without a font, setting a size adds Helvetica.
    EXPECT_EQ(leaf.SetFontSize(20), 1);
    ASSERT_NE(leaf.CurrentFont(), nullptr);
    EXPECT_EQ(leaf.CurrentFont()->BaseFontName(), "Helvetica");
    EXPECT_DOUBLE_EQ(leaf.FontSize(), 20);

    ASSERT_EQ(leaf.LoadFromFile(Path("plain")), 1);
    // The loaded document starts with no current font: the Helvetica added above belongs to the
    // blank document.
    EXPECT_EQ(leaf.CurrentFont(), nullptr);
    TPDFFont* times = leaf.AddBase14Font(8);
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->BaseFontName(), "Times-Roman");
    EXPECT_EQ(leaf.CurrentFont(), times);
    // A newly added font starts at size 12.
    EXPECT_DOUBLE_EQ(leaf.FontSize(), 12);
    EXPECT_EQ(leaf.SetFontSize(30), 1);
    // Another page gets the font too, at the size set.
    EXPECT_EQ(leaf.MakePageCurrent(3), 1);
    EXPECT_DOUBLE_EQ(leaf.FontSize(), 30);
    const std::string bytes = leaf.SaveToString();
    EXPECT_TRUE(PageHasFont(bytes, 1, times->ResourceName()));
    EXPECT_TRUE(PageHasFont(bytes, 3, times->ResourceName()));
    // Page 2 was never selected after the font was added, so its resources do not name it.
    EXPECT_FALSE(PageHasFont(bytes, 2, times->ResourceName()));
    const std::string saved = (*Folder / "fonts.pdf").string();
    ASSERT_TRUE(leaf.SaveToFile(saved));
    std::string output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quoted(saved), &output), 0) << output;
}

TEST_F(LeafPDFTest, FontsOfOtherDocumentsAreRejected)
{
    TLeafPDF leaf;
    TPDFDocument* first = leaf.CurrentDocument();
    // Added to the starting blank document of this façade.
    TPDFFont* mine = leaf.AddBase14Font(0);
    ASSERT_NE(mine, nullptr);
    TLeafPDF other;
    TPDFFont* foreign = other.AddBase14Font(0);
    ASSERT_NE(foreign, nullptr);

    // A font of another façade is refused, and the current font stays as it was.
    EXPECT_EQ(leaf.MakeFontCurrent(foreign), 0);
    EXPECT_EQ(leaf.MakeFontCurrent(nullptr), 0);
    EXPECT_EQ(leaf.CurrentFont(), mine);
    // A font of a document that is not selected, then of a discarded one.
    TPDFDocument* second = leaf.CreateBlankDocument();
    EXPECT_EQ(leaf.CurrentFont(), nullptr);
    EXPECT_EQ(leaf.MakeFontCurrent(mine), 0);
    EXPECT_EQ(leaf.MakeDocumentCurrent(first), 1);
    // Selecting the first document again brings back its current font.
    EXPECT_EQ(leaf.CurrentFont(), mine);
    EXPECT_EQ(leaf.MakeFontCurrent(mine), 1);
    // Once its document is discarded, the font is refused and no font is current.
    EXPECT_EQ(leaf.DiscardDocument(first), 1);
    EXPECT_EQ(leaf.CurrentDocument(), second);
    EXPECT_EQ(leaf.MakeFontCurrent(mine), 0);
    EXPECT_EQ(leaf.CurrentFont(), nullptr);
}

} // namespace
