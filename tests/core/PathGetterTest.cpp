/*
 * Checks every path getter in uPathGetter in both its forms. With false a getter gives a relative
 * path in backslash form, and with true it gives the absolute path under the program folder in
 * native form. uPathGetterInitialization records the program folder, so the fixture sets the
 * folder first and finalizes afterwards. The second test shows that a later SetProgramFolder has
 * no effect until finalization. The last test covers the text helpers for URL and backslash paths.
 */
#include "core/uPathGetter.h"

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace pw {
namespace {

class PathGetterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters, because the expected absolute paths are built by appending
        // straight to FProgram.
        FProgram = FFolder.file(QStringLiteral("Apps/Tool/"));
        SetProgramFolder(FProgram);
        uPathGetterInitialization();
    }
    void TearDown() override
    {
        uPathGetterFinalization();
        SetProgramFolder(QString());
    }

    test::TempFolder FFolder;
    QString FProgram;
};

TEST_F(PathGetterTest, EveryGetterRootedAndNot)
{
    struct Case {
        const char* name;
        // Getters that take an extra argument are wrapped in lambdas, so every row has the same
        // bool-to-path shape.
        std::function<QString(bool)> getter;
        const char* relative;
        const char* root; // below the program folder
    };
    const QString set = QStringLiteral("set1");
    // Source resources lie directly under the program folder. Working copies lie under Temp/, most
    // of them under Temp/files/, and the root column says which.
    const Case cases[] = {
        {"GetLayoutsFolder", GetLayoutsFolder, "res\\layout\\", ""},
        {"GetLayoutFolder", [](bool r) { return GetLayoutFolder(QStringLiteral("layout1"), r); },
         "res\\layout\\layout1\\", ""},
        {"GetPreloadersFolder", GetPreloadersFolder, "res\\preloader\\", ""},
        {"GetVideoSkinSourceFolder", GetVideoSkinSourceFolder, "res\\other\\", ""},
        {"GetNavBarsFolder", GetNavBarsFolder, "res\\navbar\\", ""},
        {"GetNavButtonSetsFolder", GetNavButtonSetsFolder, "res\\navbtn\\", ""},
        {"GetTemplatesFolder", GetTemplatesFolder, "res\\templates\\", ""},
        {"GetTemplateFolder", [](bool r) { return GetTemplateFolder(QStringLiteral("classic"), r); },
         "res\\templates\\classic\\", ""},
        {"GetElementsFolder", GetElementsFolder, "res\\elements\\", ""},
        {"GetEffectsFolder", GetEffectsFolder, "res\\effect\\", ""},
        {"GetThumbStylesFolder", GetThumbStylesFolder, "res\\thumbstyle\\", ""},
        {"GetCustomThemeImageFile", GetCustomThemeImageFile, "res\\other\\custom.jpg", ""},
        {"GetFrameworkSourceFile", GetFrameworkSourceFile, "res\\files\\framework.swf", ""},
        {"GetBookSourceFile", GetBookSourceFile, "res\\files\\book.swf", ""},
        {"GetPageEditorTemplateFile", GetPageEditorTemplateFile, "res\\other\\PageEditor.swf", ""},
        {"GetNavBarInfoFile", [&](bool r) { return GetNavBarInfoFile(set, r); }, "res\\navbar\\set1\\info.ini", ""},
        {"GetNavButtonInfoFile", [&](bool r) { return GetNavButtonInfoFile(set, r); }, "res\\navbtn\\set1\\info.ini",
         ""},
        {"GetMagSourceFile", GetMagSourceFile, "res\\other\\mag.swf", ""},
        {"GetProgramIconFile", GetProgramIconFile, "skin\\en\\ico\\pgw.ico", ""},
        {"GetInputImageSourceFile", GetInputImageSourceFile, "res\\other\\input.png", ""},
        {"GetIndexHtmlSourceFile", GetIndexHtmlSourceFile, "res\\files\\index.html", ""},
        {"GetExpressInstallSourceFile", GetExpressInstallSourceFile, "res\\files\\js\\expressInstall.swf", ""},
        {"GetSwfAddressSourceFile", GetSwfAddressSourceFile, "res\\files\\js\\swfaddress.js", ""},
        {"GetSwfObjectSourceFile", GetSwfObjectSourceFile, "res\\files\\js\\swfobject.js", ""},
        {"GetReaderScriptSourceFile", GetReaderScriptSourceFile, "res\\files\\js\\reader.js", ""},
        {"GetAppBundleSourceFolder", GetAppBundleSourceFolder, "res\\files\\pagewright.app\\", ""},
        {"GetIndexHtmlFile", GetIndexHtmlFile, "index.html", "Temp/"},
        {"GetPageEditorFile", GetPageEditorFile, "PageEditor.swf", "Temp/"},
        {"GetPageEditorSingleFile", GetPageEditorSingleFile, "PageEditor_single.swf", "Temp/"},
        {"GetFrameworkFile", GetFrameworkFile, "files\\framework.swf", "Temp/"},
        {"GetBookFile", GetBookFile, "files\\book.swf", "Temp/"},
        {"GetResFolder", GetResFolder, "res\\", "Temp/files/"},
        {"GetPagesFolder", GetPagesFolder, "res\\pages\\", "Temp/files/"},
        {"GetDownloadsFolder", GetDownloadsFolder, "res\\downloads\\", "Temp/files/"},
        {"GetSoundsFolder", GetSoundsFolder, "res\\sounds\\", "Temp/files/"},
        {"GetNavBarFolder", GetNavBarFolder, "res\\navbar\\", "Temp/files/"},
        {"GetWorkNavBarInfoFile", GetWorkNavBarInfoFile, "res\\navbar\\info.ini", "Temp/files/"},
        {"GetNavButtonFolder", GetNavButtonFolder, "res\\navbtn\\", "Temp/files/"},
        {"GetWorkNavButtonInfoFile", GetWorkNavButtonInfoFile, "res\\navbtn\\info.ini", "Temp/files/"},
        {"GetToolbarFolder", GetToolbarFolder, "res\\other\\", "Temp/files/"},
        {"GetVideoSkinFolder", GetVideoSkinFolder, "res\\other\\", "Temp/files/"},
        {"GetLogoFolder", GetLogoFolder, "res\\other\\", "Temp/files/"},
        {"GetBackgroundFolder", GetBackgroundFolder, "res\\other\\", "Temp/files/"},
        {"GetPlayerMoviesFolder", GetPlayerMoviesFolder, "res\\other\\", "Temp/files/"},
        {"GetMagFile", GetMagFile, "res\\other\\mag.swf", "Temp/files/"},
        {"GetInputImageFile", GetInputImageFile, "res\\other\\input.png", "Temp/files/"},
        {"GetTocFolder", GetTocFolder, "res\\other\\", "Temp/files/"},
        {"GetTocFile", GetTocFile, "res\\other\\toc.xml", "Temp/files/"},
        {"GetSearchFolder", GetSearchFolder, "res\\other\\", "Temp/files/"},
        {"GetSearchFile", GetSearchFile, "res\\other\\search.txt", "Temp/files/"},
        {"GetJsFolder", GetJsFolder, "js\\", "Temp/files/"},
        {"GetExpressInstallFile", GetExpressInstallFile, "js\\expressInstall.swf", "Temp/files/"},
        {"GetSwfAddressFile", GetSwfAddressFile, "js\\swfaddress.js", "Temp/files/"},
        {"GetSwfObjectFile", GetSwfObjectFile, "js\\swfobject.js", "Temp/files/"},
        {"GetReaderScriptFile", GetReaderScriptFile, "js\\reader.js", "Temp/files/"},
    };
    for (const Case& c : cases) {
        const QString relative = QString::fromLatin1(c.relative);
        EXPECT_EQ(c.getter(false), relative) << c.name;
        // The absolute form is the program folder, plus the root, plus the relative part passed
        // through StoredNameToNative.
        EXPECT_EQ(c.getter(true), FProgram + QString::fromLatin1(c.root) + StoredNameToNative(relative)) << c.name;
    }
    EXPECT_EQ(GetPagesFolder(true), FProgram + QStringLiteral("Temp/files/res/pages/"));
    EXPECT_EQ(GetWorkFolder(false), QStringLiteral("Temp\\"));
    EXPECT_EQ(GetWorkFolder(true), FProgram + QStringLiteral("Temp/"));
    // The files folder's relative form is a single backslash, while its absolute form is
    // Temp/files/ under the program folder.
    EXPECT_EQ(GetFilesFolder(false), QStringLiteral("\\"));
    EXPECT_EQ(GetFilesFolder(true), FProgram + QStringLiteral("Temp/files/"));
}

TEST_F(PathGetterTest, TheProgramFolderIsRecordedAtStart)
{
    // A change of program folder after initialization does not move the paths. Getters follow the
    // new folder only after uPathGetterFinalization, which TearDown then calls a second time.
    SetProgramFolder(FFolder.file(QStringLiteral("elsewhere")));
    EXPECT_EQ(GetWorkFolder(true), FProgram + QStringLiteral("Temp/"));
    uPathGetterFinalization();
    EXPECT_EQ(GetWorkFolder(true), FFolder.file(QStringLiteral("elsewhere/Temp/")));
}

TEST(PathText, URLAndBackslashForms)
{
    // Backslashes become slashes only in relative paths, so a drive path or an absolute path keeps
    // its backslashes.
    EXPECT_EQ(ToURLPath(QStringLiteral("res\\pages\\a.jpg")), QStringLiteral("res/pages/a.jpg"));
    EXPECT_EQ(ToURLPath(QStringLiteral("C:\\x\\a.jpg")), QStringLiteral("C:\\x\\a.jpg"));
    EXPECT_EQ(ToURLPath(QStringLiteral("/home/u/a\\b.jpg")), QStringLiteral("/home/u/a\\b.jpg"));
    EXPECT_EQ(ToBackslashPath(QStringLiteral("res/pages/a.jpg")), QStringLiteral("res\\pages\\a.jpg"));
    // The replacement is case-sensitive, so only the lower-case x changes, and an empty search
    // text changes nothing.
    EXPECT_EQ(ReplaceAll(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-")), QStringLiteral("aXb-c"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("-")), QStringLiteral("abc"));
    // A UNC path counts as having a drive.
    EXPECT_TRUE(HasDrive(QStringLiteral("\\\\server\\share")));
    EXPECT_FALSE(HasDrive(QStringLiteral("res\\a")));
    // The separator is added when it is missing, before files/ is appended.
    EXPECT_EQ(GetFilesFolderOf(QStringLiteral("/out/book/")), QStringLiteral("/out/book/files/"));
    EXPECT_EQ(GetFilesFolderOf(QStringLiteral("/out/book")), QStringLiteral("/out/book/files/"));
}

} // namespace
} // namespace pw
