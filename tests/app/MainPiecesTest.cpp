/*
 * Tests the main window's pieces that need no window: galleries read from res folders, the work
 * folder under Temp, the change-hint and URL settings, the update-address rule, main-window
 * sizing, and the default book, project and theme code. ProgramFolderTest gives each test a fresh
 * temporary folder as the program folder and starts logging there. Gallery and work-folder
 * functions then resolve their paths under it, and skipped items can be read back from
 * Log/log1.txt. Picture writes small images into that tree to build galleries. Tests declared with
 * TEST need no program folder and check pure functions or their own temporary folders.
 */
#include "app/AppSettings.h"
#include "app/Galleries.h"
#include "app/MainDefaults.h"
#include "app/WorkFolder.h"
#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace pw {
namespace {

// An empty program folder of the test's own.
class ProgramFolderTest : public ::testing::Test {
protected:
    // Logging starts only after the program folder points at the test's folder, so the log that
    // Log() reads is written there.
    void SetUp() override
    {
        SetProgramFolder(FFolder.path());
        MorLogInitialization();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: logging ends while its folder is still the program
        // folder.
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    // Writes an 8 x 8 gray picture at a path relative to the test folder, creating any missing
    // parent folders. QImage picks the format from the suffix, so .jpg and .bmp both work.
    void Picture(const QString& name) const
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QFileInfo(FFolder.file(name)).absoluteDir().mkpath(QStringLiteral("."));
        ASSERT_TRUE(image.save(FFolder.file(name)));
    }
    QString Log() const { return QString::fromUtf8(test::ReadFileBytes(FFolder.file(QStringLiteral("Log/log1.txt")))); }

    test::TempFolder FFolder;
};

// Reduces gallery items to their captions in listed order, so a whole gallery compares against one
// string list.
QStringList CaptionsOf(const TGalleryItems& items)
{
    QStringList captions;
    for (const TGalleryItem& item : items)
        captions << item.Caption;
    return captions;
}

using Galleries = ProgramFolderTest;

// Categories are the theme subfolders. "all" comes first, the rest sort without regard to case
// (alpha before Zebra), and custom goes last. The "all" gallery runs through the categories in
// that order and sorts each one's pictures the same way, so a1 comes before A2.
TEST_F(Galleries, ThemeCategoriesPutCustomLastAndAllJoinsTheRest)
{
    Picture(QStringLiteral("res/templates/custom/mine.jpg"));
    Picture(QStringLiteral("res/templates/Zebra/z1.jpg"));
    Picture(QStringLiteral("res/templates/alpha/A2.jpg"));
    Picture(QStringLiteral("res/templates/alpha/a1.jpg"));
    // A dot folder with no pictures, which must not become a category.
    QDir().mkpath(FFolder.file(QStringLiteral("res/templates/.svn")));
    EXPECT_EQ(ListThemeCategories(), QStringList({"all", "alpha", "Zebra", "custom"}));
    EXPECT_EQ(CaptionsOf(ListThemes(QStringLiteral("all"))), QStringList({"a1", "A2", "z1", "mine"}));
    EXPECT_EQ(CaptionsOf(ListThemes(QStringLiteral("alpha"))), QStringList({"a1", "A2"}));
}

// Navigation button sets and bars are dropped when their thumbnail is missing or does not read as
// a picture, and each dropped path is logged. Layouts are listed whatever their thumbnail holds
// and are never logged. Layouts sort by name, so three comes between one and two.
TEST_F(Galleries, FolderItemsWithoutAReadableThumbnailAreSkippedWithALogLine)
{
    Picture(QStringLiteral("res/navbtn/set1/thumb.jpg"));
    QDir().mkpath(FFolder.file(QStringLiteral("res/navbtn/set2")));
    // A layout is its folder's movie: without a picture it is still listed.
    Picture(QStringLiteral("res/layout/one/thumb.jpg"));
    // Bytes that are not an image; the layout is still listed.
    test::WriteFileBytes(FFolder.file(QStringLiteral("res/layout/two/thumb.jpg")), "GIF89a but not really");
    QDir().mkpath(FFolder.file(QStringLiteral("res/layout/three")));
    Picture(QStringLiteral("res/navbar/dark/thumb.bmp"));
    // An empty file, so light is skipped just like a folder with no thumbnail.
    test::WriteFileBytes(FFolder.file(QStringLiteral("res/navbar/light/thumb.bmp")), QByteArray());

    EXPECT_EQ(CaptionsOf(ListNavButtonSets()), QStringList({"set1"}));
    const TGalleryItems layouts = ListLayouts();
    EXPECT_EQ(CaptionsOf(layouts), QStringList({"one", "three", "two"}));
    ASSERT_EQ(layouts.size(), 3);
    // The picture path is built from the folder name even though three has no thumb.jpg on disk.
    EXPECT_EQ(layouts[1].Picture, FFolder.file(QStringLiteral("res/layout/three/thumb.jpg")));
    const TGalleryItems bars = ListNavBars();
    ASSERT_EQ(CaptionsOf(bars), QStringList({"dark"}));
    EXPECT_EQ(bars[0].Picture, FFolder.file(QStringLiteral("res/navbar/dark/thumb.bmp")));
    const QString log = Log();
    for (const char* skipped : {"res/navbtn/set2/thumb.jpg", "res/navbar/light/thumb.bmp"})
        EXPECT_TRUE(log.contains(QLatin1String(skipped))) << skipped;
    EXPECT_FALSE(log.contains(QLatin1String("res/layout/")));
}

// Preloaders list the picture beside each movie, captioned without its suffix, and the .swf adds
// no item of its own. Effects keep the suffix in their caption. Element categories are the
// subfolders of res/elements.
TEST_F(Galleries, PictureGalleriesCaptionTheirFiles)
{
    Picture(QStringLiteral("res/preloader/tunnel.jpg"));
    test::WriteFileBytes(FFolder.file(QStringLiteral("res/preloader/tunnel.swf")), "FWS");
    Picture(QStringLiteral("res/effect/sparkle.jpg"));
    Picture(QStringLiteral("res/elements/funny/smile.jpg"));
    Picture(QStringLiteral("res/elements/shapes/frame.jpg"));
    EXPECT_EQ(CaptionsOf(ListPreloaders()), QStringList({"tunnel"}));
    EXPECT_EQ(CaptionsOf(ListEffects()), QStringList({"sparkle.jpg"}));
    EXPECT_EQ(ListElemCategories(), QStringList({"funny", "shapes"}));
    EXPECT_EQ(CaptionsOf(ListElements(QStringLiteral("shapes"))), QStringList({"frame"}));
    // Only the last suffix is replaced: my.dots.jpg gives my.dots.swf.
    EXPECT_EQ(PreloaderMovieName(FFolder.file(QStringLiteral("res/preloader/my.dots.jpg"))),
              QStringLiteral("my.dots.swf"));
    // Missing folders give empty galleries.
    EXPECT_TRUE(ListNavBars().isEmpty());
    EXPECT_TRUE(ListThemes(QStringLiteral("none")).isEmpty());
}

// A theme matches only when its whole caption equals Classic01 without regard to case. classic011
// is no match, and no match or an empty list gives -1.
TEST(DefaultTheme, IsFoundByCaptionIgnoringCase)
{
    EXPECT_EQ(FindDefaultTheme({{"a.jpg", "quiet"}, {"b.jpg", "Classic01"}}), 1);
    EXPECT_EQ(FindDefaultTheme({{"a.jpg", "quiet"}, {"b.jpg", "classic011"}}), -1);
    EXPECT_EQ(FindDefaultTheme({}), -1);
}

using WorkFolder = ProgramFolderTest;

// CreateTempFolders builds Temp with a marker file and the sounds folder. DeleteWorkFolder removes
// only a folder holding that marker, and it reports success when there is nothing to remove. A
// Temp folder without the marker is refused and kept, and a later CreateTempFolders does not mark
// it.
TEST_F(WorkFolder, OnlyAMarkedWorkFolderIsDeleted)
{
    CreateTempFolders();
    // Ends with a slash so file names can be appended directly.
    const QString work = FFolder.file(QStringLiteral("Temp/"));
    EXPECT_TRUE(QFileInfo(work + WorkFolderMarkerName()).isFile());
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("files/res/sounds")).isDir());
    EXPECT_TRUE(DeleteWorkFolder());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(DeleteWorkFolder()) << "nothing left to delete";

    // Writing this file recreates Temp with no marker in it.
    test::WriteFileBytes(work + QStringLiteral("author.txt"), "mine");
    EXPECT_FALSE(DeleteWorkFolder());
    CreateTempFolders();
    EXPECT_FALSE(QFileInfo::exists(work + WorkFolderMarkerName())) << "a foreign folder is never marked";
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("author.txt")).isFile());
}

// Temp is a symbolic link to a marked folder elsewhere. Deletion takes the link away and leaves
// the folder it pointed to, with its files, in place.
TEST_F(WorkFolder, ALinkInItsPlaceIsRemovedAsALink)
{
    test::TempFolder elsewhere;
    test::WriteFileBytes(elsewhere.file(WorkFolderMarkerName()), "");
    test::WriteFileBytes(elsewhere.file(QStringLiteral("precious.txt")), "keep");
    ASSERT_TRUE(QFile::link(elsewhere.path().chopped(1), FFolder.file(QStringLiteral("Temp"))));
    EXPECT_TRUE(DeleteWorkFolder());
    EXPECT_FALSE(QFileInfo(FFolder.file(QStringLiteral("Temp"))).isSymLink());
    EXPECT_TRUE(QFileInfo(elsewhere.file(QStringLiteral("precious.txt"))).isFile());
}

// CopyResourceFolders overwrites a file already in Temp with the one from res and creates nothing
// for a source that is absent. CopyVideoSkin has no source here at all. InstallDefaultLayout
// returns the layout's toolbar as a backslash path relative to the program folder and copies it
// into Temp/files/res/other.
TEST_F(WorkFolder, CopiesSkipMissingSources)
{
    test::WriteFileBytes(FFolder.file(QStringLiteral("res/files/framework.swf")), "FWS-new");
    test::WriteFileBytes(FFolder.file(QStringLiteral("res/layout/layout1/toolbar.swf")), "FWS-bar");
    CreateTempFolders();
    test::WriteFileBytes(FFolder.file(QStringLiteral("Temp/files/framework.swf")), "FWS-old");
    CopyResourceFolders();
    CopyVideoSkin();
    EXPECT_EQ(test::ReadFileBytes(FFolder.file(QStringLiteral("Temp/files/framework.swf"))), "FWS-new");
    EXPECT_FALSE(QFileInfo::exists(FFolder.file(QStringLiteral("Temp/files/book.swf"))));
    EXPECT_EQ(InstallDefaultLayout(), QStringLiteral("res\\layout\\layout1\\toolbar.swf"));
    EXPECT_EQ(test::ReadFileBytes(FFolder.file(QStringLiteral("Temp/files/res/other/toolbar.swf"))), "FWS-bar");
}

using Settings = ProgramFolderTest;

// The first load writes the setting file with ShowChangeHint=True and reads true. A saved false
// reads back false, and a file holding only the section header reads true again.
TEST_F(Settings, ChangeHintIsCreatedTrueAndReadBack)
{
    EXPECT_TRUE(LoadChangeHintSetting());
    EXPECT_TRUE(test::ReadFileBytes(ChangeHintFileName()).contains("ShowChangeHint=True"));
    SaveChangeHintSetting(false);
    EXPECT_FALSE(LoadChangeHintSetting());
    test::WriteFileBytes(ChangeHintFileName(), "[config]\r\n");
    EXPECT_TRUE(LoadChangeHintSetting()) << "a missing key reads as true";
}

// Without URL.cfg every key gives the product page and there is no update address. Once the file
// exists its keys are used, and a key it lacks still gives the product page.
TEST_F(Settings, AddressesComeFromURLcfgOrTheProductPage)
{
    EXPECT_EQ(ReadURLSetting(QStringLiteral("HelpPage")), DefaultProductPage());
    EXPECT_EQ(UpdateInfoAddress(), QString()) << "no built-in update server";
    test::WriteFileBytes(FFolder.file(QStringLiteral("URL.cfg")),
                         "[URL]\r\nHelpPage=https://help.example.org/\r\nUpdateInfo=http://127.0.0.1:1/u.ini\r\n");
    EXPECT_EQ(ReadURLSetting(QStringLiteral("HelpPage")), QStringLiteral("https://help.example.org/"));
    EXPECT_EQ(ReadURLSetting(QStringLiteral("Other")), DefaultProductPage());
    EXPECT_EQ(UpdateInfoAddress(), QStringLiteral("http://127.0.0.1:1/u.ini"));
}

// https is allowed to any named host; http only to this machine, by loopback number, localhost or
// the IPv6 loopback. A host name that merely begins with the loopback numbers is refused, as are
// other schemes, an https address without a host, and an empty string.
TEST(UpdateAddress, HttpsEverywhereAndHttpOnlyFromThisMachine)
{
    const struct {
        const char* Url;
        bool Allowed;
    } cases[] = {
        {"https://updates.example.com/update.ini", true},
        {"http://updates.example.com/update.ini", false},
        {"http://127.0.0.1:8080/update.ini", true},
        {"http://localhost/update.ini", true},
        {"http://[::1]:80/x", true},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedUpdateAddress(QString::fromLatin1(c.Url)), c.Allowed) << c.Url;
}

// The result is 90% of the screen, rounded to the nearest pixel: a 1024 x 768 screen gives 921.6 x
// 691.2, so 922 x 691. A 1028 x 719 screen keeps the designed size even though it is narrower than
// 1100, while a screen only 718 high is scaled.
TEST(WindowSize, NinetyPercentOnSmallScreensOnly)
{
    const QSize designed(1100, 719);
    EXPECT_EQ(MainWindowSize(designed, QSize(1024, 768)), QSize(922, 691));
    EXPECT_EQ(MainWindowSize(designed, QSize(1028, 719)), designed);
    EXPECT_EQ(MainWindowSize(designed, QSize(1920, 718)), QSize(1728, 646));
    EXPECT_EQ(MainWindowSize(designed, QSize(805, 605)), QSize(724, 544)); // 724.5 and 544.5 go to even
}

// InitBookDefaults gives the book exactly one chapter and returns it; the default plugin list
// names keyboardnavigation twice.
TEST(MainDefaults, NewBookAndProject)
{
    TMBook book;
    TMChapter* chapter = InitBookDefaults(book);
    ASSERT_EQ(book.Chapters->Count(), 1);
    EXPECT_EQ(book.Chapters->GetItem(0), chapter);
    EXPECT_EQ(book.searchindex, QStringLiteral("res/other/search.txt"));
    EXPECT_EQ(book.plugins.count(QStringLiteral("keyboardnavigation")), 2);
    const auto project = CreateDefaultProject();
    EXPECT_EQ(project->preloader->filename, QStringLiteral("tunnel.swf"));
    EXPECT_EQ(project->toc->filename, QStringLiteral("res\\other\\toc.xml"));
}

// ApplyFullTheme takes everything from the theme file except the page size, the navigation keys
// and the contents file; those the project keeps or the defaults give. A theme file that cannot be
// read throws.
TEST(MainDefaults, FullThemeKeepsPageSizeKeysAndOutline)
{
    test::TempFolder folder;
    auto theme = CreateDefaultProject();
    theme->templatename = QStringLiteral("bold");
    theme->pagewidth = 10;
    theme->navbtn->keyzoomin = 1;
    theme->navbtn->name = QStringLiteral("rounded");
    theme->toc->filename = QStringLiteral("elsewhere.xml");
    // The theme carries values of its own for each field the project must keep, so any of them
    // coming through would show.
    theme->SaveToFile(folder.file(QStringLiteral("bold.xml")));

    auto project = CreateDefaultProject();
    project->pagewidth = 600;
    project->pageheight = 800;
    project->navbtn->keyzoomin = 107;
    project->usepassword = true;
    ApplyFullTheme(project, folder.file(QStringLiteral("bold.xml")));
    EXPECT_EQ(project->templatename, QStringLiteral("bold"));
    EXPECT_EQ(project->navbtn->name, QStringLiteral("rounded"));
    EXPECT_EQ(project->pagewidth, 600);
    EXPECT_EQ(project->pageheight, 800);
    EXPECT_EQ(project->navbtn->keyzoomin, 107);
    EXPECT_EQ(project->toc->filename, QStringLiteral("res\\other\\toc.xml"));
    EXPECT_FALSE(project->usepassword) << "everything else comes from the theme or the defaults";

    EXPECT_ANY_THROW(ApplyFullTheme(project, folder.file(QStringLiteral("missing.xml"))));
    // The failed apply changed nothing: the template name from the earlier apply remains.
    EXPECT_EQ(project->templatename, QStringLiteral("bold"));
}

// Four theme names, matched without regard to case, each switch one feature and keep the project's
// template name; any other name is applied as a template.
TEST(MainDefaults, FeatureThemesChangeOneThing)
{
    test::TempFolder folder;
    const struct {
        const char* Name;
        bool Feature;
    } themes[] = {{"HardPage", true}, {"rightToleft", true}, {"openbook", true}, {"landscape", true}, {"plain", false}};
    for (const auto& t : themes) {
        TPWProject theme;
        theme.templatename = QLatin1String(t.Name);
        // The saved file has the feature flags off and canclose on, so a flag that changes can
        // only come from the theme's name.
        theme.hardcover = theme.hardpage = theme.right2left = false;
        theme.canclose = true;
        theme.SaveToFile(folder.file(QStringLiteral("t.xml")));

        TMBook book;
        TMChapter* chapter = InitBookDefaults(book);
        // Four pages, so the landscape theme can be seen to turn only the inner two into simple
        // pages, never the first or the last.
        for (int i = 0; i < 4; ++i)
            chapter->Pages->Add();
        auto project = CreateDefaultProject();
        project->templatename = QStringLiteral("mine");
        ApplyTheme(project, chapter, folder.file(QStringLiteral("t.xml")));
        EXPECT_EQ(project->templatename, t.Feature ? QStringLiteral("mine") : QLatin1String(t.Name)) << t.Name;
        const QString name = QString::fromLatin1(t.Name).toLower();
        EXPECT_EQ(project->hardcover && project->hardpage, name == QLatin1String("hardpage")) << t.Name;
        EXPECT_EQ(project->right2left, name == QLatin1String("righttoleft")) << t.Name;
        EXPECT_EQ(project->canclose, name != QLatin1String("openbook")) << t.Name;
        const bool landscape = name == QLatin1String("landscape");
        EXPECT_FALSE(chapter->Pages->GetItem(0)->IsSimplePage());
        EXPECT_EQ(chapter->Pages->GetItem(1)->IsSimplePage(), landscape);
        EXPECT_EQ(chapter->Pages->GetItem(2)->IsSimplePage(), landscape);
        EXPECT_FALSE(chapter->Pages->GetItem(3)->IsSimplePage());
    }
}

} // namespace
} // namespace pw
