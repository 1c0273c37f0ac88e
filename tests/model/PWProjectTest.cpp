/*
 * Tests the project settings model, which saves as XML with every setting as a child element
 * holding text and each nested setting object as a child element of its own. Loading reads child
 * texts leniently and attributes strictly. ProjectBytes and LoadProjectBytes run saves and loads
 * through in-memory QBuffer streams, and TParsed parses a saved project with pugixml to check its
 * shape. ChangeEverything moves many settings away from their defaults, so a round trip, theme
 * load or copy that loses one of them shows. Further tests cover locales, file errors, the log and
 * settings lists.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QLocale>

#include "core/MorLog.h"
#include "model/ModelError.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "support/CommaLocale.h"
#include "support/TestSupport.h"

namespace pw {
namespace {

// Saves through SaveToStream into a write-only buffer and returns the bytes written.
QByteArray ProjectBytes(const TPWProject& project)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    project.SaveToStream(buffer);
    return buffer.data();
}

// The buffer gets its data before open, so reading starts at the first byte.
void LoadProjectBytes(TPWProject& project, const QByteArray& xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    project.LoadFromStream(buffer);
}

// The project XML parsed back, for looking at its shape.
struct TParsed {
    // Saves and parses in the constructor; EXPECT_TRUE records a parse failure without stopping
    // the test, leaving an empty document whose lookups find nothing.
    explicit TParsed(const TPWProject& project)
    {
        const QByteArray bytes = ProjectBytes(project);
        EXPECT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    pugi::xml_node Root() const { return doc.document_element(); }
    // Text of the first element on the slash-separated path, or an empty string when no element is
    // there, since pugixml then returns an empty node.
    std::string Text(const char* path) const { return doc.first_element_by_path(path).text().get(); }

    pugi::xml_document doc;
};

// Like the BookTest helper but with std::string, to compare against vector literals.
std::vector<std::string> ChildNames(const pugi::xml_node& node)
{
    std::vector<std::string> names;
    for (const pugi::xml_node& child : node.children())
        names.emplace_back(child.name());
    return names;
}

// Every setting of every class away from its default, so that a round trip
// or a copy that drops one shows.
void ChangeEverything(TPWProject& p)
{
    // Non-ASCII letters check UTF-8 encoding of element text.
    p.templatename = QStringLiteral("classic01 ünï");
    p.videoskin = "02";
    // 0xFF102030 is above 2^31 and is kept in the int64 videoskincolor.
    p.videoskincolor = 0xFF102030;
    p.pagewidth = 600;
    p.pageheight = 800;
    // Angle brackets and ampersands must be escaped in element text and come back unchanged in the
    // file round trip.
    p.title->value = "My <book> & co";
    // An unsigned color with the top bit set, which is written as a negative signed number.
    p.title->color = 0xFF000000u;
    p.title->size = 20;
    p.title->font = "Arial";
    p.title->bold = true;
    p.title->italic = true;
    p.title->underline = true;
    p.title->url = "https://example.org/?a=1&b=2";
    p.pagination->usepagination = false;
    p.pagination->color = 0x123456;
    p.pagination->size = 9;
    p.pagination->font = "Verdana";
    p.pagination->bold = true;
    p.right2left = true;
    p.hardcover = true;
    p.hardpage = true;
    p.pagethickness = 0.125;
    // -1/3 has no short decimal form; the file round trip accepts a difference of up to 1e-14.
    p.spinecurvature = -1.0 / 3.0;
    p.gaaccount = "UA-1";
    p.landscape = true;
    p.canclose = false;
    p.centercovor = false;
    p.navbar->usetop = false;
    p.navbar->usefile = false;
    p.navbar->color = 0xABCDEF;
    p.navbar->name = "bar02";
    p.navbar->topfile = "res\\navbar\\top.png";
    p.navbar->height = 50;
    p.navbar->scale9grid = "1,2,3,4";
    p.navbar->left = -3;
    p.navbar->pos_ = 77;
    // 3000000000 is above the signed 32-bit maximum.
    p.navbar->size_ = 3000000000u;
    p.navbtn->name = "set3";
    p.navbtn->margin_rb_x = 11;
    p.navbtn->download = true;
    p.navbtn->search = true;
    p.navbtn->print = false;
    p.navbtn->keyzoomout = 109;
    p.navbtn->pos_ = 5;
    p.background->usegradient = true;
    p.background->gradienttype = "linear-vertical";
    p.background->color = 0x010203;
    p.background->filename = "res\\other\\bg.jpg";
    p.background->alpha = 0.75;
    p.background->anchors = "(pw-w)/2, (ph-h)/2";
    p.usepassword = true;
    p.password = "open sesame";
    p.dragarea = "top";
    p.slidedelay = 2.5;
    p.sliderepeat = true;
    p.handcursor = true;
    p.layoutfile = "layout2";
    p.preloader->filename = "pre.swf";
    p.preloader->size_ = 12;
    p.logo->usefile = true;
    p.logo->position = "logo_right_top";
    p.logo->width = 120;
    p.logo->url = "http://logo.example";
    p.toc->filename = "toc.xml";
    // 4294967295 is the largest unsigned 32-bit value and is written as -1.
    p.toc->pos_ = 4294967295u;
    p.bgsound = false;
    p.pos_bookinfo_ = 1;
    // 2147483648 is 2^31, the smallest value that turns negative as a signed 32-bit number.
    p.size_thumbswf_ = 2147483648u;
    p.fullscreenopened = true;
    p.tag_title = "Title";
    p.tag_generator = "gen";
    // Whitespace-only text must load back unchanged, not trimmed away.
    p.tag_keywords = "   ";
    p.exetitle = "My Book";
}

TEST(PWProjectTest, DefaultsOfTheSettings)
{
    TPWProject p;
    EXPECT_EQ(p.videoskin, "01");
    EXPECT_EQ(p.videoskincolor, 3425907507);
    EXPECT_EQ(p.pagethickness, 0.3);
    EXPECT_EQ(p.spinecurvature, -0.5);
    EXPECT_TRUE(p.canclose);
    EXPECT_TRUE(p.centercovor);
    EXPECT_EQ(p.dragarea, "top,middle,bottom");
    EXPECT_EQ(p.dragrange, "auto");
    EXPECT_EQ(p.slidedelay, 3.0);
    EXPECT_EQ(p.tag_title, "Pagewright");
    EXPECT_EQ(p.exetitle, "Flash Player");
    // A new project names no project file.
    EXPECT_TRUE(p.ProjectFile().isEmpty());

    const TPWButtons& b = *p.navbtn;
    // Default key codes in the order fullscreen, previous, next, first, last, zoom in, zoom out.
    EXPECT_EQ((std::vector<int>{b.keyfullscreen, b.keyprevpage, b.keynextpage, b.keyfirstpage, b.keylastpage,
                                b.keyzoomin, b.keyzoomout}),
              (std::vector<int>{122, 37, 39, 36, 35, 38, 40}));
    EXPECT_EQ(
        (std::vector<int>{b.margin_lt_x, b.margin_lt_y, b.margin_lb_x, b.margin_lb_y, b.margin_rt_x, b.margin_rb_x}),
        (std::vector<int>{5, 8, 5, 8, 5, 5}));
    EXPECT_TRUE(b.firstpage && b.share && b.bookmarks && b.email && b.searchbox && b.usekey);
    EXPECT_FALSE(b.download || b.search);

    EXPECT_EQ(p.navbar->height, 45);
    EXPECT_EQ(p.navbar->scale9grid, "15,1,85,34");
    EXPECT_EQ(p.navbar->color, 0x333333u);
    EXPECT_EQ(p.navbar->anchors_bottom, "0,ph-h,pw");
    EXPECT_EQ(p.background->gradienttype, "radial");
    EXPECT_EQ(p.background->color2, 0x999999u);
    EXPECT_EQ(p.background->alpha, 1.0);
    EXPECT_EQ(p.logo->position, "logo_left_bottom");
    EXPECT_EQ(p.title->font, "Tahoma");
    EXPECT_EQ(p.title->size, 12);
    EXPECT_EQ(p.title->color, 0xFFFFFFu);
    EXPECT_FALSE(p.title->value.isEmpty());
    EXPECT_TRUE(p.pagination->usepagination);

    // Held settings know who holds them.
    EXPECT_EQ(p.title->Owner, &p);
    // ClassName gives the class name, which settings lists use as the element name of each item.
    EXPECT_EQ(p.background->ClassName(), "TPWBackground");
}

TEST(PWProjectTest, XmlHoldsEverySettingAsAChildInOrder)
{
    TPWProject p;
    const TParsed xml(p);
    const QByteArray bytes = ProjectBytes(p);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(std::string(xml.Root().name()), "project");
    // The project form writes no attributes on the root; every setting is a child.
    EXPECT_FALSE(xml.Root().first_attribute());

    const std::vector<std::string> projectNames = {"templatename",
                                                   "videoskin",
                                                   "videoskincolor",
                                                   "pagewidth",
                                                   "pageheight",
                                                   "title",
                                                   "pagination",
                                                   "right2left",
                                                   "hardcover",
                                                   "hardpage",
                                                   "pagethickness",
                                                   "spinecurvature",
                                                   "gaaccount",
                                                   "landscape",
                                                   "canclose",
                                                   "centercovor",
                                                   "navbar",
                                                   "navbtn",
                                                   "background",
                                                   "usepassword",
                                                   "password",
                                                   "dragarea",
                                                   "dragrange",
                                                   "slidedelay",
                                                   "sliderepeat",
                                                   "slidestart",
                                                   "handcursor",
                                                   "layoutfile",
                                                   "preloader",
                                                   "logo",
                                                   "toc",
                                                   "bgsound",
                                                   "pagesound",
                                                   "pos_bookinfo_",
                                                   "size_bookinfo_",
                                                   "pos_mag_",
                                                   "size_mag_",
                                                   "pos_toolbar_",
                                                   "size_toolbar_",
                                                   "pos_input_",
                                                   "size_input_",
                                                   "pos_vs_",
                                                   "size_vs_",
                                                   "pos_thumbswf_",
                                                   "size_thumbswf_",
                                                   "fullscreenopened",
                                                   "tag_title",
                                                   "tag_keywords",
                                                   "tag_description",
                                                   "tag_generator",
                                                   "exetitle"};
    // 51 top-level children in this order, with each nested object at its own place in the list.
    EXPECT_EQ(projectNames.size(), 51u);
    EXPECT_EQ(ChildNames(xml.Root()), projectNames);

    const std::vector<std::pair<const char*, std::vector<std::string>>> nested = {
        {"title", {"value", "color", "size", "font", "bold", "italic", "underline", "url"}},
        {"pagination", {"usepagination", "color", "size", "font", "bold", "italic", "underline"}},
        {"navbar",
         {"usetop", "usebottom", "usefile", "color", "name", "topfile", "bottomfile", "height", "scale9grid",
          "backgroundrepeat", "anchors_top", "anchors_bottom", "left", "right", "pos_", "size_"}},
        {"navbtn",
         {"name",      "margin_lt_x", "margin_lt_y",   "margin_lb_x", "margin_lb_y", "margin_rt_x",  "margin_rb_x",
          "firstpage", "previous",    "play",          "thumbnail",   "fullscreen",  "music",        "print",
          "toc",       "zoomin",      "share",         "download",    "bookmarks",   "email",        "search",
          "searchbox", "usekey",      "keyfullscreen", "keyprevpage", "keynextpage", "keyfirstpage", "keylastpage",
          "keyzoomin", "keyzoomout",  "pos_",          "size_"}},
        {"background",
         {"usefile", "usegradient", "gradienttype", "color", "color2", "filename", "filenamesrc", "backgroundrepeat",
          "scale9grid", "filltype", "width", "height", "alpha", "anchors", "pos_", "size_"}},
        {"preloader", {"filename", "pos_", "size_"}},
        {"logo", {"usefile", "filename", "position", "width", "height", "url", "pos_", "size_"}},
        {"toc", {"filename", "pos_", "size_"}},
    };
    for (const auto& [name, children] : nested) {
        const pugi::xml_node node = xml.Root().child(name);
        EXPECT_EQ(ChildNames(node), children) << name;
        // Nested objects go one level deep: their children hold only text, never another element.
        for (const pugi::xml_node& child : node.children())
            EXPECT_FALSE(child.first_child().type() == pugi::node_element) << name << "/" << child.name();
    }

    // Bools are written as True or False, doubles in short form so 3.0 is "3" and 1.0 is "1",
    // colors in decimal, and an empty string as an empty element.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"project/canclose", "True"},
        {"project/hardpage", "False"},
        {"project/videoskincolor", "3425907507"},
        {"project/pagethickness", "0.3"},
        {"project/spinecurvature", "-0.5"},
        {"project/slidedelay", "3"},
        {"project/templatename", ""},
        {"project/navbar/height", "45"},
        {"project/navbar/scale9grid", "15,1,85,34"},
        {"project/navbar/color", "3355443"},
        {"project/navbtn/keyfullscreen", "122"},
        {"project/navbtn/keyzoomout", "40"},
        {"project/background/alpha", "1"},
    };
    for (const auto& [path, text] : texts)
        EXPECT_EQ(xml.Text(path), text) << path;
}

TEST(PWProjectTest, UnsignedSettingsTravelAsTheirSigned32Bits)
{
    TPWProject p;
    p.title->color = 4278190080u;
    p.toc->pos_ = 4294967295u;
    p.videoskincolor = 4278190080LL;
    const TParsed xml(p);
    // 4278190080 is written as its signed 32-bit value, 4278190080 - 2^32 = -16777216, and
    // 4294967295 becomes -1.
    EXPECT_EQ(xml.Text("project/title/color"), "-16777216");
    EXPECT_EQ(xml.Text("project/toc/pos_"), "-1");
    // int64 settings are plain decimal.
    EXPECT_EQ(xml.Text("project/videoskincolor"), "4278190080");

    TPWProject back;
    // Reading the signed text back restores the original unsigned values.
    LoadProjectBytes(back, ProjectBytes(p));
    EXPECT_EQ(back.title->color, 4278190080u);
    EXPECT_EQ(back.toc->pos_, 4294967295u);
    EXPECT_EQ(back.videoskincolor, 4278190080LL);
}

TEST(PWProjectTest, ReadsChildTextsByKind)
{
    TPWProject p;
    p.pagewidth = 5;
    p.slidedelay = 9;
    p.videoskincolor = 7;
    // Bool child texts are read in any letter case, and unknown children such as unknown and
    // nothing are skipped.
    LoadProjectBytes(p, "<project><canclose>false</canclose><hardpage>TRUE</hardpage><right2left>True</right2left>"
                        "<pagewidth>wide</pagewidth><slidedelay>soon</slidedelay><videoskincolor></videoskincolor>"
                        "<pageheight>-12</pageheight><unknown>1</unknown><title><size>30</size><nothing/></title>"
                        "<NAVBAR><Height>60</Height></NAVBAR></project>");
    EXPECT_FALSE(p.canclose);
    EXPECT_TRUE(p.hardpage);
    EXPECT_TRUE(p.right2left);
    // Numbers that do not read become 0.
    EXPECT_EQ(p.pagewidth, 0);
    EXPECT_EQ(p.slidedelay, 0.0);
    // An empty element counts as a number that does not read, so it becomes 0 as well.
    EXPECT_EQ(p.videoskincolor, 0);
    EXPECT_EQ(p.pageheight, -12);
    EXPECT_EQ(p.title->size, 30);
    // Names are matched ignoring letter case.
    EXPECT_EQ(p.navbar->height, 60);

    // A bool child text such as yes is not turned into a default the way numbers are; it raises
    // ModelError.
    EXPECT_THROW(LoadProjectBytes(p, "<project><bgsound>yes</bgsound></project>"), ModelError);
}

TEST(PWProjectTest, ReadsAttributesStrictly)
{
    TPWProject p;
    // Attributes on the root are read whatever the root is named, here theme, a comma decimal is
    // accepted, and a nested element's attributes set that object's fields.
    LoadProjectBytes(p, "<theme hardcover=\"TRUE\" slidedelay=\"1,5\" pagewidth=\"640\" title=\"ignored\">"
                        "<title color=\"-16777216\" size=\"14\"/></theme>");
    EXPECT_TRUE(p.hardcover);
    EXPECT_EQ(p.slidedelay, 1.5);
    EXPECT_EQ(p.pagewidth, 640);
    // The negative -16777216 maps back to the unsigned 4278190080.
    EXPECT_EQ(p.title->color, 4278190080u);
    EXPECT_EQ(p.title->size, 14);

    // Each raises: a non-number, 1 as a bool, a non-number double, and 4294967296, one past the
    // unsigned 32-bit range.
    for (const char* bad : {"<project pagewidth=\"wide\"/>", "<project canclose=\"1\"/>", "<project slidedelay=\"x\"/>",
                            "<project><logo pos_=\"4294967296\"/></project>"})
        EXPECT_THROW(LoadProjectBytes(p, bad), ModelError) << bad;
}

TEST(PWProjectTest, DoublesUseADotInEveryLocaleAndReadEitherSeparator)
{
    // comma lives until the test ends, so every save and load below runs under it.
    test::CommaLocale comma;

    TPWProject p;
    p.slidedelay = 2.5;
    p.background->alpha = 0.2;
    const TParsed xml(p);
    // Writing ignores the comma separator and uses a dot.
    EXPECT_EQ(xml.Text("project/slidedelay"), "2.5");
    EXPECT_EQ(xml.Text("project/background/alpha"), "0.2");

    TPWProject back;
    LoadProjectBytes(back, ProjectBytes(p));
    EXPECT_EQ(back.slidedelay, 2.5);
    // A file written where the separator was a comma.
    LoadProjectBytes(back, "<project><slidedelay>4,25</slidedelay><pagethickness> 0.5 </pagethickness></project>");
    // 4,25 reads as 4.25, and the spaces around 0.5 are trimmed.
    EXPECT_EQ(back.slidedelay, 4.25);
    EXPECT_EQ(back.pagethickness, 0.5);
}

TEST(PWProjectTest, AThemeAppliesOnlyWhatItHolds)
{
    TPWProject p;
    ChangeEverything(p);
    const TParsed before(p);

    // The theme names only four fields in two objects; loading must set those and touch nothing
    // else.
    LoadProjectBytes(p, "<?xml version=\"1.0\"?><project><title><value>Theme</value><bold>False</bold></title>"
                        "<background><usefile>True</usefile><color>255</color></background></project>");
    EXPECT_EQ(p.title->value, "Theme");
    EXPECT_FALSE(p.title->bold);
    EXPECT_TRUE(p.background->usefile);
    EXPECT_EQ(p.background->color, 255u);

    // Every other setting, inside the two objects too, is as it was.
    EXPECT_EQ(p.title->font, "Arial");
    EXPECT_EQ(p.background->alpha, 0.75);
    const TParsed after(p);
    // Settings outside title and background must print the same before and after; inside those
    // two, every field the theme did not name keeps its text.
    for (const pugi::xml_node& was : before.Root().children()) {
        const std::string name = was.name();
        const pugi::xml_node now = after.Root().child(name.c_str());
        if (name == "title" || name == "background") {
            for (const pugi::xml_node& field : was.children()) {
                const std::string f = field.name();
                if (f != "value" && f != "bold" && f != "usefile" && f != "color") {
                    EXPECT_STREQ(now.child(f.c_str()).text().get(), field.text().get()) << name << "/" << f;
                }
            }
            continue;
        }
        std::ostringstream a, b;
        was.print(a);
        now.print(b);
        EXPECT_EQ(a.str(), b.str()) << name;
    }
}

TEST(PWProjectTest, FileRoundTripGivesTheSameBytes)
{
    test::TempFolder folder;
    TPWProject p;
    ChangeEverything(p);
    const QString first = folder.file("project.xml");
    p.SaveToFile(first);
    // SaveToFile records the file it wrote as XMLFileName, and LoadFromFile below does the same.
    EXPECT_EQ(p.XMLFileName(), first);

    TPWProject back;
    back.LoadFromFile(first);
    EXPECT_EQ(back.XMLFileName(), first);
    EXPECT_EQ(back.templatename, p.templatename);
    EXPECT_EQ(back.title->value, "My <book> & co");
    // -1/3 is compared within 1e-14 rather than exactly.
    EXPECT_NEAR(back.spinecurvature, -1.0 / 3.0, 1e-14);
    EXPECT_EQ(back.navbar->size_, 3000000000u);
    EXPECT_EQ(back.password, "open sesame");
    EXPECT_EQ(back.navbtn->keyzoomout, 109);
    EXPECT_EQ(back.tag_keywords, "   ");

    const QString second = folder.file("again.xml");
    back.SaveToFile(second);
    // Loading and saving again writes the same bytes as the first save.
    EXPECT_EQ(test::ReadFileBytes(second), test::ReadFileBytes(first));
}

TEST(PWProjectTest, AssignCopiesDeeply)
{
    TPWProject source;
    ChangeEverything(source);
    TPWProject copy;
    copy.Assign(source);
    // Assign copies the settings, so both projects save the same bytes.
    EXPECT_EQ(ProjectBytes(copy), ProjectBytes(source));
    // Nested objects are new instances owned by the copy, not shared with the source.
    EXPECT_NE(copy.title.get(), source.title.get());
    EXPECT_EQ(copy.title->Owner, &copy);

    // Changing the copy leaves the source as it was.
    copy.title->value = "changed";
    copy.navbtn->usekey = false;
    EXPECT_EQ(source.title->value, "My <book> & co");
    EXPECT_TRUE(source.navbtn->usekey);

    // Clone returns a TMPersistent, cast back to the project to compare its bytes.
    const std::unique_ptr<TMPersistent> clone = source.Clone();
    EXPECT_EQ(ProjectBytes(static_cast<const TPWProject&>(*clone)), ProjectBytes(source));
}

TEST(PWProjectTest, BadFilesRaiseClearErrors)
{
    test::TempFolder folder;
    TPWProject p;
    // A missing, unclosed or empty file raises, and so does saving into a folder that does not
    // exist.
    EXPECT_THROW(p.LoadFromFile(folder.file("missing.xml")), ModelError);
    test::WriteFileBytes(folder.file("broken.xml"), "<project><title>");
    EXPECT_THROW(p.LoadFromFile(folder.file("broken.xml")), ModelError);
    test::WriteFileBytes(folder.file("empty.xml"), "");
    EXPECT_THROW(p.LoadFromFile(folder.file("empty.xml")), ModelError);
    EXPECT_THROW(p.SaveToFile(folder.file("no/such/folder/p.xml")), ModelError);
    // A failed load changes nothing it did not reach.
    EXPECT_EQ(p.navbar->height, 45);
}

TEST(PWProjectTest, APasswordNeverReachesTheLog)
{
    test::TempFolder folder;
    SetProgramFolder(folder.path());
    MorLogInitialization();
    TPWProject p;
    // The password attribute is applied before usepassword fails to read, yet the log written for
    // that failure must not contain it.
    EXPECT_THROW(LoadProjectBytes(p, "<project password=\"hunter22\" usepassword=\"maybe\"/>"), ModelError);
    EXPECT_EQ(p.password, "hunter22");
    MorLogFinalization();
    EXPECT_FALSE(test::ReadFileBytes(folder.file("Log/log1.txt")).contains("hunter22"));
}

TEST(PWProjectTest, ListsOfSettingsSaveByClassNameAndCopyDeeply)
{
    TPWBasicProjects list;
    // AddNew creates items of ItemClass, so it is set before adding.
    list.ItemClass = &TPWToc::StaticClass();
    static_cast<TPWToc*>(list.AddNew())->filename = "a.xml";
    pugi::xml_document doc;
    // Each item is saved as an element named by its class name, holding its settings as children.
    list.SaveToNode(doc.append_child("tocs"));
    EXPECT_STREQ(doc.first_element_by_path("tocs/TPWToc/filename").text().get(), "a.xml");

    TPWBasicProjects loaded;
    loaded.ItemClass = &TPWToc::StaticClass();
    // Loading makes one item of ItemClass for the child element.
    loaded.LoadFromNode(doc.child("tocs"));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(static_cast<TPWToc*>(loaded.GetItem(0))->filename, "a.xml");

    TPWBasicProjects copy;
    copy.Assign(loaded);
    ASSERT_EQ(copy.Count(), 1);
    // Assign makes new items, and they keep their class.
    EXPECT_NE(copy.GetItem(0), loaded.GetItem(0));
    EXPECT_EQ(copy.GetItem(0)->ClassName(), "TPWToc");
    // Reading past the last item raises ModelError.
    EXPECT_THROW(copy.GetItem(1), ModelError);

    // The settings lists move and delete like the book-model lists.
    copy.ItemClass = &TPWToc::StaticClass();
    // AddNew on the copy needs ItemClass set here too.
    static_cast<TPWToc*>(copy.AddNew())->filename = "b.xml";
    // Move(0, 1) takes a.xml from index 0 to 1, leaving b.xml first; Exchange then swaps them
    // back.
    copy.Move(0, 1);
    EXPECT_EQ(static_cast<TPWToc*>(copy.GetItem(0))->filename, "b.xml");
    copy.Exchange(0, 1);
    EXPECT_EQ(static_cast<TPWToc*>(copy.GetItem(0))->filename, "a.xml");
    // With two items, index 2 is out of range and raises.
    EXPECT_THROW(copy.Delete(2), ModelError);
    copy.Delete(0);
    ASSERT_EQ(copy.Count(), 1);
    // IndexOf finds the one remaining item at index 0.
    EXPECT_EQ(copy.IndexOf(copy.GetItem(0)), 0);
}

} // namespace
} // namespace pw
