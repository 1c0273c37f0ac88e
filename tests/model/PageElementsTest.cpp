/*
 * Checks the page element model through its XML: each element's defaults and property counts, the
 * attributes GetXML writes in player and project modes, and how a picture's saved element name
 * follows its file. It also covers loading, where the element name picks the class that is
 * created, and copying a page, which makes new elements. The last tests check which attributes
 * background boxes, skin boxes and language positions leave out when they save.
 */
#include <gtest/gtest.h>

#include "model/MBackground.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/ModelError.h"

// Lets gtest show QString values as quoted text in failure messages instead of raw bytes.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pw {
namespace {

// The returned node belongs to the caller's doc and is valid only while doc lives; a parse failure
// is a non-fatal failure, so the test goes on.
pugi::xml_node Parse(pugi::xml_document& doc, const char* xml)
{
    EXPECT_TRUE(doc.load_string(xml));
    return doc.document_element();
}

TEST(PageElementsTest, NewElementsCarryTheirDefaults)
{
    TMVid vid;
    EXPECT_EQ(vid.guicolor, 3425907507);
    EXPECT_EQ(vid.gui, "res/other/videoskin.swf");
    TMTxt txt;
    EXPECT_EQ(txt.size, 12);
    EXPECT_EQ(txt.font, "Tahoma");
    TMArea area;
    EXPECT_EQ(area.alpha, 0.2);
    EXPECT_EQ(area.bgcolor, 16777215u);
    EXPECT_EQ(area.linktype, "");
    EXPECT_EQ(TMImg().linktype, "none");
    EXPECT_TRUE(TMGif().cache);

    // The base class has 10 properties (left through mouseenabled), so TMTxt's 25 is 10 inherited
    // plus 15 of its own; adding or removing a published property changes both these counts and
    // the attribute lists checked below.
    EXPECT_EQ(TBasicVisualPageElement::ClassProps().Count(), 10);
    EXPECT_EQ(TMImg::ClassProps().Count(), 27);
    EXPECT_EQ(TMVid::ClassProps().Count(), 28);
    EXPECT_EQ(TMSnd::ClassProps().Count(), 21);
    EXPECT_EQ(TMTxt::ClassProps().Count(), 25);
    EXPECT_EQ(TMArea::ClassProps().Count(), 19);
}

TEST(PageElementsTest, ElementXmlForTheDesigner)
{
    // Player mode writes every property, defaults included, base ones first and then the class's
    // own in declaration order.
    EXPECT_EQ(TMTxt().GetXML("txt", bsmPlayer),
              "<txt left=\"0\" top=\"0\" width=\"0\" height=\"0\" orgwd=\"0\" orght=\"0\" rotation=\"0\" scaleX=\"1\" "
              "scaleY=\"1\" mouseenabled=\"true\" align=\"left\" color=\"0\" content=\"\" rasterize=\"true\" "
              "selectable=\"false\" bold=\"false\" italic=\"false\" underline=\"false\" size=\"12\" font=\"Tahoma\" "
              "url=\"\" target=\"_blank\" linktype=\"none\" page=\"1\" email=\"\"/>");
    EXPECT_EQ(TMArea().GetXML("area", bsmPlayer),
              "<area left=\"0\" top=\"0\" width=\"0\" height=\"0\" orgwd=\"0\" orght=\"0\" rotation=\"0\" scaleX=\"1\" "
              "scaleY=\"1\" mouseenabled=\"true\" url=\"\" target=\"_blank\" linktype=\"\" page=\"1\" email=\"\" "
              "bgcolor=\"16777215\" alpha=\"0.2\" orgWidth=\"0\" orgHeight=\"0\"/>");

    // The default skin is written; an empty one is left out.
    TMVid vid;
    // The skin attributes appear together in this order, with guicolor as an unsigned decimal.
    EXPECT_TRUE(vid.GetXML("vid").contains("gui=\"res/other/videoskin.swf\" guicolor=\"3425907507\""));
    vid.gui.clear();
    EXPECT_FALSE(vid.GetXML("vid").contains("gui="));
}

TEST(PageElementsTest, APictureIsNamedGifOrImgByItsFile)
{
    TBasicVisualPageElements list;
    TMImg* img = list.AddNewOf<TMImg>();
    auto* vid = list.AddNewOf<TMVid>();
    auto* gif = list.AddNewOf<TMGif>();
    // Only the final extension of the last path component counts, in any case: "dir.gif\\noext"
    // and "x.gif.jpg" stay img, and an empty source is img too.
    const std::pair<const char*, const char*> cases[] = {{"C:\\pics\\a.GIF", "gif"}, {"res/pages/b.Gif", "gif"},
                                                         {"a.png", "img"},           {"dir.gif\\noext", "img"},
                                                         {"x.gif.jpg", "img"},       {"", "img"}};
    for (const auto& [src, name] : cases) {
        img->SetSrc(src);
        EXPECT_EQ(img->ElementName(), name) << src;
    }
    // Saving names each child by ElementName: the TMImg with a .gif source becomes gif, while
    // TMVid and TMGif keep their own names whatever their source is.
    img->SetSrc("a.gif");
    vid->SetSrc("clip.gif");
    gif->SetSrc("anim.png");
    const QString xml = [&] {
        pugi::xml_document doc;
        list.SaveToNode(doc.append_child("elem"), bsmProject);
        QString names;
        for (auto child : doc.document_element().children())
            names += QString::fromUtf8(child.name()) + " ";
        return names;
    }();
    EXPECT_EQ(xml, "gif vid gif ");
}

TEST(PageElementsTest, LoadingChoosesTheClassByTheElementName)
{
    pugi::xml_document doc;
    TBasicVisualPageElements list;
    // Loading clears the list first, so this element is not among the nine that follow.
    list.AddNewOf<TMTxt>(); // replaced by the load
    list.LoadFromNode(Parse(doc, "<elem><img src=\"a.png\" linktype=\"url\"/><snd/><vid guicolor=\"1\"/>"
                                 "<gif src=\"b.gif\" cache=\"false\"/><gif src=\"c.gif\" linktype=\"page\" page=\"4\"/>"
                                 "<area/><txt content=\"hi\"/>"
                                 "<IMG left=\"5\" top=\"6\" width=\"7\" height=\"8\" scaleX=\"0.5\"/>"
                                 "<flash left=\"1\" rotation=\"90\"/></elem>"));
    // The first gif has no link and becomes TMGif; the second, with a page link, becomes a TMImg.
    // Unknown names, including the upper-case IMG, fall back to the base class.
    const char* classes[] = {"TMImg",
                             "TMSnd",
                             "TMVid",
                             "TMGif",
                             "TMImg",
                             "TMArea",
                             "TMTxt",
                             "TBasicVisualPageElement",
                             "TBasicVisualPageElement"};
    ASSERT_EQ(list.Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list.GetItem(i)->ClassName(), classes[i]) << i;
        // Indexes are renumbered to match list positions after loading.
        EXPECT_EQ(list.GetItem(i)->GetIndex(), i);
    }
    EXPECT_FALSE(static_cast<TMGif*>(list.GetItem(3))->cache);
    // The GIF picture keeps its link and saves as it was written.
    auto* linked = static_cast<TMImg*>(list.GetItem(4));
    EXPECT_EQ(linked->linktype, "page");
    EXPECT_EQ(linked->page, 4);
    EXPECT_EQ(linked->ElementName(), "gif");

    // Even an unknown element reads the base geometry and scale attributes.
    const TBasicVisualPageElement* plain = list.GetItem(7);
    EXPECT_EQ(plain->left, 5);
    EXPECT_EQ(plain->top, 6);
    EXPECT_EQ(plain->width, 7);
    EXPECT_EQ(plain->height, 8);
    EXPECT_EQ(plain->scaleX, 0.5);
    EXPECT_EQ(list.GetItem(8)->rotation, 90);

    pugi::xml_document out;
    list.SaveToNode(out.append_child("elem"), bsmProject);
    // A base-class element saves under the name asicvisualpageelement and keeps the values it
    // loaded.
    EXPECT_STREQ(out.document_element().child("asicvisualpageelement").attribute("left").value(), "5");
}

TEST(PageElementsTest, ATextElementHasOneRotation)
{
    TMTxt txt;
    TBasicVisualPageElement& base = txt;
    // Set through the base reference to show that TMTxt has no separate rotation field hiding the
    // base one.
    base.rotation = 45;
    EXPECT_TRUE(txt.GetXML("txt").contains("rotation=\"45\""));
    // Index 6 is the base rotation's place (left, top, width, height, orgwd, orght, rotation), so
    // TMTxt lists rotation only once.
    EXPECT_EQ(TMTxt::ClassProps().IndexOf("rotation"), 6);

    pugi::xml_document doc;
    txt.LoadFromNode(Parse(doc, "<txt rotation=\"-30\"/>"));
    EXPECT_EQ(base.rotation, -30);
}

TEST(PageElementsTest, CopyingAPageCopiesEveryElement)
{
    TMPage page;
    // The high byte is set so that the check shows the whole 32-bit colour is copied.
    page.bgcolor = 0x80112233;
    page.elem->AddNewOf<TMImg>()->SetSrc("page.gif");
    auto* vid = page.elem->AddNewOf<TMVid>();
    vid->guicolor = 0x11223344;

    TMPage copy;
    copy.elem->AddNewOf<TMTxt>();
    // Assign replaces the target's existing TMTxt, so only the source's two elements remain.
    copy.Assign(page);
    EXPECT_EQ(copy.bgcolor, 0x80112233);
    ASSERT_EQ(copy.elem->Count(), 2);
    EXPECT_EQ(copy.elem->GetItem(0)->ClassName(), "TMImg");
    EXPECT_EQ(copy.elem->GetItem(0)->ElementName(), "gif");
    auto* copiedVid = dynamic_cast<TMVid*>(copy.elem->GetItem(1));
    ASSERT_NE(copiedVid, nullptr);
    // The copy is a new object, not a shared pointer, and the next lines show that editing it
    // leaves the original alone.
    EXPECT_NE(copiedVid, vid);
    EXPECT_EQ(copiedVid->guicolor, 0x11223344);
    EXPECT_EQ(copiedVid->GetIndex(), 1);
    copiedVid->left = 300;
    EXPECT_EQ(vid->left, 0);
    // Reset so the whole-page XML below compares equal.
    copiedVid->left = 0;
    EXPECT_EQ(copy.GetXML(bsmProject), page.GetXML(bsmProject));
}

TEST(BackgroundTest, TheBackgroundBoxLeavesOutWhatThePlayerAssumes)
{
    TMBackground background;
    // In project mode a default box writes only anchors, background (even when empty) and pos.
    EXPECT_EQ(background.GetXML("background", bsmProject),
              "<background><box anchors=\"0, 0, pw, ph\" background=\"\" pos=\"0\"/></background>");
    TMBox& box = *background.box;
    box.alpha = 0.5;
    box.width = 800;
    box.backgroundrepeat = true;
    box.scale9grid = "1,2,3,4";
    box.background = "image(res\\other\\bg.jpg)";
    // Only the changed values are written, each in its fixed place between anchors and pos.
    EXPECT_EQ(box.GetXML("box", bsmPlayer),
              "<box anchors=\"0, 0, pw, ph\" width=\"800\" background=\"image(res\\other\\bg.jpg)\" "
              "backgroundrepeat=\"true\" scale9grid=\"1,2,3,4\" alpha=\"0.5\" pos=\"0\"/>");

    pugi::xml_document doc;
    TMBackground loaded;
    // Loading reads the box child's attributes into the existing box.
    doc.load_string("<background><box alpha=\"0.5\" width=\"800\"/></background>");
    loaded.LoadFromNode(doc.document_element());
    EXPECT_EQ(loaded.box->alpha, 0.5);
    EXPECT_EQ(loaded.box->width, 800);
}

TEST(BackgroundTest, ASkinBoxWritesEitherItsGridOrItsRepeatFlag)
{
    TMGUIBackground bar;
    bar.width = 100;
    bar.height = 45;
    bar.background = "color(3355443)";
    bar.anchors = "0,0,pw";
    bar.scale9grid = "15,1,85,34";
    // While backgroundrepeat is false, the grid is written.
    EXPECT_EQ(bar.GetXML(), "<box width=\"100\" height=\"45\" background=\"color(3355443)\" anchors=\"0,0,pw\" "
                            "scale9grid=\"15,1,85,34\"/>");
    bar.backgroundrepeat = true;
    // Once backgroundrepeat is true, the flag replaces scale9grid, so only one of the two ever
    // appears.
    EXPECT_EQ(bar.GetXML(), "<box width=\"100\" height=\"45\" background=\"color(3355443)\" anchors=\"0,0,pw\" "
                            "backgroundrepeat=\"true\"/>");
}

TEST(BackgroundTest, LanguagePositionsAreAllWrittenButAnEmptyPassword)
{
    pugi::xml_document doc;
    TMLangPos langpos;
    langpos.SaveToNode(doc.append_child("langpos"), bsmProject);
    // Counts empty and "0" values; an empty password is left out entirely, while the other empty
    // texts are still written.
    int texts = 0, zeros = 0;
    for (auto attr : doc.document_element().attributes()) {
        if (*attr.value() == 0)
            ++texts;
        else if (std::string(attr.value()) == "0")
            ++zeros;
        EXPECT_STRNE(attr.name(), "password");
    }
    EXPECT_EQ(texts, 11);
    EXPECT_EQ(zeros, 24);
    // Attribute order is fixed from bookmarkbox through size_zoom.
    EXPECT_STREQ(doc.document_element().first_attribute().name(), "bookmarkbox");
    EXPECT_STREQ(doc.document_element().last_attribute().name(), "size_zoom");
}

} // namespace
} // namespace pw
