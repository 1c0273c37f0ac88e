// Copying pages into new one-page documents: inherited values made explicit,
// shared objects copied once, unselected pages cut off, forms carried over,
// deep reference chains, and protected sources whose data must arrive
// decrypted. Every copy must pass qpdf --check.

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFPageTree.h"

#include "PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;

namespace {

// Five pages (objects 10 to 14, in that order) under nested Pages nodes that
// hand down boxes, rotation and resources; page 2 carries a link annotation
// to page 4, page 3 shares one image under two names, and a form has a field
// on page 1 and one on page 4.
std::string SourceFile()
{
    TPDFFileBuilder file;
    // The AcroForm's Fields hold both widgets, and its DA must reach any copy that has a field.
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R 41 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    // The root node's MediaBox and its F1 font, Helvetica, reach every page that does not override
    // them.
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 500 700] "
                   "/Resources << /Font << /F1 20 0 R >> >> >>");
    // This node gives pages 1 and 2 Rotate 90 and a CropBox.
    file.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 /Rotate 90 "
                   "/CropBox [10 10 490 690] >>");
    // Pages 3 to 5 get a smaller MediaBox from this node.
    file.Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
    // Pages 4 and 5 get Rotate 180 here, and an F1 that names Courier instead.
    file.Object(5, "<< /Type /Pages /Parent 4 0 R /Kids [13 0 R 14 0 R] /Count 2 /Rotate 180 "
                   "/Resources << /Font << /F1 21 0 R >> >> >>");
    file.Object(10, "<< /Type /Page /Parent 3 0 R /Contents 30 0 R /Annots [40 0 R] >>");
    file.Object(11, "<< /Type /Page /Parent 3 0 R /Contents 31 0 R /Annots [50 0 R] >>");
    // Page 3's own resources name object 22 twice and repeat F1.
    file.Object(12, "<< /Type /Page /Parent 4 0 R /Contents 32 0 R /Resources << /XObject << /A 22 0 R /B 22 0 R >> "
                    "/Font << /F1 20 0 R >> >> >>");
    file.Object(13, "<< /Type /Page /Parent 5 0 R /Contents 33 0 R /Annots [41 0 R] >>");
    // Page 5's own Rotate 270 takes the place of the 180 from its parent node.
    file.Object(14, "<< /Type /Page /Parent 5 0 R /Rotate 270 /Contents 34 0 R >>");
    file.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file.Object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    file.Stream(22, "\x01\x02\x03",
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8");
    for (int i = 0; i < 5; ++i)
        file.Stream(30 + i, "BT /F1 12 Tf 72 72 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    file.Object(40, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /P 10 0 R /Rect [10 10 100 30] >>");
    file.Object(41, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (fourth) /P 13 0 R /Rect [10 10 100 30] >>");
    // The link's destination is object 13, which is source page 4.
    file.Object(50, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [13 0 R /Fit] >>");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

std::string Text(TPDFObject* object)
{
    // Null prints as "none", so a missing value fails a comparison with a readable message.
    return object ? object->WriteText() : "none";
}

// The copy saved, checked by qpdf and opened again.
void SaveCheckAndReopen(TPDFDocument& copy, const TScratchFolder& folder, TPDFDocument& reopened)
{
    const std::string saved = copy.SaveToString();
    pw::test::WriteBytes(folder / "copy.pdf", saved);
    std::string output;
    // qpdf must exit with 0 and print no WARNING; its output is attached on failure.
    EXPECT_EQ(RunCommand("qpdf --check " + Quoted(folder / "copy.pdf"), &output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    ASSERT_TRUE(reopened.LoadFromString(saved));
    // Every caller copies a single page, so the reopened copy must have exactly one.
    ASSERT_EQ(reopened.PageCount(), 1);
}

} // namespace

TEST(PDFCopyPages, EachPageKeepsItsInheritedBoxesRotationAndResources)
{
    const std::string source = SourceFile();
    // Also stores the source as a seed file for the page-tree fuzzer.
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_page_tree", "copy-source.pdf", source);
    struct Expected {
        const char* MediaBox;
        const char* CropBox;
        const char* Rotate;
        const char* Font;
    };
    // The rows are source pages 1 to 5. Pages 3 to 5 have no CropBox anywhere in their chain, so
    // theirs is expected to equal the MediaBox. Page 3 has no Rotate in its chain and expects "0".
    const Expected expected[] = {
        {"[ 0 0 500 700 ]", "[ 10 10 490 690 ]", "90", "/Helvetica"},
        {"[ 0 0 500 700 ]", "[ 10 10 490 690 ]", "90", "/Helvetica"},
        {"[ 0 0 300 400 ]", "[ 0 0 300 400 ]", "0", "/Helvetica"},
        {"[ 0 0 300 400 ]", "[ 0 0 300 400 ]", "180", "/Courier"},
        {"[ 0 0 300 400 ]", "[ 0 0 300 400 ]", "270", "/Courier"},
    };
    TScratchFolder folder;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        TPDFDocument from;
        // Each page is copied from a freshly loaded source into a new document.
        ASSERT_TRUE(from.LoadFromString(source));
        TPDFDocument copy;
        copy.NewDocument();
        ASSERT_TRUE(copy.CopyPages(from, std::to_string(n)));
        TPDFDocument reopened;
        SaveCheckAndReopen(copy, folder, reopened);
        TPDFDictionary* page = reopened.PageTree().GetPageDictionary(1);
        const Expected& e = expected[n - 1];
        // Each value must match what the source page would inherit.
        EXPECT_EQ(Text(page->GetValue("MediaBox", true)), e.MediaBox);
        EXPECT_EQ(Text(page->GetValue("CropBox", true)), e.CropBox);
        EXPECT_EQ(Text(page->GetValue("Rotate", true)), e.Rotate);
        auto* resources = PDFCast<TPDFDictionary>(page->GetValue("Resources", true));
        ASSERT_TRUE(resources);
        auto* fonts = PDFCast<TPDFDictionary>(resources->GetValue("Font", true));
        ASSERT_TRUE(fonts);
        auto* font = PDFCast<TPDFDictionary>(fonts->GetValue("F1", true));
        ASSERT_TRUE(font);
        EXPECT_EQ(Text(font->GetValue("BaseFont")), e.Font);
        // The content of page n must be the one that was copied.
        EXPECT_NE(reopened.PageTree().JoinedContent().find("(Page " + std::to_string(n) + ")"), std::string::npos);
        // The page hangs under the copy's own tree.
        EXPECT_EQ(page->GetValue("Parent", true), reopened.GetPagesRoot());
    }
}

TEST(PDFCopyPages, SharedObjectsOnceUnselectedPagesCutOffAndFormsCarried)
{
    TPDFDocument from;
    ASSERT_TRUE(from.LoadFromString(SourceFile()));

    // Page 3 names one image twice: one copy.
    TPDFDocument third;
    third.NewDocument();
    ASSERT_TRUE(third.CopyPages(from, "3"));
    auto* xobjects = PDFCast<TPDFDictionary>(
        PDFCast<TPDFDictionary>(third.PageTree().GetPageDictionary(1)->GetValue("Resources", true))
            ->GetValue("XObject", true));
    ASSERT_TRUE(xobjects);
    // Equal texts for A and B show that both names still refer to one copied image, whose bytes
    // must be the source's three.
    EXPECT_EQ(Text(xobjects->GetValue("A")), Text(xobjects->GetValue("B")));
    EXPECT_EQ(PDFCast<TPDFStream>(xobjects->GetValue("A", true))->GetRawData(), "\x01\x02\x03");

    // Page 2 links to page 4, which is not copied.
    TPDFDocument second;
    second.NewDocument();
    ASSERT_TRUE(second.CopyPages(from, "2"));
    auto* annots = PDFCast<TPDFArray>(second.PageTree().GetPageDictionary(1)->GetValue("Annots", true));
    ASSERT_TRUE(annots && annots->Count() == 1);
    // The single annotation is resolved by hand from the reference stored in Annots.
    auto* link =
        PDFCast<TPDFDictionary>(annots->GetItem(0) ? PDFCast<TPDFIndRef>(annots->GetItem(0))->Resolve() : nullptr);
    ASSERT_TRUE(link);
    // Page 4 was not copied, so the destination must no longer lead to it.
    EXPECT_EQ(Text(link->GetValue("Dest")), "[ 1 0 R /Fit ]");

    // Pages 1 and 4 together: both fields point at their copied pages.
    TPDFDocument both;
    both.NewDocument();
    // Although the range names page 4 first, the field from source page 1 lands on copy page 1,
    // and the field from page 4 on copy page 2.
    ASSERT_TRUE(both.CopyPages(from, "4,1"));
    ASSERT_EQ(both.PageCount(), 2);
    ASSERT_TRUE(both.LoadForm());
    TPDFForm* form = both.Form();
    ASSERT_EQ(form->FieldCount(), 2);
    EXPECT_EQ(form->Field(0)->Title, u"first");
    EXPECT_EQ(both.PageNumberOfPage(PDFCast<TPDFDictionary>(form->Field(0)->Dictionary->GetValue("P", true))), 1);
    EXPECT_EQ(both.PageNumberOfPage(PDFCast<TPDFDictionary>(form->Field(1)->Dictionary->GetValue("P", true))), 2);
    // The form's default appearance string is carried into the copy.
    EXPECT_EQ(Text(form->Dictionary()->GetValue("DA")), "(/Helv 0 Tf 0 g)");
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "both.pdf", both.SaveToString());
    std::string output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quoted(folder / "both.pdf"), &output), 0) << output;

    // A range without pages leaves the copy as it was.
    TPDFDocument none;
    none.NewDocument();
    const int32_t highest = none.HighestObjectNumber();
    // Page 9 does not exist, a document cannot copy from itself, and a document never set up by
    // NewDocument cannot receive pages; all three calls return false.
    EXPECT_FALSE(none.CopyPages(from, "9"));
    EXPECT_FALSE(none.CopyPages(none, "1"));
    TPDFDocument empty;
    EXPECT_FALSE(empty.CopyPages(from, "1"));
    // The failed copies add no objects and no pages.
    EXPECT_EQ(none.HighestObjectNumber(), highest);
    EXPECT_EQ(none.PageCount(), 1);
}

TEST(PDFCopyPages, ADeepChainOfReferencesIsCopiedWithoutRecursion)
{
    constexpr int Chain = 50000;
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /PieceInfo 10 0 R >>");
    // From object 10 on, each dictionary's Next names the following object, and the last object is
    // a string.
    for (int i = 0; i < Chain; ++i)
        file.Object(10 + i, i + 1 < Chain ? "<< /Next " + std::to_string(11 + i) + " 0 R >>" : "(end)");
    file.Finish("/Root 1 0 R");
    TPDFDocument from;
    ASSERT_TRUE(from.LoadFromString(file.Bytes));
    TPDFDocument copy;
    copy.NewDocument();
    ASSERT_TRUE(copy.CopyPages(from, "1"));
    TPDFObject* item = copy.PageTree().GetPageDictionary(1)->GetValue("PieceInfo", true);
    int length = 0;
    while (auto* link = PDFCast<TPDFDictionary>(item)) {
        item = link->GetValue("Next", true);
        ++length;
    }
    // The 50000 objects hold 49999 dictionaries and the final string, so the walk counts Chain - 1
    // links before it reaches "(end)". A copy that recursed once per link would nest 50000 calls
    // deep.
    EXPECT_EQ(length, Chain - 1);
    EXPECT_EQ(Text(item), "(end)");
}

TEST(PDFCopyPages, NumbersKeepEveryDigitTheyWereReadWith)
{
    // A Type 3 font drawn at 1/100 of its units, and one at 0.00012: four
    // decimals would draw the first 0.4 % and the second 17 % too small.
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2756 841.8898] /Contents 4 0 R "
                   "/Resources << /Font << /T1 5 0 R /T2 6 0 R >> >> >>");
    file.Stream(4, "BT /T1 1 Tf 72 72 Td (a) Tj /T2 1 Tf (a) Tj ET");
    file.Object(5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01004 0 0 0.01004 0 0] /FontBBox [0 0 100 100] "
                   "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [99.60159] >>");
    file.Object(6, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.00012 0 0 -0.00012 -0.000000001 1.00004] "
                   "/FontBBox [0 0 8000 8000] /CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> "
                   "/FirstChar 97 /LastChar 97 /Widths [8333.333333333] >>");
    file.Stream(7, "100 0 0 0 100 100 d1 0 0 100 100 re f");
    file.Finish("/Root 1 0 R");
    TPDFDocument from;
    ASSERT_TRUE(from.LoadFromString(file.Bytes));
    TPDFDocument copy;
    copy.NewDocument();
    ASSERT_TRUE(copy.CopyPages(from, "1"));
    TScratchFolder folder;
    TPDFDocument reopened;
    SaveCheckAndReopen(copy, folder, reopened);
    TPDFDictionary* page = reopened.PageTree().GetPageDictionary(1);
    // The MediaBox keeps the four decimals it was read with.
    EXPECT_EQ(Text(page->GetValue("MediaBox", true)), "[ 0 0 595.2756 841.8898 ]");
    auto* fonts =
        PDFCast<TPDFDictionary>(PDFCast<TPDFDictionary>(page->GetValue("Resources", true))->GetValue("Font", true));
    ASSERT_TRUE(fonts);
    const struct {
        const char* Name;
        const char* Matrix;
        const char* Widths;
    } expected[] = {{"T1", "[ 0.01004 0 0 0.01004 0 0 ]", "[ 99.60159 ]"},
                    {"T2", "[ 0.00012 0 0 -0.00012 -0.000000001 1.00004 ]", "[ 8333.333333333 ]"}};
    for (const auto& e : expected) {
        auto* font = PDFCast<TPDFDictionary>(fonts->GetValue(e.Name, true));
        ASSERT_TRUE(font) << e.Name;
        EXPECT_EQ(Text(font->GetValue("FontMatrix", true)), e.Matrix);
        EXPECT_EQ(Text(font->GetValue("Widths", true)), e.Widths);
    }
}

TEST(PDFCopyPages, ProtectedSourcesArriveDecrypted)
{
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "plain.pdf", SourceFile());
    struct Case {
        const char* Name;
        const char* Options;  // qpdf's
        const char* Password; // none: opened with the empty user password
    };
    // In each case qpdf encrypts the plain source with RC4 or AES at 128 bits. The owner case
    // opens with the owner password, the empty-user case sets no password, and the last case also
    // packs objects into object streams.
    const Case cases[] = {
        {"rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
        {"aes-128", "--encrypt user owner 128 --use-aes=y --", "user"},
        {"aes-128-owner", "--encrypt user owner 128 --use-aes=y --", "owner"},
        {"aes-128-empty-user", "--encrypt '' owner 128 --use-aes=y --", nullptr},
        {"rc4-128-packed", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n -- --object-streams=generate",
         "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto protectedFile = folder / (std::string(c.Name) + ".pdf");
        std::string output;
        ASSERT_EQ(RunCommand("qpdf " + std::string(c.Options) + " " + Quoted(folder / "plain.pdf") + " " +
                                 Quoted(protectedFile),
                             &output),
                  0)
            << output;
        TPDFDocument from;
        if (c.Password)
            from.SetOpenPassword(std::string(c.Password));
        ASSERT_TRUE(from.LoadFromString(pw::test::ReadBytes(protectedFile)));
        TPDFDocument copy;
        copy.NewDocument();
        ASSERT_TRUE(copy.CopyPages(from, "3"));
        TPDFDocument reopened;
        SaveCheckAndReopen(copy, folder, reopened);
        // The copy must carry no Encrypt entry, and its page content, image bytes and inherited
        // MediaBox must read as plain data.
        EXPECT_EQ(reopened.Trailer()->GetValue("Encrypt"), nullptr);
        EXPECT_NE(reopened.PageTree().JoinedContent().find("(Page 3)"), std::string::npos);
        auto* xobjects = PDFCast<TPDFDictionary>(
            PDFCast<TPDFDictionary>(reopened.PageTree().GetPageDictionary(1)->GetValue("Resources", true))
                ->GetValue("XObject", true));
        ASSERT_TRUE(xobjects);
        EXPECT_EQ(PDFCast<TPDFStream>(xobjects->GetValue("A", true))->GetDecodedData(), "\x01\x02\x03");
        EXPECT_EQ(Text(reopened.PageTree().GetPageDictionary(1)->GetValue("MediaBox", true)), "[ 0 0 300 400 ]");
    }
}
