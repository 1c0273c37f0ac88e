// The page tree over files made here: nested trees with inherited values and
// a /Count that lies, loops and over-deep trees, the selected page's content
// streams and size, and adding and deleting pages.

#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFDocument.h"

#include "PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace pw::pdf;
using pw::test::HasWarning;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;

namespace {

// Five pages under three levels of Pages nodes whose root claims seven;
// boxes, rotation and resources come from different levels. In order the
// pages are objects 10, 11, 13, 14, 12.
std::string NestedTreeFile()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 /MediaBox [0 0 500 700] "
                   "/Resources << /Font << /F1 20 0 R >> >> >>");
    file.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 /Rotate 90 "
                   "/CropBox [10 10 490 690] >>");
    file.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 12 0 R] /Count 3 >>");
    file.Object(5, "<< /Type /Pages /Parent 4 0 R /Kids [13 0 R 14 0 R] /Count 2 /MediaBox [0 0 300 400] "
                   "/Rotate 180 >>");
    file.Object(10, "<< /Type /Page /Parent 3 0 R /Contents 30 0 R >>");
    // Object 11's MediaBox gives its y corners in reverse order; the size still reads 612 by 792.
    file.Object(11, "<< /Type /Page /Parent 3 0 R /MediaBox [0 792 612 0] /Rotate 270 /Contents 31 0 R >>");
    file.Object(12, "<< /Type /Page /Parent 4 0 R /CropBox [50 50 250 250] /Resources << /XObject << /Im1 21 0 R "
                    ">> >> /Contents 32 0 R >>");
    file.Object(13, "<< /Type /Page /Parent 5 0 R /Contents 33 0 R >>");
    // An explicit /Rotate 0 overrides node 5's 180.
    file.Object(14, "<< /Type /Page /Parent 5 0 R /Rotate 0 /Contents 34 0 R >>");
    file.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file.Stream(21, "abc",
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8");
    // Streams 30 to 34 say Page 1 to Page 5 by object number, which is not page order.
    for (int i = 0; i < 5; ++i)
        file.Stream(30 + i, "BT /F1 12 Tf 72 72 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

// Object numbers in page order, found by asking for pages 1 to PageCount one at a time.
std::vector<int> PageObjects(TPDFDocument& document)
{
    std::vector<int> numbers;
    for (int32_t n = 1; n <= document.PageCount(); ++n)
        numbers.push_back(document.PageTree().GetPageDictionary(n)->ObjectNumber());
    return numbers;
}

// Looks key up through the page's /Parent chain and returns the value's text, or "none" when no
// level has it.
std::string Inherited(TPDFDocument& document, int32_t page, const char* key)
{
    TPDFObject* value = InheritedPageValue(document.PageTree().GetPageDictionary(page), key);
    return value ? value->WriteText() : "none";
}

// A one-page file whose page has the given entries.
std::string OnePageFile(const std::string& pageEntries, const std::string& extraObjects = "")
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>");
    // The extra objects are appended as raw text, before the streams and the trailer.
    if (!extraObjects.empty())
        file.Bytes += extraObjects;
    // Stream 4 carries an /LC entry, which the content stream cases treat as reusable; stream 5
    // has none.
    file.Stream(4, "0 0 m 10 10 l S", "/LC /iSQP");
    file.Stream(5, "BT ET");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

} // namespace

TEST(PDFPageTree, NestedTreeFindsPagesInOrderWithInheritedValuesAndDistrustsCount)
{
    const std::string bytes = NestedTreeFile();
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_page_tree", "nested-tree.pdf", bytes);
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "nested.pdf", bytes);
    // qpdf's object stream copy of the same tree reads alike.
    std::string output;
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quoted(folder / "nested.pdf") + " " +
                             Quoted(folder / "packed.pdf"),
                         &output),
              0)
        << output;
    ASSERT_EQ(RunCommand("qpdf --json --json-key=pages " + Quoted(folder / "nested.pdf"), &output), 0) << output;
    std::vector<int> qpdfPages;
    // A page's own object key comes right before its outlines (its images have one too).
    const std::regex object("\"object\": \"([0-9]+) 0 R\",\\s+\"outlines\"");
    // Matches are collected in output order, which is qpdf's page order.
    for (auto it = std::sregex_iterator(output.begin(), output.end(), object); it != std::sregex_iterator(); ++it)
        qpdfPages.push_back(std::stoi((*it)[1]));

    for (const char* name : {"nested.pdf", "packed.pdf"}) {
        SCOPED_TRACE(name);
        TPDFContext context;
        TPDFDocument document(context);
        ASSERT_TRUE(document.LoadFromString(pw::test::ReadBytes(folder / name)));
        TPDFPageTree& tree = document.PageTree();
        if (std::string(name) == "nested.pdf") {
            EXPECT_EQ(PageObjects(document), qpdfPages);
            // Object 12 comes last because node 5, listed before it in 4's /Kids, holds 13 and 14.
            EXPECT_EQ(PageObjects(document), (std::vector<int>{10, 11, 13, 14, 12}));
            EXPECT_TRUE(HasWarning(context, "/Count says 7 pages; it holds 5"));
        }
        ASSERT_EQ(document.PageCount(), 5);
        // Page numbers are 1-based; 0 and 6 fall outside the five pages and give null.
        EXPECT_EQ(tree.GetPageDictionary(0), nullptr);
        EXPECT_EQ(tree.GetPageDictionary(6), nullptr);

        struct Expected {
            const char* MediaBox;
            const char* CropBox;
            const char* Rotate;
            double Width, Height;
        };
        // Width and height follow the MediaBox alone: page 1 stays 500 by 700 despite its 480 by
        // 680 crop box and a rotation of 90, and page 2's reversed box still gives 612 by 792.
        const Expected expected[] = {
            {"[ 0 0 500 700 ]", "[ 10 10 490 690 ]", "90", 500, 700},
            {"[ 0 792 612 0 ]", "[ 10 10 490 690 ]", "270", 612, 792},
            {"[ 0 0 300 400 ]", "none", "180", 300, 400},
            {"[ 0 0 300 400 ]", "none", "0", 300, 400},
            {"[ 0 0 500 700 ]", "[ 50 50 250 250 ]", "none", 500, 700},
        };
        for (int32_t n = 1; n <= 5; ++n) {
            SCOPED_TRACE(n);
            const Expected& e = expected[n - 1];
            EXPECT_EQ(Inherited(document, n, "MediaBox"), e.MediaBox);
            EXPECT_EQ(Inherited(document, n, "CropBox"), e.CropBox);
            EXPECT_EQ(Inherited(document, n, "Rotate"), e.Rotate);
            tree.SelectPage(n);
            EXPECT_EQ(tree.SelectedPage(), n);
            EXPECT_DOUBLE_EQ(tree.PageWidth(), e.Width);
            EXPECT_DOUBLE_EQ(tree.PageHeight(), e.Height);
            TPDFDictionary* resources = tree.GetResources();
            ASSERT_TRUE(resources);
            // Page 5 (object 12) has its own /Resources holding the image; the other pages inherit
            // the root's fonts.
            EXPECT_EQ(resources->IndexOfKey(n == 5 ? "XObject" : "Font") >= 0, true);
            // The content streams were numbered in object order, the pages are not.
            const int streamOf[] = {1, 2, 4, 5, 3};
            EXPECT_NE(tree.JoinedContent().find("(Page " + std::to_string(streamOf[n - 1]) + ")"), std::string::npos);
            // PageNumberOfPage maps the selected dictionary back to its 1-based number; the
            // catalog, which is no page, gives 0.
            EXPECT_EQ(document.PageNumberOfPage(tree.SelectedPageDictionary()), n);
        }
        EXPECT_EQ(document.PageNumberOfPage(document.GetCatalog()), 0);
    }
}

TEST(PDFPageTree, PagesAreFoundOnlyAsFarAsTheyAreAskedFor)
{
    // A stranger stands between pages 1 and 2, and /Count lies: what is wrong
    // past a page is met only once a later page or the count is asked for.
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 5 0 R] /Count 5 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R >>");
    file.Object(5, "<< /Type /Page /Parent 2 0 R >>");
    file.Object(9, "<< /Type /Font >>");
    file.Finish("/Root 1 0 R");
    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    TPDFPageTree& tree = document.PageTree();
    // Page 1 is the first kid, so the walk stops before it reaches object 9.
    TPDFDictionary* first = tree.GetPageDictionary(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ObjectNumber(), 3);
    EXPECT_FALSE(HasWarning(context, "type Font"));
    // Reaching page 2 passes the Font dictionary and warns about it, but the rest of the tree is
    // not counted yet.
    ASSERT_NE(tree.GetPageDictionary(2), nullptr);
    EXPECT_EQ(tree.GetPageDictionary(2)->ObjectNumber(), 4);
    EXPECT_TRUE(HasWarning(context, "type Font"));
    EXPECT_FALSE(HasWarning(context, "/Count says"));
    const std::size_t warnings = context.WarningCount();
    // Counting walks on to object 5, and only then compares the 3 pages found with /Count 5.
    EXPECT_EQ(tree.PageCount(), 3);
    EXPECT_TRUE(HasWarning(context, "/Count says 5 pages; it holds 3"));
    // Found pages are kept: asking again walks nothing and warns no more.
    EXPECT_EQ(tree.GetPageDictionary(1), first);
    EXPECT_EQ(tree.PageCount(), 3);
    // Since warnings was taken, only the count warning has been added.
    EXPECT_EQ(context.WarningCount(), warnings + 1);
}

TEST(PDFPageTree, LoopsDeepTreesAndLyingCountsEndWithAWarning)
{
    struct Case {
        const char* What;
        std::vector<std::pair<int, std::string>> Objects;
        int32_t Pages;
        const char* Warning;
    };
    // In the first case the root's kid 4 lists the root and page 3 again; both are skipped when
    // reached a second time, which leaves pages 3 and 5. In the last case the direct page
    // dictionary is skipped with a warning, and neither Font object 4 nor the absent object 9 is a
    // page, which leaves only 3.
    std::vector<Case> cases = {
        {"kids loop back to the root",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R 5 0 R] /Count 2 >>"},
          {5, "<< /Type /Page /Parent 4 0 R >>"}},
         2,
         "a second time"},
        {"huge count",
         {{2, "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"}},
         1,
         "/Count says 2000000000"},
        {"count too small",
         {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {4, "<< /Type /Page /Parent 2 0 R >>"}},
         2,
         "/Count says 1"},
        {"negative count, direct kid and a stranger",
         {{2, "<< /Type /Pages /Kids [<< /Type /Page >> 3 0 R 4 0 R 9 0 R] /Count -4 >>"},
          {3, "<< /Type /Page /Parent 2 0 R >>"},
          {4, "<< /Type /Font >>"}},
         1,
         "direct item"},
    };
    // A chain of Pages nodes deeper than the limit, with the only page at its end.
    Case deep{"deep chain", {}, 0, "deeper than"};
    // Nodes 2 to 301 each hold the next one; page 302 lies past the depth limit, so no page is
    // found.
    for (int i = 0; i < 300; ++i)
        deep.Objects.push_back({2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>"});
    deep.Objects.push_back({302, "<< /Type /Page >>"});
    cases.push_back(deep);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (const auto& [number, body] : c.Objects)
            file.Object(number, body);
        file.Finish("/Root 1 0 R");
        std::string seed = std::string(c.What) + ".pdf";
        // The case name, with spaces and commas turned into dashes, names the fuzz seed: "huge
        // count" gives huge-count.pdf.
        std::replace_if(
            seed.begin(), seed.end(), [](char ch) { return ch == ' ' || ch == ','; }, '-');
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_page_tree", seed, file.Bytes);
        TPDFContext context;
        TPDFDocument document(context);
        ASSERT_TRUE(document.LoadFromString(file.Bytes));
        EXPECT_EQ(document.PageCount(), c.Pages);
        EXPECT_TRUE(HasWarning(context, c.Warning));
        // Selecting, sizing and inheriting stay within the tree.
        document.PageTree().SelectPage(c.Pages);
        EXPECT_GT(document.PageTree().PageWidth(), 0);
        EXPECT_TRUE(document.SaveToString().size() > 0);
    }

    // A /Parent chain that loops ends the search for an inherited value.
    TPDFContext context;
    TPDFDocument document(context);
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Root 2's /Parent is 4 and 4's is 2, so inheriting from page 3 circles 2, 4, 2.
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    file.Object(4, "<< /Type /Pages /Parent 2 0 R >>");
    file.Finish("/Root 1 0 R");
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_page_tree", "parent-loop.pdf", file.Bytes);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    EXPECT_EQ(InheritedPageValue(document.PageTree().GetPageDictionary(1), "Rotate"), nullptr);
    EXPECT_TRUE(HasWarning(context, "leads back"));
    // With no MediaBox found, the height falls back to DefaultPageHeight.
    EXPECT_DOUBLE_EQ(document.PageTree().PageHeight(), DefaultPageHeight);
}

TEST(PDFPageTree, SelectingAPageKeepsOneReusableContentStream)
{
    struct Case {
        const char* What;
        std::string Contents;
        int Streams; // after selecting
        bool Appended;
    };
    // Streams is the /Contents count after the first selection: a single stream without /LC, an
    // array holding only that stream, or no contents at all each get a new stream, while the lists
    // ending in stream 4 keep two.
    const Case cases[] = {
        {"single stream without /LC", "/Contents 5 0 R", 2, true},
        {"array ending in a reusable stream", "/Contents [5 0 R 4 0 R]", 2, false},
        {"reference to an array", "/Contents 6 0 R", 2, true},
        {"missing", "", 1, true},
        {"item that is no stream", "/Contents [1 0 R 4 0 R]", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TPDFDocument document;
        // Every case gets object 6, an array holding stream 5, whether or not /Contents refers to
        // it.
        ASSERT_TRUE(document.LoadFromString(OnePageFile(c.Contents, "6 0 obj\n[5 0 R]\nendobj\n")));
        const int32_t before = document.HighestObjectNumber();
        TPDFPageTree& tree = document.PageTree();
        tree.SelectPage(1);
        EXPECT_EQ(static_cast<int>(tree.ContentStreams().size()), c.Streams);
        EXPECT_EQ(document.HighestObjectNumber() > before, c.Appended || std::string(c.What).starts_with("item"));
        const int32_t afterFirst = document.HighestObjectNumber();
        // Selecting the same page again must add no stream, and selecting a page that does not
        // exist leaves page 1 selected.
        tree.SelectPage(1);
        tree.SelectPage(7); // no such page: the selection stays
        EXPECT_EQ(tree.SelectedPage(), 1);
        EXPECT_EQ(document.HighestObjectNumber(), afterFirst);
        EXPECT_EQ(static_cast<int>(tree.ContentStreams().size()), c.Streams);
        // Drawing goes to the last stream; the others keep their data.
        tree.Painter().AppendText("1 0 0 RG");
        EXPECT_NE(tree.ContentStreams().back()->GetDecodedData().find("1 0 0 RG\n"), std::string::npos);
        // In every case here /Contents ends up as an array holding as many streams as
        // ContentStreams reports.
        auto* contents = PDFCast<TPDFArray>(tree.SelectedPageDictionary()->GetValue("Contents", true));
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->Count(), c.Streams);
        std::string output;
        TScratchFolder folder;
        pw::test::WriteBytes(folder / "out.pdf", document.SaveToString());
        // The saved file must pass qpdf's structural check.
        EXPECT_EQ(RunCommand("qpdf --check " + Quoted(folder / "out.pdf"), &output), 0) << output;
    }
}

TEST(PDFPageTree, PageSizeFontsAndPainter)
{
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(OnePageFile("/Contents 4 0 R")));
    TPDFPageTree& tree = document.PageTree();
    // No /MediaBox anywhere: the default size, written onto the page.
    EXPECT_DOUBLE_EQ(tree.PageWidth(), 612);
    EXPECT_DOUBLE_EQ(tree.PageHeight(), 792);
    // The default box is stored on the page itself, so later reads find it there.
    EXPECT_EQ(tree.SelectedPageDictionary()->GetValue("MediaBox")->WriteText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(tree.ContentStreams().size(), 1u);
    // The painter starts from the existing stream's text, followed by a space and a newline.
    EXPECT_EQ(tree.Painter().GetContent(), "0 0 m 10 10 l S \n");

    TPDFStructure& store = document.ObjectStore();
    // Selecting the same name and reference twice keeps one entry; a new reference under the same
    // name replaces the old one.
    tree.SelectFont("F9", store.NewIndRef(5, 0));
    tree.SelectFont("F9", store.NewIndRef(5, 0));
    auto* fonts = PDFCast<TPDFDictionary>(tree.GetResources()->GetValue("Font"));
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->Count(), 1);
    EXPECT_EQ(fonts->GetValue("F9")->WriteText(), "5 0 R");
    tree.SelectFont("F9", store.NewIndRef(4, 0));
    EXPECT_EQ(fonts->GetValue("F9")->WriteText(), "4 0 R");

    // A font size of 0 is written as 1; other sizes are written as given.
    tree.Painter().SetFont(nullptr, "F9", 0);
    EXPECT_EQ(tree.Painter().PendingFontText(), "/F9 1 Tf");
    tree.Painter().SetFont(nullptr, "F9", 10.5);
    EXPECT_EQ(tree.Painter().PendingFontText(), "/F9 10.5 Tf");
    // Reset leaves the last content stream holding just a newline.
    tree.Painter().Reset();
    EXPECT_EQ(tree.ContentStreams().back()->GetRawData(), "\n");
}

TEST(PDFPageTree, AddingAndDeletingPagesKeepsCountsAndDropsUnusedResources)
{
    TPDFDocument document;
    document.NewDocument();
    TPDFPageTree& tree = document.PageTree();
    // The new pages follow the one page that NewDocument makes, so the count goes from 1 to 4; the
    // first added page, page 2, becomes the selected page, with the given size of 300 by 400.
    tree.AddPages(document.PageCount() + 1, 3, 300, 400);
    EXPECT_EQ(document.GetPagesRoot()->GetInteger("Count", 0), 4);
    EXPECT_EQ(document.PageCount(), 4);
    EXPECT_EQ(tree.SelectedPage(), 2);
    EXPECT_DOUBLE_EQ(tree.PageWidth(), 300);
    // Adding at position 1 selects the new first page, 100 wide.
    tree.AddPages(1, 1, 100, 100);
    EXPECT_DOUBLE_EQ(tree.PageWidth(), 100);
    EXPECT_EQ(document.PageCount(), 5);

    // Two pages, the first with an image of its own and a font both use.
    TPDFFileBuilder file;
    // Root 2 claims two pages through the single intermediate node 6.
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [6 0 R] /Count 2 >>");
    file.Object(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>");
    file.Object(3, "<< /Type /Page /Parent 6 0 R /Resources << /XObject << /Im 7 0 R >> /Font << /F 8 0 R >> >> "
                   "/Contents 5 0 R >>");
    file.Object(4, "<< /Type /Page /Parent 6 0 R /Resources << /Font << /F 8 0 R >> >> >>");
    file.Stream(5, "/Im Do");
    file.Stream(7, "xyz", "/Type /XObject /Subtype /Image /Width 1 /Height 1");
    file.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FontDescriptor 9 0 R >>");
    file.Object(9, "<< /Type /FontDescriptor /FontFile 10 0 R >>");
    file.Stream(10, "font program");
    file.Finish("/Root 1 0 R");
    TPDFDocument two;
    ASSERT_TRUE(two.LoadFromString(file.Bytes));
    // Deleting page 1 removes object 3 from 6's /Kids and updates /Count on the root, so page 4
    // becomes page 1.
    two.PageTree().DeletePages(1, 1);
    EXPECT_EQ(two.PageCount(), 1);
    EXPECT_EQ(two.GetPagesRoot()->GetInteger("Count", 0), 1);
    EXPECT_EQ(PDFCast<TPDFDictionary>(two.GetObject(6))->GetValue("Kids")->WriteText(), "[ 4 0 R ]");
    EXPECT_EQ(PDFCast<TPDFStream>(two.GetObject(7))->GetRawData(), "123");
    // The font program stays, since page 4 still uses font 8 through its descriptor.
    EXPECT_EQ(PDFCast<TPDFStream>(two.GetObject(10))->GetRawData(), "font program");
    // The deleted page's content stream is emptied.
    EXPECT_EQ(PDFCast<TPDFStream>(two.GetObject(5))->GetRawData(), "");
    EXPECT_EQ(two.PageTree().GetPageDictionary(1), two.GetObject(4));
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "one.pdf", two.SaveToString());
    std::string output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quoted(folder / "one.pdf"), &output), 0) << output;
    // qpdf's message for a file without errors must appear in its output.
    EXPECT_NE(output.find("No syntax or stream encoding errors"), std::string::npos) << output;
}
