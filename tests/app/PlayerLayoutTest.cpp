/*
 * Tests that filling a player layout works by copying a program folder, applying a theme to a
 * fresh project, putting a layout text into the work tree's toolbar.swf, then running
 * BuildPlayerLayoutFile or FillPlayerLayout and checking the resulting text or parsed XML. Every
 * helper depends on SetUp, because the folder paths and FProject only exist after it runs. The
 * cases cover the shipped layouts, section markers, escaping, button sizes from info files, file
 * names kept inside their folders, text encodings and anchor checks. A failing build is expected
 * to throw PlayerLayoutError and leave the file's bytes exactly as they were.
 */
#include "app/PlayerLayout.h"
#include "ProgramCopy.h"
#include "app/MainDefaults.h"
#include "app/WorkFolder.h"
#include "app/windows/Main.h"
#include "core/uPathGetter.h"
#include "model/PWProject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringDecoder>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Every section whose begin and end markers must still be present after filling; the first test
// checks each name against both shipped layouts.
const char* const SectionNames[] = {
    "topbar", "bottombar",  "searchbox",      "firstpage", "lastpage", "previouse", "next",      "play",   "stop",
    "music",  "mute",       "print",          "download",  "toc",      "thumbnail", "bookmarks", "search", "share",
    "zoomin", "fullscreen", "exitfullscreen", "zoomout",   "title",    "pagenum",   "language"};

// The work tree of a copied program folder, and a project made from its
// "classic01" theme (button set "plain", bar set "dark").
class PlayerLayout : public ::testing::Test {
protected:
    // The folders are created before the project and the theme, and the theme is applied last so
    // its settings are the baseline for every test, such as the hidden search and download
    // buttons.
    void SetUp() override
    {
        CreateTempFolders();
        FProject = CreateDefaultProject();
        ApplyFullTheme(FProject, GetTemplateFolder(QStringLiteral("theme"), true) + QStringLiteral("classic01.xml"));
    }

    // The single layout file that each build reads and then rewrites in place.
    QString LayoutFile() const { return GetToolbarFolder(true) + QStringLiteral("toolbar.swf"); }

    // Copies a shipped layout set's file over the work tree's.
    void InstallLayout(const QString& set) const
    {
        // QFile::copy refuses to overwrite an existing file, so the old layout is removed first.
        QFile::remove(LayoutFile());
        // A failed ASSERT here returns only from this helper, so the calling test keeps running.
        ASSERT_TRUE(QFile::copy(GetLayoutFolder(set, true) + QStringLiteral("toolbar.swf"), LayoutFile()));
    }

    void WriteLayout(const QByteArray& bytes) const { test::WriteFileBytes(LayoutFile(), bytes); }
    // Raw bytes, so tests can compare encodings and unchanged files exactly.
    QByteArray ReadLayout() const { return test::ReadFileBytes(LayoutFile()); }

    // Fills a layout text the way the file is filled.
    QString Fill(const QString& text, int buttonHeight = 30) const
    {
        // Fills text in memory without touching any file; the default height of 30 matches the
        // height the file builds use.
        return FillPlayerLayout(text, *FProject, buttonHeight);
    }

    // A button set of its own in the program folder.
    void MakeButtonSet(const QString& set, const QString& info) const
    {
        // Writes info.ini and selects the set on the project, so the next fill reads this info;
        // the size test calls this repeatedly with the same set name.
        const QString folder = GetNavButtonSetsFolder(true) + set + QLatin1Char('/');
        QDir().mkpath(folder);
        test::WriteFileBytes(folder + QStringLiteral("info.ini"), info.toUtf8());
        FProject->navbtn->name = set;
    }

    // The copied program folder; FProgram.file gives paths inside it. FProject is declared after
    // it, so the project is destroyed first.
    test::ProgramCopy FProgram;
    std::unique_ptr<TPWProject> FProject;
};

// Returns the first XPath match, or an empty node if there is none, whose attributes read as "",
// so a missing node fails the string checks instead of crashing.
pugi::xml_node Child(const pugi::xml_document& doc, const char* path)
{
    return doc.select_node(path).node();
}

TEST_F(PlayerLayout, ShippedLayoutsAreFilledEverywhereAndTheirPicturesCopied)
{
    // A 400x200 picture fitted into 100x100 keeps its 2:1 ratio, so the copy checked below is
    // 100x50.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The space and the upper-case extension test that the copy is renamed logo while keeping
    // ".PNG".
    const QString logoSource = FProgram.file(QStringLiteral("Brand Logo.PNG"));
    ASSERT_TRUE(picture.save(logoSource, "PNG"));
    FProject->logo->usefile = true;
    FProject->logo->filename = logoSource;
    FProject->logo->width = 100;
    FProject->logo->height = 100;
    FProject->logo->url = QStringLiteral("http://example.org/");
    FProject->logo->position = QStringLiteral("logo_right_top");

    // Both shipped layouts are filled from the same project; SCOPED_TRACE labels each failure with
    // its set.
    for (const char* set : {"layout1", "layout2"}) {
        SCOPED_TRACE(set);
        InstallLayout(QLatin1String(set));
        BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
        const QByteArray bytes = ReadLayout();
        const QString text = QString::fromUtf8(bytes);

        // Any leftover "###" would be a placeholder that was not filled.
        EXPECT_FALSE(text.contains(QStringLiteral("###"))) << text.toStdString();
        for (const char* name : SectionNames) {
            EXPECT_TRUE(text.contains(SectionBeginTag(QLatin1String(name)))) << name;
            EXPECT_TRUE(text.contains(SectionEndTag(QLatin1String(name)))) << name;
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));

        // Each of the 19 buttons must point into res/navbtn/, have its picture copied under the
        // files folder, use the passed width 30, and be hidden only when it is search or download.
        int buttons = 0;
        for (const pugi::xpath_node& node : doc.select_nodes("//button")) {
            ++buttons;
            const pugi::xml_node button = node.node();
            const QString image = QString::fromUtf8(button.attribute("image").value());
            EXPECT_TRUE(image.startsWith(QStringLiteral("res/navbtn/"))) << image.toStdString();
            EXPECT_TRUE(QFileInfo::exists(GetFilesFolder(true) + image)) << image.toStdString();
            EXPECT_STREQ(button.attribute("width").value(), "30");
            // The theme hides the search and download buttons.
            const QByteArray name = button.attribute("name").value();
            EXPECT_STREQ(button.attribute("visible").value(), name == "search" || name == "download" ? "false" : "true")
                << name.constData();
        }
        EXPECT_EQ(buttons, 19);

        // The top and bottom bars may appear in either order, so each box accepts either picture.
        for (const char* bar : {"//skin/box[1]", "//skin/box[2]"}) {
            const pugi::xml_node box = Child(doc, bar);
            const QString background = QString::fromUtf8(box.attribute("background").value());
            EXPECT_TRUE(background == QStringLiteral("image(res/navbar/top.jpg)") ||
                        background == QStringLiteral("image(res/navbar/bottom.jpg)"))
                << background.toStdString();
            // mid(6) drops "image(" and chopped(1) drops ")", leaving e.g. res/navbar/top.jpg to
            // look up under the files folder.
            EXPECT_TRUE(QFileInfo::exists(GetFilesFolder(true) + background.mid(6).chopped(1)));
            EXPECT_STREQ(box.attribute("scale9grid").value(), "15,1,85,34");
        }
        EXPECT_STREQ(Child(doc, "//toolbar/group[@name='left']").attribute("x").value(), "5");
        EXPECT_STREQ(Child(doc, "//toolbar/group[@name='right']").attribute("rbx").value(), "5");
        EXPECT_STREQ(Child(doc, "//searchbox").attribute("height").value(), "30");
        EXPECT_STREQ(Child(doc, "//title").attribute("text").value(), "Pagewright");
        EXPECT_STREQ(Child(doc, "//pagenumber").attribute("color").value(), "16777215");
        EXPECT_STREQ(Child(doc, "//language").attribute("height").value(), "30");
        // The search box's input picture must also be copied into the work tree.
        EXPECT_TRUE(QFileInfo::exists(GetInputImageFile(true)));

        const pugi::xml_node logo = Child(doc, "//logo");
        EXPECT_STREQ(logo.attribute("image").value(), "res/other/logo.PNG");
        EXPECT_STREQ(logo.attribute("anchors").value(), "pw-w,0");
        EXPECT_STREQ(logo.attribute("url").value(), "http://example.org/");
        // The logo is written into the logo folder with the same file name as in the image
        // attribute.
        const QImage written(GetLogoFolder(true) + QStringLiteral("logo.PNG"));
        EXPECT_EQ(written.size(), QSize(100, 50));
    }
}

TEST_F(PlayerLayout, WindowFillsTheWorkTreesLayoutWithTheButtonSetsHeight)
{
    // Showing the form and processing events lets its first-show handling run; the assertion makes
    // sure it finished before the layout is built.
    TMainForm form;
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(form.FirstShowDone());
    // Switching to the rounded set changes the button height to 36, and the height is expected in
    // both the button sizes and the language element.
    form.Project()->navbtn->name = QStringLiteral("rounded");
    form.BuildPlayerLayout();
    EXPECT_EQ(form.NavButtonHeight(), 36);

    const QString text = QString::fromUtf8(ReadLayout());
    EXPECT_FALSE(text.contains(QStringLiteral("###")));
    EXPECT_TRUE(text.contains(QStringLiteral("image=\"res/navbtn/btn_play.png\" width=\"36\" height=\"36\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<language path=\"res/languages/\" height=\"36\" />")));
    // The rounded set brings its own input picture.
    EXPECT_EQ(test::ReadFileBytes(GetInputImageFile(true)),
              test::ReadFileBytes(GetNavButtonSetsFolder(true) + QStringLiteral("rounded/input.png")));

    // An error is reported, not thrown, and the layout stays as it was.
    InstallLayout(QStringLiteral("layout1"));
    const QByteArray before = ReadLayout();
    // A bottom anchor with a single term is invalid, so the build must fail inside the form
    // without throwing and without writing.
    form.Project()->navbar->anchors_bottom = QStringLiteral("0");
    EXPECT_NO_THROW(form.BuildPlayerLayout());
    EXPECT_EQ(ReadLayout(), before);
}

TEST_F(PlayerLayout, SwitchesAndBarsFillTheirSections)
{
    // Each switch empties or changes one section: no pagination gives an empty pagenum section, no
    // logo file removes the logo entirely, and no top bar empties topbar.
    FProject->pagination->usepagination = false;
    FProject->logo->usefile = false;
    FProject->navbtn->firstpage = false;
    FProject->navbtn->searchbox = false;
    FProject->navbar->usetop = false;
    // Without a bar file the bottom bar gets a color background instead of an image.
    FProject->navbar->usefile = false;
    // Worked example: anchors "0, ph-h, pw, 0" with left 10 and right 20 become "0+10, ph-h,
    // pw-20, 0"; left is added to the first term and right is subtracted from the third.
    FProject->navbar->anchors_bottom = QStringLiteral("0, ph-h, pw, 0");
    FProject->navbar->left = 10;
    FProject->navbar->right = 20;
    InstallLayout(QStringLiteral("layout1"));
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    const QString text = QString::fromUtf8(ReadLayout());

    EXPECT_TRUE(text.contains(SectionBeginTag(QStringLiteral("pagenum")) + SectionEndTag(QStringLiteral("pagenum"))));
    EXPECT_FALSE(text.contains(QStringLiteral("<!-- logo")));
    EXPECT_FALSE(text.contains(QStringLiteral("<logo")));
    // The emptied topbar section keeps both markers, separated by the layout's CRLF line break.
    EXPECT_TRUE(text.contains(QStringLiteral("<!-- topbar -->\r\n<!-- topbar end -->")));
    EXPECT_TRUE(text.contains(QStringLiteral("<box width=\"0\" height=\"35\" background=\"color(3355443)\" "
                                             "anchors=\"0+10, ph-h, pw-20, 0\" scale9grid=\"15,1,85,34\"/>")))
        << text.toStdString();
    // Turning off only firstpage is expected to hide lastpage as well.
    for (const char* button : {"firstpage", "lastpage"})
        EXPECT_TRUE(text.contains(QStringLiteral("name=\"%1\" command=\"%1\" image=\"res/navbtn/%1.png\" width=\"30\" "
                                                 "height=\"30\" visible=\"false\"")
                                      .arg(QLatin1String(button))))
            << button;
    // With the search box off, its input element is hidden but still points at the input picture.
    EXPECT_TRUE(text.contains(QStringLiteral("height=\"30\" input=\"res/other/input.png\" visible=\"false\"")));
}

TEST_F(PlayerLayout, SectionsAreReplacedOnlyBetweenTheirMarkers)
{
    // A language element whose height placeholder is filled only when it sits between the language
    // markers.
    const QString language = QStringLiteral("<language height=\"###btnheight###\" />");
    struct Case {
        const char* name;
        QString layout;
        QString expected;
    };
    // No end marker, an end before the begin, or an empty section leave the text unchanged.
    // Matching text outside the markers is kept, only the first section is filled, and unknown
    // placeholders stay while known ones are filled.
    const Case cases[] = {
        {"no end marker", QStringLiteral("<x><!-- language -->") + language + QStringLiteral("</x>"),
         QStringLiteral("<x><!-- language -->") + language + QStringLiteral("</x>")},
        {"end before begin",
         QStringLiteral("<x><!-- language end -->") + language + QStringLiteral("<!-- language --></x>"),
         QStringLiteral("<x><!-- language end -->") + language + QStringLiteral("<!-- language --></x>")},
        {"empty section", QStringLiteral("<x><!-- language --><!-- language end --></x>"),
         QStringLiteral("<x><!-- language --><!-- language end --></x>")},
        {"same text outside",
         QStringLiteral("<x>") + language + QStringLiteral("<!-- language -->") + language +
             QStringLiteral("<!-- language end --></x>"),
         QStringLiteral("<x>") + language +
             QStringLiteral("<!-- language --><language height=\"30\" /><!-- language end --></x>")},
        {"second section ignored",
         QStringLiteral("<x><!-- language -->") + language + QStringLiteral("<!-- language end --><!-- language -->") +
             language + QStringLiteral("<!-- language end --></x>"),
         QStringLiteral("<x><!-- language --><language height=\"30\" /><!-- language end --><!-- language -->") +
             language + QStringLiteral("<!-- language end --></x>")},
        {"unknown placeholder kept",
         QStringLiteral("<x><!-- language --><a b=\"###nothing###\" c=\"###btnheight###\"/><!-- language end --></x>"),
         QStringLiteral("<x><!-- language --><a b=\"###nothing###\" c=\"30\"/><!-- language end --></x>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.layout), c.expected) << c.name;

    // A bar without its end marker stays; the sections after it are filled.
    const QString broken = QStringLiteral("<x><!-- topbar --><box a=\"###btnheight###\"/>"
                                          "<!-- title --><t h=\"###btnheight###\"/><!-- title end --></x>");
    EXPECT_EQ(Fill(broken), QStringLiteral("<x><!-- topbar --><box a=\"###btnheight###\"/>"
                                           "<!-- title --><t h=\"30\"/><!-- title end --></x>"));
}

TEST_F(PlayerLayout, ValuesAreEscapedAndCannotFormPlaceholders)
{
    // The value holds XML special characters plus a "###url###" placeholder that must stay literal
    // after escaping, and the font tries to close its attribute and add one of its own.
    FProject->title->value = QStringLiteral("Tom & \"Jerry\" <b> 'x' ###url###");
    FProject->title->url = QStringLiteral("http://example.org/?a=1&b=2#top");
    FProject->title->font = QStringLiteral("Sans\" onload=\"x");
    InstallLayout(QStringLiteral("layout1"));
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    const QByteArray bytes = ReadLayout();
    pugi::xml_document doc;
    // Parsing proves the escaping: each attribute reads back exactly as set, and no onload
    // attribute is created.
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    const pugi::xml_node title = Child(doc, "//title");
    EXPECT_EQ(QString::fromUtf8(title.attribute("text").value()), FProject->title->value);
    EXPECT_EQ(QString::fromUtf8(title.attribute("url").value()), FProject->title->url);
    EXPECT_EQ(QString::fromUtf8(title.attribute("font").value()), FProject->title->font);
    EXPECT_TRUE(title.attribute("onload").empty());
}

TEST_F(PlayerLayout, ButtonSizesComeFromTheSetsInfo)
{
    // The width and height placeholders in the firstpage section come from the set's info file.
    const QString layout = QStringLiteral("<x><!-- firstpage --><b w=\"###btnwidth###\" h=\"###btnheight###\"/>"
                                          "<!-- firstpage end --></x>");
    struct Case {
        const char* size;
        const char* expected;
    };
    // Only the form "WxH" with nonzero numbers sets the size, e.g. "40x32" gives 40 and 32; a
    // single number, zeros, an empty value or three parts fall back to the set's width=28 and
    // height=26.
    const Case cases[] = {
        {"40x32", "<b w=\"40\" h=\"32\"/>"}, {"40", "<b w=\"28\" h=\"26\"/>"},      {"0x0", "<b w=\"28\" h=\"26\"/>"},
        {"", "<b w=\"28\" h=\"26\"/>"},      {"40x32x1", "<b w=\"28\" h=\"26\"/>"},
    };
    for (const Case& c : cases) {
        MakeButtonSet(QStringLiteral("sized"),
                      QStringLiteral("[info]\nwidth=28\nheight=26\nfirstpage=a.png\nfirstpagesize=%1\n")
                          .arg(QLatin1String(c.size)));
        EXPECT_TRUE(Fill(layout).contains(QLatin1String(c.expected))) << c.size;
    }

    // A size that is no number stops the build before anything is written.
    MakeButtonSet(QStringLiteral("sized"), QStringLiteral("[info]\nfirstpage=a.png\nfirstpagesize=4ax3\n"));
    WriteLayout(layout.toUtf8());
    EXPECT_THROW(BuildPlayerLayoutFile(LayoutFile(), *FProject, 30), PlayerLayoutError);
    EXPECT_EQ(ReadLayout(), layout.toUtf8());
}

TEST_F(PlayerLayout, NamesFromSetsAndInfoFilesStayInTheirFolders)
{
    // Picture names with "..", slashes or backslashes are reduced to plain file names, so
    // "..\..\..\..\escape.png" becomes escape.png and "..", which has no plain name left, leaves
    // the image as "res/navbtn/".
    MakeButtonSet(QStringLiteral("odd"), QStringLiteral("[info]\nfirstpage=..\\..\\..\\..\\escape.png\n"
                                                        "lastpage=../../escape.png\nplay=..\n"));
    test::WriteFileBytes(GetNavButtonSetsFolder(true) + QStringLiteral("odd/escape.png"), "picture");
    // The set name, bar name and bar file also try to climb out of their folders; only their plain
    // names are expected to be used.
    FProject->navbtn->name = QStringLiteral("../../res/navbtn/odd");
    FProject->navbar->name = QStringLiteral("..\\dark");
    FProject->navbar->topfile = QStringLiteral("../../../top.jpg");
    InstallLayout(QStringLiteral("layout1"));
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    const QString text = QString::fromUtf8(ReadLayout());

    EXPECT_TRUE(
        text.contains(QStringLiteral("name=\"firstpage\" command=\"firstpage\" image=\"res/navbtn/escape.png\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("name=\"play\" command=\"play\" image=\"res/navbtn/\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("background=\"image(res/navbar/top.jpg)\"")));
    // The picture is copied only into the work tree's button folder; none of the outside paths may
    // exist afterwards.
    EXPECT_EQ(test::ReadFileBytes(GetNavButtonFolder(true) + QStringLiteral("escape.png")), QByteArray("picture"));
    for (const QString& outside :
         {GetWorkFolder(true) + QStringLiteral("escape.png"), GetFilesFolder(true) + QStringLiteral("escape.png"),
          FProgram.file("escape.png"), GetFilesFolder(true) + QStringLiteral("top.jpg")})
        EXPECT_FALSE(QFileInfo::exists(outside)) << outside.toStdString();

    // The plain name is the part after the last "/", "\" or ":", and ".", ".." or a trailing slash
    // give an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"a/b", "b"}, {"a\\b", "b"}, {"C:b", "b"}, {"C:\\x\\b", "b"}, {"..", ""}, {".", ""}, {"dir/", ""}, {"b", "b"},
    };
    for (const auto& [name, plain] : names)
        EXPECT_EQ(PlainFileName(QLatin1String(name)), QLatin1String(plain)) << name;
}

TEST_F(PlayerLayout, FileIsWrittenInItsDeclaredEncoding)
{
    // The title mixes a Latin-1 letter, a character outside Latin-1 and one outside the Basic
    // Multilingual Plane, to test each encoding's limits.
    FProject->title->value = QStringLiteral("Café € \U0001F600");
    const QString body =
        QStringLiteral("<layout><!-- title --><title text=\"###value###\"/><!-- title end --></layout>");
    const auto declared = [&](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding)) + body;
    };

    // A byte-order mark goes; the text is UTF-8 again.
    WriteLayout(QByteArray("\xEF\xBB\xBF") + body.toUtf8());
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    EXPECT_EQ(ReadLayout(), QStringLiteral("<layout><!-- title --><title text=\"Café € \U0001F600\"/>"
                                           "<!-- title end --></layout>")
                                .toUtf8());

    // Latin-1 keeps what it can hold; the rest becomes references.
    WriteLayout(declared("ISO-8859-1").toLatin1());
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    EXPECT_TRUE(ReadLayout().contains(QByteArray("text=\"Caf\xE9 &#8364; &#128512;\""))) << ReadLayout().toStdString();

    // UTF-16 is read by its mark and written with it.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    WriteLayout(utf16.encode(declared("UTF-16")));
    BuildPlayerLayoutFile(LayoutFile(), *FProject, 30);
    const QByteArray wide = ReadLayout();
    EXPECT_TRUE(wide.startsWith("\xFF\xFE") || wide.startsWith("\xFE\xFF"));
    QStringDecoder fromUtf16(QStringConverter::Utf16);
    EXPECT_TRUE(QString(fromUtf16.decode(wide)).contains(QStringLiteral("text=\"Café € \U0001F600\"")));

    // What cannot be read is left alone.
    for (const QByteArray& bad : {declared("x-no-such-encoding").toUtf8(), QByteArray("no markup at all")}) {
        WriteLayout(bad);
        EXPECT_THROW(BuildPlayerLayoutFile(LayoutFile(), *FProject, 30), PlayerLayoutError);
        EXPECT_EQ(ReadLayout(), bad);
    }
}

TEST_F(PlayerLayout, BarAnchorsNeedThreeTerms)
{
    // "0,0" has only two of the three required terms, so the build fails and the installed layout
    // stays unchanged.
    FProject->navbar->anchors_top = QStringLiteral("0,0");
    InstallLayout(QStringLiteral("layout1"));
    const QByteArray before = ReadLayout();
    EXPECT_THROW(BuildPlayerLayoutFile(LayoutFile(), *FProject, 30), PlayerLayoutError);
    EXPECT_EQ(ReadLayout(), before);

    // A bar that is off needs no anchors.
    FProject->navbar->usetop = false;
    EXPECT_NO_THROW(BuildPlayerLayoutFile(LayoutFile(), *FProject, 30));
}

} // namespace
} // namespace pw
