/*
 * Checks that the built program folder holds every resource the program reads, and that each
 * resource has the shape its readers expect. The fixture points the program folder at the build
 * output for each test, so the path getters resolve there. The tests then walk the getters, the
 * button and bar sets, the layouts, the page template, the themes, the galleries and the movies.
 * Small helpers list sub-folders and files by extension, swap extensions, check that a file loads
 * as a picture, and check that text reads as an integer.
 */
#include "core/IniFile.h"
#include "core/uPathGetter.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/uSWFStreamReader.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace pw;
using pw::test::ReadFileBytes;

namespace {

// Build-time program folder. Relative resource names are appended to it, so it ends with a
// separator.
const QString ProgramDir = QStringLiteral(PW_PROGRAM_DIR);

// The keys of a button set's info.ini that packing, publishing and the
// layout builder read, one per toolbar command.
const QStringList ButtonKeys = {"firstpage", "lastpage",   "previous",       "next",    "play",  "stop",
                                "thumbnail", "fullscreen", "exitfullscreen", "music",   "mute",  "download",
                                "print",     "toc",        "zoomin",         "zoomout", "share", "bookmarks",
                                "search"};

// Folder names only, without "." and "..", sorted by name.
QStringList SubFolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Bare names of files ending in the extension, sorted. For example, FilesWith(folder, ".jpg")
// gives "tunnel.jpg", not a full path.
QStringList FilesWith(const QString& folder, const QString& extension)
{
    return QDir(folder).entryList({"*" + extension}, QDir::Files, QDir::Name);
}

// Replaces everything from the last dot, so "res/a/tunnel.jpg" with ".swf" gives
// "res/a/tunnel.swf". With no dot, lastIndexOf gives -1 and left(-1) keeps the whole path, so the
// extension is simply appended.
QString WithExtension(const QString& path, const QString& extension)
{
    return path.left(path.lastIndexOf('.')) + extension;
}

// A picture the program can load, not an empty stand-in.
void ExpectPicture(const QString& path)
{
    // The trace names the file in any failure below, and the reader's error text says why loading
    // failed.
    SCOPED_TRACE(path.toStdString());
    QImageReader reader(path);
    const QImage picture = reader.read();
    EXPECT_FALSE(picture.isNull()) << reader.errorString().toStdString();
    EXPECT_GT(picture.width(), 0);
}

// Surrounding spaces are ignored, so " 24 " counts as an integer, while "" and "24px" do not.
bool IsInteger(const QString& text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

class ProgramFolderTest : public ::testing::Test {
protected:
    // Each test resolves the getters against the build folder. The program folder is reset
    // afterwards, so other suites start without it.
    void SetUp() override { SetProgramFolder(ProgramDir); }
    void TearDown() override { SetProgramFolder(QString()); }
};

} // namespace

TEST_F(ProgramFolderTest, EveryResourceGetterNamesSomethingThatExists)
{
    struct Named {
        const char* getter;
        QString path;
    };
    // Each entry pairs a label for the failure trace with the path it resolves to. Getters for
    // folders are expected to return a trailing "/".
    const Named named[] = {
        {"GetLayoutsFolder", GetLayoutsFolder(true)},
        {"GetLayoutFolder", GetLayoutFolder("layout1", true)},
        {"GetPreloadersFolder", GetPreloadersFolder(true)},
        {"GetVideoSkinSourceFolder", GetVideoSkinSourceFolder(true)},
        {"GetNavBarsFolder", GetNavBarsFolder(true)},
        {"GetNavButtonSetsFolder", GetNavButtonSetsFolder(true)},
        {"GetTemplatesFolder", GetTemplatesFolder(true)},
        {"GetTemplateFolder", GetTemplateFolder("theme", true)},
        {"GetElementsFolder", GetElementsFolder(true)},
        {"GetEffectsFolder", GetEffectsFolder(true)},
        {"GetThumbStylesFolder", GetThumbStylesFolder(true)},
        {"GetCustomThemeImageFile", GetCustomThemeImageFile(true)},
        {"GetFrameworkSourceFile", GetFrameworkSourceFile(true)},
        {"GetBookSourceFile", GetBookSourceFile(true)},
        {"GetPageEditorTemplateFile", GetPageEditorTemplateFile(true)},
        {"GetMagSourceFile", GetMagSourceFile(true)},
        {"GetProgramIconFile", GetProgramIconFile(true)},
        {"GetInputImageSourceFile", GetInputImageSourceFile(true)},
        {"GetIndexHtmlSourceFile", GetIndexHtmlSourceFile(true)},
        {"GetExpressInstallSourceFile", GetExpressInstallSourceFile(true)},
        {"GetSwfAddressSourceFile", GetSwfAddressSourceFile(true)},
        {"GetSwfObjectSourceFile", GetSwfObjectSourceFile(true)},
        {"GetAppBundleSourceFolder", GetAppBundleSourceFolder(true)},
        {"video skin", GetVideoSkinSourceFolder(true) + "videoskin.swf"},
        {"loading movie", GetVideoSkinSourceFolder(true) + "loading.swf"},
        {"thumbnail movie", GetVideoSkinSourceFolder(true) + "thumb.swf"},
        {"bundle description", GetAppBundleSourceFolder(true) + "Contents/Info.plist"},
        {"default layout", GetLayoutFolder("layout1", true) + "toolbar.swf"},
        {"default preloader", GetPreloadersFolder(true) + "tunnel.swf"},
        {"margins picture", ProgramDir + "skin/en/other/btnmargin.png"},
        {"static backgrounds", ProgramDir + "res/background/Static/"},
        {"dynamic backgrounds", ProgramDir + "res/background/Dynamic/"},
        {"archiver", ProgramDir + "morz.dll"},
        {"player program", ProgramDir + "PagewrightPlayer.exe"},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.getter);
        const QFileInfo info(n.path);
        ASSERT_TRUE(info.exists()) << n.path.toStdString();
        // The trailing separator must match the kind: a path ending in "/" must be a folder, and
        // every other path a file.
        EXPECT_EQ(info.isDir(), n.path.endsWith('/')) << n.path.toStdString();
    }
    // Every bar set and every button set folder must carry its info file.
    for (const QString& set : SubFolders(GetNavBarsFolder(true)))
        EXPECT_TRUE(QFileInfo::exists(GetNavBarInfoFile(set, true))) << set.toStdString();
    for (const QString& set : SubFolders(GetNavButtonSetsFolder(true)))
        EXPECT_TRUE(QFileInfo::exists(GetNavButtonInfoFile(set, true))) << set.toStdString();

    // The skinned dialogs' frame, title icon and buttons.
    const QString skin = ProgramDir + "skin/en/common/";
    for (const char* name : {"LeftT.bmp", "LeftM.bmp", "LeftB.bmp", "TopM.bmp", "BottomM.bmp", "RightT.bmp",
                             "RightM.bmp", "RightB.bmp", "pgw.ico", "btnClose_up.bmp", "btnClose_down.bmp",
                             "btnClose_hot.bmp", "btnCommon_up.bmp", "btnCommon_down.bmp", "btnCommon_hot.bmp"})
        ExpectPicture(skin + name);
    ExpectPicture(GetProgramIconFile(true));

    // The help link in URL.cfg must be an https address.
    const TIniFile urls(ProgramDir + "URL.cfg");
    EXPECT_TRUE(urls.ReadString("URL", "HelpPage", QString()).startsWith("https://"));
}

TEST_F(ProgramFolderTest, ButtonSetsNameAPictureAndSizeForEveryCommand)
{
    const QStringList sets = SubFolders(GetNavButtonSetsFolder(true));
    ASSERT_GE(sets.size(), 2);
    for (const QString& set : sets) {
        SCOPED_TRACE(set.toStdString());
        const QString folder = GetNavButtonSetsFolder(true) + set + "/";
        // Without its thumbnail a set does not appear in the gallery.
        ExpectPicture(folder + "thumb.jpg");
        const TIniFile ini(GetNavButtonInfoFile(set, true));
        // A set's overall width and height must be integers.
        EXPECT_TRUE(IsInteger(ini.ReadString("info", "width", "")));
        EXPECT_TRUE(IsInteger(ini.ReadString("info", "height", "")));
        for (const QString& key : ButtonKeys) {
            SCOPED_TRACE(key.toStdString());
            const QString picture = ini.ReadString("info", key, QString());
            ASSERT_FALSE(picture.isEmpty());
            // Each command names a bare file inside the set's folder. It also needs a size such as
            // "24x24" that splits on "x" into two integers.
            EXPECT_FALSE(picture.contains('/') || picture.contains('\\')) << "a bare file name";
            ExpectPicture(folder + picture);
            const QStringList size = ini.ReadString("info", key + "size", QString()).split('x');
            ASSERT_EQ(size.size(), 2);
            EXPECT_TRUE(IsInteger(size[0]) && IsInteger(size[1]));
        }
    }
}

TEST_F(ProgramFolderTest, NavigationBarsDescribeTheirPictures)
{
    const QStringList bars = SubFolders(GetNavBarsFolder(true));
    ASSERT_GE(bars.size(), 2);
    for (const QString& bar : bars) {
        SCOPED_TRACE(bar.toStdString());
        const QString folder = GetNavBarsFolder(true) + bar + "/";
        // A bar without its list picture stops the main window's first show.
        ExpectPicture(folder + "thumb.bmp");
        const TIniFile ini(GetNavBarInfoFile(bar, true));
        // The info file names the top and bottom pictures, resolved relative to the bar's own
        // folder.
        ExpectPicture(folder + ini.ReadString("info", "top", ""));
        ExpectPicture(folder + ini.ReadString("info", "bottom", ""));
        EXPECT_TRUE(IsInteger(ini.ReadString("info", "height", "")));
        // scale9grid must split into four comma-separated values, and backgroundrepeat must read
        // true or false in any letter case.
        EXPECT_EQ(ini.ReadString("info", "scale9grid", "").split(',').size(), 4);
        const QString repeat = ini.ReadString("info", "backgroundrepeat", "").toLower();
        EXPECT_TRUE(repeat == "true" || repeat == "false");
        // The layout builder needs at least three anchor terms per bar.
        EXPECT_GE(ini.ReadString("info", "anchors_top", "").split(',').size(), 3);
        EXPECT_GE(ini.ReadString("info", "anchors_bottom", "").split(',').size(), 3);
    }
}

TEST_F(ProgramFolderTest, LayoutsCarryEverySectionAndPlaceholderTheBuilderFills)
{
    struct Section {
        QString name;
        QStringList placeholders;
    };
    // Each section is the text between "<!-- name -->" and "<!-- name end -->", with the
    // placeholders the builder expects inside it.
    std::vector<Section> sections = {
        {"topbar", {}},
        {"bottombar", {}},
        {"searchbox", {"###btnheight###", "visible=\"true\""}},
        {"title",
         {"###size###", "###color###", "###value###", "###bold###", "###italic###", "###underline###", "###url###",
          "###font###", "###btnheight###"}},
        {"pagenum",
         {"###size###", "###color###", "###bold###", "###italic###", "###underline###", "###font###",
          "###btnheight###"}},
        {"language", {"###btnheight###"}},
        {"logo", {"###btnimg###", "###btnwidth###", "###btnheight###", "###url###", "###anchors###"}},
    };
    // The previous button's section is spelt "previouse".
    for (QString key : ButtonKeys) {
        if (key == "previous")
            key = "previouse";
        // Every toolbar command gets a section with picture, size and visibility placeholders.
        sections.push_back({key, {"###btnimg###", "###btnwidth###", "###btnheight###", "visible=\"true\""}});
    }
    // The margin placeholders stand outside the sections and only need to appear somewhere in the
    // layout.
    const QStringList margins = {"###margin_lt_x###", "###margin_lt_y###", "###margin_lb_x###",
                                 "###margin_lb_y###", "###margin_rt_x###", "###margin_rb_x###"};

    const QStringList layouts = SubFolders(GetLayoutsFolder(true));
    ASSERT_TRUE(layouts.contains("layout1"));
    for (const QString& layout : layouts) {
        SCOPED_TRACE(layout.toStdString());
        const QString folder = GetLayoutFolder(layout, true);
        ExpectPicture(folder + "thumb.jpg");
        const QByteArray bytes = ReadFileBytes(folder + "toolbar.swf");
        pugi::xml_document doc;
        // The layout must parse as XML even though it carries a .swf name.
        EXPECT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
        QString text = QString::fromUtf8(bytes);
        for (const QString& placeholder : margins)
            EXPECT_TRUE(text.contains(placeholder)) << placeholder.toStdString();

        // Each section's content and each margin placeholder is removed from rest in turn. Any
        // "###" left afterwards is a placeholder that no filling step reaches.
        QString rest = text;
        for (const Section& s : sections) {
            SCOPED_TRACE(s.name.toStdString());
            const QString begin = "<!-- " + s.name + " -->";
            const QString end = "<!-- " + s.name + " end -->";
            // Each marker must appear exactly once, so the content between the begin and end
            // markers is well defined.
            ASSERT_EQ(text.count(begin), 1);
            ASSERT_EQ(text.count(end), 1);
            const qsizetype from = text.indexOf(begin) + begin.size();
            const QString content = text.mid(from, text.indexOf(end) - from);
            for (const QString& placeholder : s.placeholders)
                EXPECT_TRUE(content.contains(placeholder)) << placeholder.toStdString();
            // Filling replaces every occurrence of a section's content, so
            // no two sections may share it.
            EXPECT_EQ(text.count(content), 1);
            rest.replace(content, QString());
        }
        for (const QString& placeholder : margins)
            rest.remove(placeholder);
        // Nothing else is filled, so no placeholder may stand elsewhere.
        EXPECT_FALSE(rest.contains("###")) << rest.toStdString();
    }
}

TEST_F(ProgramFolderTest, HtmlTemplateHoldsThePlaceholdersAndTheAnalyticsSection)
{
    const QString html = QString::fromUtf8(ReadFileBytes(GetIndexHtmlSourceFile(true)));
    for (const char* placeholder :
         {"###Title###", "###Keywords###", "###Description###", "###Generator###", "###HomePage###"})
        EXPECT_TRUE(html.contains(placeholder)) << placeholder;
    const qsizetype begin = html.indexOf("<!-- ga -->");
    const qsizetype end = html.indexOf("<!-- ga end -->");
    ASSERT_GE(begin, 0);
    ASSERT_GT(end, begin);
    // Exactly one account marker, and it must lie between the two analytics markers.
    EXPECT_EQ(html.count("UA-xxxx-yy"), 1);
    EXPECT_GT(html.indexOf("UA-xxxx-yy"), begin);
    EXPECT_LT(html.indexOf("UA-xxxx-yy"), end);
    // The page loads the files that publishing copies beside it.
    for (const char* published :
         {"files/js/swfobject.js", "files/js/swfaddress.js", "files/book.swf", "files/js/expressInstall.swf"})
        EXPECT_TRUE(html.contains(published)) << published;
}

TEST_F(ProgramFolderTest, EveryThemeLoadsAsProjectSettings)
{
    const QStringList categories = SubFolders(GetTemplatesFolder(true));
    ASSERT_TRUE(categories.contains("theme")) << "the category chosen at start";
    EXPECT_TRUE(QFileInfo::exists(GetTemplateFolder("theme", true) + "classic01.xml"));
    QStringList features;
    int themes = 0;
    for (const QString& category : categories) {
        // Each theme is a .jpg picture with an .xml of the same base name beside it. The .xml is
        // loaded as project settings.
        for (const QString& picture : FilesWith(GetTemplateFolder(category, true), ".jpg")) {
            const QString path = GetTemplateFolder(category, true) + picture;
            SCOPED_TRACE(path.toStdString());
            ExpectPicture(path);
            TPWProject theme;
            ASSERT_NO_THROW(theme.LoadFromFile(WithExtension(path, ".xml")));
            ++themes;
            const QString name = theme.templatename.toLower();
            // These four feature themes skip the shipped-set checks. The sorted list at the end
            // must hold exactly these four, each once.
            if (name == "landscape" || name == "hardpage" || name == "righttoleft" || name == "openbook") {
                features << name;
                continue;
            }
            // A full theme points at sets that ship.
            EXPECT_TRUE(QFileInfo::exists(ProgramDir + StoredNameToNative(theme.layoutfile)));
            EXPECT_TRUE(QFileInfo::exists(GetNavButtonInfoFile(theme.navbtn->name, true)));
            EXPECT_TRUE(QFileInfo::exists(GetNavBarInfoFile(theme.navbar->name, true)));
            EXPECT_TRUE(QFileInfo::exists(GetPreloadersFolder(true) + theme.preloader->filename));
            EXPECT_GT(theme.pagewidth, 0);
        }
    }
    // At least three themes must load in total, the feature themes included.
    EXPECT_GE(themes, 3);
    features.sort();
    EXPECT_EQ(features, QStringList({"hardpage", "landscape", "openbook", "righttoleft"}));
}

TEST_F(ProgramFolderTest, GalleriesPairEachPictureWithWhatItAdds)
{
    // Preloader, clip-art, effect and dynamic background pictures are gallery entries. Each must
    // load and have a .swf of the same base name beside it.
    const QStringList preloaders = FilesWith(GetPreloadersFolder(true), ".jpg");
    EXPECT_TRUE(preloaders.contains("tunnel.jpg"));
    QStringList withMovie;
    for (const QString& p : preloaders)
        withMovie << GetPreloadersFolder(true) + p;
    const QStringList clipArt = SubFolders(GetElementsFolder(true));
    EXPECT_TRUE(clipArt.contains("funny")) << "the category chosen at start";
    for (const QString& category : clipArt)
        for (const QString& p : FilesWith(GetElementsFolder(true) + category, ".jpg"))
            withMovie << GetElementsFolder(true) + category + "/" + p;
    for (const QString& p : FilesWith(GetEffectsFolder(true), ".jpg"))
        withMovie << GetEffectsFolder(true) + p;
    const QString dynamic = ProgramDir + "res/background/Dynamic/";
    for (const QString& p : FilesWith(dynamic, ".jpg"))
        withMovie << dynamic + p;
    // At least eight picture and movie pairs must be found across all the galleries.
    EXPECT_GE(withMovie.size(), 8);
    for (const QString& picture : withMovie) {
        ExpectPicture(picture);
        EXPECT_TRUE(QFileInfo::exists(WithExtension(picture, ".swf"))) << picture.toStdString();
    }

    // Thumb styles and static backgrounds need at least one picture but no paired movie.
    EXPECT_FALSE(FilesWith(GetThumbStylesFolder(true), ".jpg").isEmpty());
    const QString fixed = ProgramDir + "res/background/Static/";
    EXPECT_FALSE(FilesWith(fixed, ".jpg").isEmpty());
    // A background's .ini, when it has one, names how the picture fills.
    for (const QString& folder : {fixed, dynamic}) {
        for (const QString& ini : FilesWith(folder, ".ini")) {
            SCOPED_TRACE(ini.toStdString());
            EXPECT_TRUE(QFileInfo::exists(folder + WithExtension(ini, ".jpg")));
            const TIniFile settings(folder + ini);
            EXPECT_TRUE(settings.ValueExists("info", "scale9grid"));
            // Both background kinds need scale9grid and a matching .jpg for each .ini. Only static
            // backgrounds must also name a fill type.
            if (folder == fixed) {
                EXPECT_FALSE(settings.ReadString("info", "filltype", "").isEmpty());
            }
        }
    }
}

TEST_F(ProgramFolderTest, EveryMovieReadsBackTheStageTheCodeExpects)
{
    struct Stage {
        QString path;
        int width, height;
    };
    // The width and height GetSWFSize must read back from each named movie.
    const Stage stages[] = {
        {GetFrameworkSourceFile(true), 900, 600},
        {GetBookSourceFile(true), 900, 600},
        // The default page size of a book whose first page has none.
        {GetPageEditorTemplateFile(true), 464, 600},
        {GetPreloadersFolder(true) + "tunnel.swf", 900, 600},
        {GetExpressInstallSourceFile(true), 310, 140},
        {GetMagSourceFile(true), 100, 100},
        {GetVideoSkinSourceFolder(true) + "videoskin.swf", 320, 40},
        {GetVideoSkinSourceFolder(true) + "loading.swf", 100, 100},
        {GetVideoSkinSourceFolder(true) + "thumb.swf", 120, 160},
    };
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.path.toStdString());
        int width = 0, height = 0;
        // GetSWFSize fills width and height and reports success, with a message on failure.
        const TSWFToolResult result = GetSWFSize(s.path, width, height);
        ASSERT_TRUE(result.Ok) << result.Message.toStdString();
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
    }
    // Every other movie of the folder is a valid one too; the layouts are
    // XML texts under a movie's name.
    int movies = 0;
    QDirIterator it(ProgramDir + "res", {"*.swf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Movies under the layouts folder are skipped.
        if (path.startsWith(GetLayoutsFolder(true)))
            continue;
        SCOPED_TRACE(path.toStdString());
        int width = 0, height = 0;
        EXPECT_TRUE(GetSWFSize(path, width, height).Ok);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        ++movies;
    }
    // At least 15 further movies must be found and read.
    EXPECT_GE(movies, 15);
}
