// Layers that the document's default configuration turns off, through the
// façade as the import meets them: the page's text leaves out what its
// picture hides, and the one-page copy, saved and opened again, hides the
// same in its text and its picture, with the groups it uses as the very
// objects its page refers to.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/PDFRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;

namespace {

// Groups 10 (Hidden) and 11 (Shown) are page 2's, group 12 (Elsewhere) page
// 1's only. Unless a case says otherwise: 10 is listed OFF, and page 2's
// resources name 10 /Hid and 11 /Vis.
const std::string DefaultProperties =
    "<< /OCGs [10 0 R 11 0 R 12 0 R] /D << /OFF [10 0 R] "
    "/Order [12 0 R [10 0 R [11 0 R]] [(Layers)]] /RBGroups [[10 0 R 12 0 R]] /Locked [12 0 R] "
    "/AS [<< /Event /View /Category [/View] /OCGs [12 0 R 11 0 R] >> "
    "<< /Event /Print /Category [/Print] /OCGs [12 0 R] >>] >> >>";
const std::string DefaultResources = "/Font << /F1 5 0 R >> /Properties << /Hid 10 0 R /Vis 11 0 R >>";
// A red square where hidden content paints, blue text that shows.
const std::string HiddenPaint = "1 0 0 rg 100 100 50 50 re f ";
const std::string ShownText = "BT 0 0 1 rg /F1 12 Tf 20 20 Td (shownword) Tj ET";

struct TLayerCase {
    const char* Name;
    std::string Content;
    // Empty: the defaults above.
    std::string Properties;
    std::string Resources;
    // More objects of page 2, from number 13 on, each as written.
    std::vector<std::string> Objects;
    // Words of the content that show and that hide.
    std::vector<std::string> Shown, Hidden;
};

// A stream object's text.
std::string StreamObject(const std::string& data, const std::string& entries)
{
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

std::vector<TLayerCase> LayerCases()
{
    const std::string hiddenText = "BT /F1 12 Tf 20 60 Td (hiddenword) Tj ET ";
    return {
        {"group off by BaseState",
         "/OC /Hid BDC " + hiddenText + HiddenPaint + "EMC /OC /Vis BDC " + ShownText + " EMC",
         "<< /OCGs [10 0 R 11 0 R 12 0 R] /D << /BaseState /OFF /ON [11 0 R 12 0 R] >> >>",
         "",
         {},
         {"shownword"},
         {"hiddenword"}},
        {"group off by the OFF list",
         "/OC /Hid BDC " + hiddenText + HiddenPaint + "EMC /OC /Vis BDC " + ShownText + " EMC",
         "",
         "",
         {},
         {"shownword"},
         {"hiddenword"}},
        {"membership dictionaries",
         "/OC /AllOn BDC " + hiddenText + HiddenPaint +
             "EMC /OC /NotShown BDC BT /F1 12 Tf 20 80 Td (notword) Tj "
             "ET EMC /OC /AnyOn BDC BT /F1 12 Tf 20 100 Td (anyword) Tj ET EMC " +
             ShownText,
         "",
         DefaultResources.substr(0, DefaultResources.size() - 2) + " /AllOn 13 0 R /NotShown 14 0 R /AnyOn 15 0 R >>",
         {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>", "<< /Type /OCMD /VE [/Not 11 0 R] >>",
          "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOn >>"},
         {"shownword", "anyword"},
         {"hiddenword", "notword"}},
        {"a form's OC",
         "/Off Do /On Do " + ShownText,
         "",
         DefaultResources + " /XObject << /Off 13 0 R /On 14 0 R >>",
         {StreamObject(hiddenText + HiddenPaint, "/Subtype /Form /BBox [0 0 200 200] /OC 10 0 R"),
          StreamObject("BT /F1 12 Tf 20 80 Td (formword) Tj ET", "/Subtype /Form /BBox [0 0 200 200] /OC 11 0 R")},
         {"shownword", "formword"},
         {"hiddenword"}},
        // A BMC or a BDC of another tag inside hidden content ends at its own
        // EMC, not the hidden one's; a hidden one inside a shown one ends at its own.
        {"nested marked content",
         "/OC /Hid BDC /Span BMC EMC /Artifact << /Type /Pagination >> BDC EMC " + hiddenText + HiddenPaint +
             "/OC /Vis BDC BT /F1 12 Tf 20 80 Td (innerword) Tj ET EMC EMC "
             "/OC /Vis BDC /P << /MCID 0 >> BDC /OC /Hid BDC BT /F1 12 Tf 20 100 Td (deepword) Tj ET EMC EMC " +
             ShownText + " EMC",
         "",
         "",
         {},
         {"shownword"},
         {"hiddenword", "innerword", "deepword"}},
        {"an image's OC",
         "q 50 0 0 50 100 100 cm /Im Do Q " + ShownText,
         "",
         DefaultResources + " /XObject << /Im 13 0 R >>",
         {StreamObject(std::string("\xFF\x00\x00", 3),
                       "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /OC 10 0 R")},
         {"shownword"},
         {}},
        // TeX's presentation packages write /Properties twice; the later one
        // counts, where /Hid is the group turned off.
        {"Properties written twice",
         "/OC /Hid BDC " + hiddenText + HiddenPaint + "EMC /OC /Vis BDC " + ShownText + " EMC",
         "",
         "/Font << /F1 5 0 R >> /Properties << /Hid 11 0 R >> /Properties << /Hid 10 0 R /Vis 11 0 R >>",
         {},
         {"shownword"},
         {"hiddenword"}},
    };
}

std::string LayerFile(const TLayerCase& c)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties " +
                       (c.Properties.empty() ? DefaultProperties : c.Properties) + " >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R "
                   "/Resources << /Font << /F1 5 0 R >> /Properties << /E 12 0 R >> >> >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << " +
                       (c.Resources.empty() ? DefaultResources : c.Resources) + " >> >>");
    file.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Stream(6, "/OC /E BDC BT /F1 12 Tf 20 20 Td (elsewhere) Tj ET EMC");
    file.Stream(7, c.Content);
    file.Object(10, "<< /Type /OCG /Name (Hidden) >>");
    file.Object(11, "<< /Type /OCG /Name (Shown) >>");
    file.Object(12, "<< /Type /OCG /Name (Elsewhere) >>");
    int number = 13;
    for (const std::string& object : c.Objects)
        file.Object(number++, object);
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

// The page drawn as the import draws it: with the document's optional
// content, or with none (every group that its own usage leaves on shows).
QImage Render(TPDFDocument& document, int32_t page, bool configured = true)
{
    TPDFRenderer renderer(document.Context());
    renderer.SetResolution(72);
    renderer.SetPage(document.PageTree().GetPageDictionary(page));
    if (configured)
        renderer.SetOptionalContent(PDFOptionalContentProperties(document.GetCatalog()));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    return renderer.Bitmap().convertToFormat(QImage::Format_RGB32);
}

bool Contains(const std::string& text, const std::string& word)
{
    return text.find(word) != std::string::npos;
}

} // namespace

TEST(LeafPDFOptionalContent, PageTextLeavesOutWhatThePictureHides)
{
    for (const TLayerCase& c : LayerCases()) {
        SCOPED_TRACE(c.Name);
        TLeafPDF leaf;
        ASSERT_EQ(leaf.LoadFromString(LayerFile(c)), 1);
        ASSERT_EQ(leaf.MakePageCurrent(2), 1);
        const std::string text = leaf.ReadPageText(0);
        for (const std::string& word : c.Shown)
            EXPECT_TRUE(Contains(text, word)) << word << " missing from " << text;
        for (const std::string& word : c.Hidden)
            EXPECT_FALSE(Contains(text, word)) << word << " in " << text;
        // Each case hides something that the bare renderer draws.
        TPDFDocument& document = *leaf.CurrentDocument();
        EXPECT_TRUE(Render(document, 2) != Render(document, 2, false));
    }
}

TEST(LeafPDFOptionalContent, TheOnePageCopyHidesWhatItsSourcePageHides)
{
    pw::test::TScratchFolder folder;
    for (const TLayerCase& c : LayerCases()) {
        SCOPED_TRACE(c.Name);
        TLeafPDF leaf;
        ASSERT_EQ(leaf.LoadFromString(LayerFile(c)), 1);
        TPDFDocument* source = leaf.CurrentDocument();
        ASSERT_EQ(leaf.MakePageCurrent(2), 1);
        const std::string sourceText = leaf.ReadPageText(0);
        const QImage sourcePicture = Render(*source, 2);

        ASSERT_EQ(leaf.CopyPagesToNewDocument(2, 1), 1);
        const std::string saved = (folder / "copy.pdf").string();
        ASSERT_TRUE(leaf.SaveToFile(saved));
        std::string output;
        EXPECT_EQ(RunCommand("qpdf --check " + Quoted(saved), &output), 0) << output;

        TLeafPDF reopened;
        ASSERT_EQ(reopened.LoadFromFile(saved), 1);
        ASSERT_EQ(reopened.MakePageCurrent(1), 1);
        EXPECT_EQ(reopened.ReadPageText(0), sourceText);
        TPDFDocument& copy = *reopened.CurrentDocument();
        EXPECT_TRUE(Render(copy, 1) == sourcePicture);

        // The copy lists the groups its page reaches, as the objects the page
        // refers to, and none of the other page's.
        const TPDFDictionary* properties = PDFOptionalContentProperties(copy.GetCatalog());
        ASSERT_NE(properties, nullptr);
        const auto* groups = PDFCast<TPDFArray>(properties->GetValue("OCGs", true));
        ASSERT_NE(groups, nullptr);
        std::set<int32_t> listed;
        for (int i = 0; i < groups->Count(); ++i) {
            const auto* reference = PDFCast<TPDFIndRef>(groups->GetItem(i));
            ASSERT_NE(reference, nullptr);
            listed.insert(reference->ReferencedNumber());
            const auto* group = PDFCast<TPDFDictionary>(reference->Resolve());
            ASSERT_NE(group, nullptr);
            const auto* name = PDFCast<TPDFString>(group->GetValue("Name"));
            ASSERT_NE(name, nullptr);
            EXPECT_NE(name->GetValue(), "Elsewhere");
        }
        EXPECT_EQ(listed.size(), 2u);
        const auto* resources =
            PDFCast<TPDFDictionary>(copy.PageTree().GetPageDictionary(1)->GetValue("Resources", true));
        const auto* named = PDFCast<TPDFDictionary>(resources->GetValue("Properties", true));
        ASSERT_NE(named, nullptr);
        for (const char* key : {"Hid", "Vis"}) {
            const auto* reference = PDFCast<TPDFIndRef>(named->GetValue(key));
            ASSERT_NE(reference, nullptr) << key;
            EXPECT_TRUE(listed.contains(reference->ReferencedNumber())) << key;
        }
    }
}

// Where the default configuration names groups of other pages too, the
// copy keeps what it says of its own: the groups below another page's group
// in the order take its place, a branch without groups goes with its label,
// a radio group and a usage application keep the page's members, and a
// list of only other groups goes.
TEST(LeafPDFOptionalContent, TheCopysConfigurationNamesOnlyItsOwnGroups)
{
    const TLayerCase c = LayerCases()[1];
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromString(LayerFile(c)), 1);
    ASSERT_EQ(leaf.CopyPagesToNewDocument(2, 1), 1);
    TLeafPDF reopened;
    ASSERT_EQ(reopened.LoadFromString(leaf.SaveToString()), 1);
    const TPDFDictionary* properties = PDFOptionalContentProperties(reopened.CurrentDocument()->GetCatalog());
    ASSERT_NE(properties, nullptr);
    const auto* config = PDFCast<TPDFDictionary>(properties->GetValue("D", true));
    ASSERT_NE(config, nullptr);
    const auto* groups = PDFCast<TPDFArray>(properties->GetValue("OCGs"));
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->Count(), 2);
    const std::string hidden = groups->GetItem(0)->WriteText(), shown = groups->GetItem(1)->WriteText();
    EXPECT_EQ(config->GetValue("OFF")->WriteText(), "[ " + hidden + " ]");
    EXPECT_EQ(config->GetValue("Order")->WriteText(), "[ " + hidden + " [ " + shown + " ] ]");
    EXPECT_EQ(config->GetValue("RBGroups")->WriteText(), "[ [ " + hidden + " ] ]");
    EXPECT_EQ(config->GetValue("AS")->WriteText(),
              "[ <<\n/Event /View\n/Category [ /View ]\n/OCGs [ " + shown + " ]\n>>\n]");
    EXPECT_EQ(config->GetValue("Locked"), nullptr);
}

// An order that names itself twice at every level is read only so far: the
// copy is made, and its order keeps the page's group.
TEST(LeafPDFOptionalContent, AnOrderThatNamesItselfIsCopiedInBoundedTime)
{
    TLayerCase c = LayerCases()[1];
    c.Properties = "<< /OCGs [10 0 R 11 0 R 12 0 R] /D << /OFF [10 0 R] /Order 13 0 R >> >>";
    c.Objects = {"[10 0 R 13 0 R 13 0 R]"};
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromString(LayerFile(c)), 1);
    ASSERT_EQ(leaf.CopyPagesToNewDocument(2, 1), 1);
    TLeafPDF reopened;
    ASSERT_EQ(reopened.LoadFromString(leaf.SaveToString()), 1);
    const TPDFDictionary* properties = PDFOptionalContentProperties(reopened.CurrentDocument()->GetCatalog());
    ASSERT_NE(properties, nullptr);
    const auto* config = PDFCast<TPDFDictionary>(properties->GetValue("D", true));
    ASSERT_NE(config, nullptr);
    const auto* order = PDFCast<TPDFArray>(config->GetValue("Order", true));
    ASSERT_NE(order, nullptr);
    const auto* groups = PDFCast<TPDFArray>(properties->GetValue("OCGs"));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(order->GetItem(0)->WriteText(), groups->GetItem(0)->WriteText());
}
