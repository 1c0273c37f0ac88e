/*
 * Tests the file helpers against scratch folders. They cover path text helpers, listing by
 * extension and by subfolder, and recursive delete and copy that must not follow symbolic links.
 * They also cover the autorun and trust-file writers, home-folder lookups, INI reads and writes,
 * and the desktop open helpers. MakeFile creates any missing parents before writing. OpenTest sets
 * the desktop open program to a script that records its arguments and resets the programs
 * afterwards. Its opened() takes the recorded arguments and joins them with spaces, so each check
 * sees only the latest call.
 */
#include "core/FileUtils.h"
#include "core/CoreError.h"

#include "core/UserEnvironment.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pw {
namespace {

void MakeFile(const QString& path, const QByteArray& bytes = "x")
{
    // Creates all missing parent folders first, so callers can name deep paths such as
    // sub/deep/b.txt directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::WriteFileBytes(path, bytes);
}

TEST(FileUtils, PathHelpers)
{
    // ParentFolder ignores one trailing slash and returns the parent with a slash, "/" for a
    // top-level name, and empty when there is no slash at all.
    EXPECT_EQ(ParentFolder(QStringLiteral("/out/book/")), QStringLiteral("/out/"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/out/book")), QStringLiteral("/out/"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/out")), QStringLiteral("/"));
    EXPECT_EQ(ParentFolder(QStringLiteral("book")), QString());

    EXPECT_EQ(StripPrefix(QStringLiteral("/prog/res/a.jpg"), QStringLiteral("/prog/")), QStringLiteral("res/a.jpg"));
    EXPECT_EQ(StripPrefix(QStringLiteral("/x/prog/a.jpg"), QStringLiteral("/prog/")), QStringLiteral("/x/prog/a.jpg"))
        << "only a prefix at the start is stripped";
    // StripPrefix compares letter case exactly and only at the start of the string.
    EXPECT_EQ(StripPrefix(QStringLiteral("/PROG/a"), QStringLiteral("/prog/")), QStringLiteral("/PROG/a"));

    // The first list counts as having a drive: an absolute path, a drive letter with or without a
    // path, and a double-backslash share. A backslash-relative path, empty text, a digit before
    // the colon and a bare name do not.
    for (const char* path : {"/abs", "C:\\x", "c:", "\\\\server\\share"})
        EXPECT_TRUE(PathHasDrive(QString::fromLatin1(path))) << path;
    for (const char* path : {"res\\pages\\a.jpg", "", "1:x", "a"})
        EXPECT_FALSE(PathHasDrive(QString::fromLatin1(path))) << path;
}

TEST(FileUtils, ListFilesByExtSortsIgnoringCaseAndSkipsDotNames)
{
    test::TempFolder folder;
    for (const char* name : {"b.PNG", "a.jpg", ".c.jpg", "Z.jpg", "d.gif", "e.jpeg", "jpg"})
        MakeFile(folder.file(QString::fromLatin1(name)));
    QDir().mkpath(folder.file(QStringLiteral("sub.jpg")));

    QStringList list = {QStringLiteral("kept")};
    // Files come out grouped in the order of the extension list and sorted ignoring case inside
    // each group: jpg gives a.jpg then Z.jpg, then png gives b.PNG. The list is appended to, so
    // "kept" stays first. The dot name, the jpeg file, the extensionless file and the folder
    // sub.jpg are left out.
    ListFilesByExt(folder.path(), QStringLiteral("jpg;png"), list, false);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("a.jpg"), QStringLiteral("Z.jpg"),
                                 QStringLiteral("b.PNG")}));

    QStringList full;
    // Checks that the folder works without its trailing slash, that space, pipe and comma all
    // separate extensions, and that a leading dot is allowed. With the last argument true, full
    // paths are returned.
    ListFilesByExt(folder.path().chopped(1), QStringLiteral(" .gif| png,"), full, true);
    EXPECT_EQ(full, (QStringList{folder.file(QStringLiteral("d.gif")), folder.file(QStringLiteral("b.PNG"))}));

    QStringList none;
    // A missing folder adds nothing and does not throw.
    ListFilesByExt(folder.file(QStringLiteral("missing")), QStringLiteral("jpg"), none, true);
    EXPECT_TRUE(none.isEmpty());
}

TEST(FileUtils, ListSubFoldersAndIsFolderEmpty)
{
    test::TempFolder folder;
    for (const char* name : {"b", "A", ".svn", "c"})
        QDir().mkpath(folder.file(QString::fromLatin1(name)));
    MakeFile(folder.file(QStringLiteral("file.txt")));
    QStringList list = {QStringLiteral("old")};
    // Unlike ListFilesByExt, this replaces the list, so "old" is gone. Dot folders and plain files
    // are skipped, and A, b, c come out sorted ignoring case.
    ListSubFolders(folder.path(), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    // For a missing folder the earlier three entries must survive.
    ListSubFolders(folder.file(QStringLiteral("missing")), list);
    EXPECT_EQ(list.size(), 3) << "a missing folder leaves the list alone";

    EXPECT_FALSE(IsFolderEmpty(folder.path()));
    QDir().mkpath(folder.file(QStringLiteral("dots/.hidden")));
    MakeFile(folder.file(QStringLiteral("dots/.file")));
    // Entries whose names start with a dot do not count, so a folder holding only hidden items is
    // empty. A missing folder also counts as empty.
    EXPECT_TRUE(IsFolderEmpty(folder.file(QStringLiteral("dots"))));
    EXPECT_TRUE(IsFolderEmpty(folder.file(QStringLiteral("missing"))));
}

TEST(FileUtils, DeleteFolderTreeRemovesEverythingButNeverFollowsLinks)
{
    test::TempFolder folder;
    // A missing folder counts as already deleted and returns true.
    EXPECT_TRUE(DeleteFolderTree(folder.file(QStringLiteral("missing"))));

    const QString outside = folder.file(QStringLiteral("outside/"));
    MakeFile(outside + QStringLiteral("keep.txt"));
    const QString tree = folder.file(QStringLiteral("tree/"));
    MakeFile(tree + QStringLiteral("a.txt"));
    MakeFile(tree + QStringLiteral("sub/deeper/b.txt"));
    QFile::link(outside, tree + QStringLiteral("sub/link-to-outside"));
    QFile::link(outside + QStringLiteral("keep.txt"), tree + QStringLiteral("file-link"));
    ::chmod(QFile::encodeName(tree + QStringLiteral("sub/deeper")).constData(), 0555);

    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("tree"))));
    // Both the folder link and the file link inside the tree point at outside/, whose file must
    // survive.
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("keep.txt")));

    // A link given as the folder goes, its target stays.
    QFile::link(outside, folder.file(QStringLiteral("alias")));
    // With a trailing slash the path would resolve into the target, yet only the link itself may
    // be removed.
    EXPECT_TRUE(DeleteFolderTree(folder.file(QStringLiteral("alias/"))));
    EXPECT_FALSE(QFileInfo(folder.file(QStringLiteral("alias"))).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("keep.txt")));
}

TEST(FileUtils, DeleteFolderTreeReportsWhatItCouldNotDelete)
{
    // Root ignores folder permissions, so the failure could not be produced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    test::TempFolder folder;
    const QString locked = folder.file(QStringLiteral("locked/"));
    MakeFile(locked + QStringLiteral("inner/x.txt"));
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    // inner cannot be unlinked from a read-only parent, so the result must be false. EXPECT rather
    // than ASSERT so the permissions are always restored and the temp folder can be cleaned up.
    EXPECT_FALSE(DeleteFolderTree(locked + QStringLiteral("inner")));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST(FileUtils, CopyFolderTreeCopiesWithoutFollowingLinksOrChangingFolder)
{
    test::TempFolder folder;
    const QString source = folder.file(QStringLiteral("src/"));
    MakeFile(source + QStringLiteral("a.txt"), "A");
    MakeFile(source + QStringLiteral("sub/deep/b.txt"), "B");
    QDir().mkpath(source + QStringLiteral("empty"));
    const QString secret = folder.file(QStringLiteral("secret.txt"));
    MakeFile(secret, "secret");
    QFile::link(secret, source + QStringLiteral("link.txt"));

    const QString target = folder.file(QStringLiteral("out/copy"));
    // Fills the target beforehand: a file that the copy must overwrite and a link that must be
    // replaced.
    MakeFile(target + QStringLiteral("/a.txt"), "old");
    // A link in the target must be replaced, not written through.
    QFile::link(secret, target + QStringLiteral("/sub-link"));
    MakeFile(source + QStringLiteral("sub-link"), "new");

    const QString before = QDir::currentPath();
    // The source has a trailing slash and the target has none. Both forms must work, and the
    // working folder must be unchanged afterwards.
    EXPECT_TRUE(CopyFolderTree(source, target));
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(test::ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("A"));
    EXPECT_EQ(test::ReadFileBytes(target + QStringLiteral("/sub/deep/b.txt")), QByteArray("B"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/empty")).isDir());
    // A link in the source is copied as a link, not as the contents of secret.txt.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/link.txt")).isSymLink());
    // The link in the target was replaced by a regular file, so writing through it did not alter
    // secret.txt.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/sub-link")).isSymLink());
    EXPECT_EQ(test::ReadFileBytes(secret), QByteArray("secret"));
}

TEST(FileUtils, CopyFolderTreeRefusesBadTargetsAndReportsFailures)
{
    test::TempFolder folder;
    const QString source = folder.file(QStringLiteral("src"));
    MakeFile(source + QStringLiteral("/a.txt"));
    // A target inside the source is refused before anything is made, which is why inner must not
    // exist.
    EXPECT_FALSE(CopyFolderTree(source, source + QStringLiteral("/inner/copy")));
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/inner")));
    EXPECT_FALSE(CopyFolderTree(source, source));
    EXPECT_FALSE(CopyFolderTree(folder.file(QStringLiteral("missing")), folder.file(QStringLiteral("t"))));
    // A name that sits inside the source only as text is fine.
    EXPECT_TRUE(CopyFolderTree(source, source + QStringLiteral("2")));

    // A file whose place in the target is taken by a folder cannot be copied;
    // the rest still is.
    MakeFile(source + QStringLiteral("/b.txt"));
    const QString target = folder.file(QStringLiteral("target"));
    QDir().mkpath(target + QStringLiteral("/a.txt"));
    EXPECT_FALSE(CopyFolderTree(source, target));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/b.txt")));
}

TEST(FileUtils, AutorunFilesByteForByte)
{
    test::TempFolder folder;
    const QString icon = folder.file(QStringLiteral("my.ico"));
    MakeFile(icon, "ICON");
    const QString out = folder.file(QStringLiteral("book/"));
    QDir().mkpath(out);
    // Only the program's file name goes into open=. The icon is always stored as ico.ico, and
    // lines end in CR LF.
    WriteAutorunFiles(out, folder.file(QStringLiteral("build/Book.exe")), icon);
    EXPECT_EQ(test::ReadFileBytes(out + QStringLiteral("autorun.inf")),
              QByteArray("[autorun]\r\nopen=Book.exe\r\nicon=ico.ico\r\n"));
    EXPECT_EQ(test::ReadFileBytes(out + QStringLiteral("ico.ico")), QByteArray("ICON"));

    // Without an icon file the program's own icon is used.
    SetProgramFolder(folder.file(QStringLiteral("prog")));
    MakeFile(folder.file(QStringLiteral("prog/skin/en/ico/pgw.ico")), "PROGRAM");
    // The output folder without a trailing slash must still work.
    WriteAutorunFiles(out.chopped(1), QStringLiteral("Other.exe"), folder.file(QStringLiteral("none.ico")));
    SetProgramFolder(QString());
    EXPECT_EQ(test::ReadFileBytes(out + QStringLiteral("ico.ico")), QByteArray("PROGRAM"));
    EXPECT_EQ(test::ReadFileBytes(out + QStringLiteral("autorun.inf")),
              QByteArray("[autorun]\r\nopen=Other.exe\r\nicon=ico.ico\r\n"));

    // A missing output folder throws CoreError instead of returning a flag.
    EXPECT_THROW(WriteAutorunFiles(folder.file(QStringLiteral("missing/")), QStringLiteral("x.exe"), icon), CoreError);
}

TEST(FileUtils, FlashPlayerTrustComparesWholeComponents)
{
    test::TempFolder folder;
    const QString trust = folder.file(QStringLiteral("Macromed/Flash/FlashPlayerTrust/morvane.cfg"));
    // The trust file records the parent of the given path, so /out/book/ becomes /out/. Missing
    // folders and the file are created, and each line ends in CR LF.
    AddToFlashPlayerTrust(trust, QStringLiteral("/out/book/"));
    EXPECT_EQ(test::ReadFileBytes(trust), QByteArray("/out/\r\n")) << "a missing file is created with its folders";
    AddToFlashPlayerTrust(trust, QStringLiteral("/out/book"));
    // /out/book and /out/deeper/book/ give /out/ and /out/deeper/, which are equal to or below
    // /out/, so nothing is added.
    AddToFlashPlayerTrust(trust, QStringLiteral("/out/deeper/book/"));
    EXPECT_EQ(test::ReadFileBytes(trust), QByteArray("/out/\r\n")) << "same or below a listed folder adds nothing";
    AddToFlashPlayerTrust(trust, QStringLiteral("/outside/book/"));
    // /ou/ and /outside/ only share text with /out/, so each is added as its own folder.
    AddToFlashPlayerTrust(trust, QStringLiteral("/ou/book/"));
    EXPECT_EQ(test::ReadFileBytes(trust), QByteArray("/out/\r\n/outside/\r\n/ou/\r\n"))
        << "a name that only starts like a listed one is another folder";

    // Entries are matched even without a trailing slash and with LF endings. The whole file is
    // rewritten in CR LF, blank first line included. /srv/books/ is appended even though it holds
    // an existing entry, so listed entries are never pruned.
    test::WriteFileBytes(trust, "\n/srv/books/shelf\n");
    AddToFlashPlayerTrust(trust, QStringLiteral("/srv/books/shelf/one/two"));
    AddToFlashPlayerTrust(trust, QStringLiteral("/srv/books/a/"));
    EXPECT_EQ(test::ReadFileBytes(trust), QByteArray("\r\n/srv/books/shelf\r\n/srv/books/\r\n"));
}

TEST(FileUtils, FlashPlayerTrustCountsLetterCaseAsTheFileSystemDoes)
{
    test::TempFolder folder;
    const QString trust = folder.file(QStringLiteral("morvane.cfg"));
    test::WriteFileBytes(trust, "/srv/books/\r\n");
    // Folders that differ only in letter case are different folders here,
    // so a listed folder does not trust its namesake in other letters.
    AddToFlashPlayerTrust(trust, QStringLiteral("/SRV/Books/Shelf/one"));
    AddToFlashPlayerTrust(trust, QStringLiteral("/srv/Books/two"));
    AddToFlashPlayerTrust(trust, QStringLiteral("/srv/books/three"));
    EXPECT_EQ(test::ReadFileBytes(trust), QByteArray("/srv/books/\r\n/SRV/Books/Shelf/\r\n/srv/Books/\r\n"));
}

TEST(FileUtils, TrustFolderAndUserFoldersLiveInTheHomeFolder)
{
    test::UserEnvironment user;
    user.WriteUserDirs();
    EXPECT_EQ(GetFlashPlayerTrustFile(),
              user.Home() + QStringLiteral("/.macromedia/Flash_Player/#Security/FlashPlayerTrust/morvane.cfg"));
    EXPECT_EQ(GetMyPicturesFolder(), user.Home() + QStringLiteral("/Pics/"));
    EXPECT_EQ(GetMyMusicFolder(), user.Home() + QStringLiteral("/Tunes/"));
    EXPECT_EQ(GetPersonalFolder(), user.Home() + QStringLiteral("/Docs/"));
    EXPECT_EQ(ReadShellFolder(QStringLiteral("Desktop")), user.Home() + QStringLiteral("/Desktop/"));
    // A folder name that is not recognised gives an empty string.
    EXPECT_TRUE(ReadShellFolder(QStringLiteral("Cookies")).isEmpty());
    // Folder lookups return paths ending in a slash, so callers can append file names directly.
    EXPECT_TRUE(GetTempDir().endsWith(QLatin1Char('/')));
}

TEST(FileUtils, IniHelpers)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("config.cfg"));
    EXPECT_EQ(IniReadString(file, QStringLiteral("config"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(IniReadBool(file, QStringLiteral("config"), QStringLiteral("ShowChangeHint"), true));
    // The defaults come back from a missing file, and reading leaves no file behind.
    EXPECT_FALSE(QFile::exists(file)) << "reading never creates the file";

    EXPECT_TRUE(IniWriteValue(file, QStringLiteral("config"), QStringLiteral("ShowChangeHint"), false));
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Count"), 42);
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Big"), qint64(1) << 40);
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Ratio"), 0.25);
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Name"), QStringLiteral("Pagewright, Studio"));
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Tiny"), 1e-5);
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Huge"), 1e20);
    IniWriteValue(file, QStringLiteral("config"), QStringLiteral("Third"), 1.0 / 3);
    // Values are written unquoted, even with a comma. Doubles use the general form: exponents in
    // capital E with no plus sign or zeros, and 1/3 to 15 significant digits.
    EXPECT_EQ(test::ReadFileBytes(file),
              QByteArray("[config]\r\nShowChangeHint=False\r\nCount=42\r\nBig=1099511627776\r\nRatio=0.25\r\n"
                         "Name=Pagewright, Studio\r\nTiny=1E-5\r\nHuge=1E20\r\nThird=0.333333333333333\r\n"))
        << "doubles in the program's general form";
    // Section and key names are matched ignoring letter case on read.
    EXPECT_FALSE(IniReadBool(file, QStringLiteral("CONFIG"), QStringLiteral("showchangehint"), true));
    EXPECT_EQ(IniReadInteger(file, QStringLiteral("config"), QStringLiteral("Count"), 0), 42);
    // Text that is not an integer gives back the default.
    EXPECT_EQ(IniReadInteger(file, QStringLiteral("config"), QStringLiteral("Name"), -1), -1);
    EXPECT_EQ(IniReadString(file, QStringLiteral("config"), QStringLiteral("Name"), {}),
              QStringLiteral("Pagewright, Studio"));
}

// Stand-in for xdg-open that records its arguments.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString script = FFolder.file(QStringLiteral("open.sh"));
        // The script writes its arguments to the record file, which opened() later reads.
        test::WriteArgumentRecorder(script, record());
        SetDesktopOpenProgram(script);
    }
    // Restores the default open programs so later tests do not run the recording script.
    void TearDown() override { ResetDesktopPrograms(); }

    QString record() const { return FFolder.file(QStringLiteral("opened")); }
    // Taking the record empties it, so a check never sees arguments from an earlier call.
    QString opened() { return test::TakeRecordedArguments(record()).join(QLatin1Char(' ')); }

    test::TempFolder FFolder;
};

TEST_F(OpenTest, OpenURLOpensWebAndMailAddressesAndExistingFilesOnly)
{
    const QString page = FFolder.file(QStringLiteral("help page.html"));
    test::WriteFileBytes(page, "<html/>");
    struct Case {
        QString url;
        QString argument; // empty: refused
    } cases[] = {
        {QStringLiteral("http://example.org/help"), QStringLiteral("http://example.org/help")},
        {QStringLiteral("https://example.org/a b"), QStringLiteral("https://example.org/a%20b")},
        {QStringLiteral("mailto:someone@example.org"), QStringLiteral("mailto:someone@example.org")},
        {page, QStringLiteral("file://") + QString(page).replace(QStringLiteral(" "), QStringLiteral("%20"))},
        {QStringLiteral("javascript:alert(1)"), {}},
        {QStringLiteral("ftp://example.org/x"), {}},
        {QStringLiteral("--help"), {}},
        {FFolder.file(QStringLiteral("missing.html")), {}},
        {FFolder.path(), {}},
        {QStringLiteral("http://"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        const bool accepted = OpenURL(c.url);
        EXPECT_EQ(accepted, !c.argument.isEmpty()) << c.url.toStdString();
        if (accepted) {
            // Only accepted URLs are checked against the record; refused ones are checked by their
            // return value alone.
            EXPECT_EQ(opened(), c.argument) << c.url.toStdString();
        }
    }
}

TEST_F(OpenTest, ExplorerOpensTheItemOrTheFolderThatHoldsIt)
{
    const QString file = FFolder.file(QStringLiteral("book/index.html"));
    MakeFile(file);
    // With true the item's containing folder is opened, with its trailing slash. With false the
    // path itself is opened. ASSERT so the record is only read after a call that succeeded.
    ASSERT_TRUE(OpenInExplorer(file, true));
    EXPECT_EQ(opened(), QStringLiteral("file://") + FFolder.file(QStringLiteral("book/")));
    ASSERT_TRUE(OpenInExplorer(FFolder.file(QStringLiteral("book")), false));
    EXPECT_EQ(opened(), QStringLiteral("file://") + FFolder.file(QStringLiteral("book")));
    // OpenFolder passes the file itself, not its folder, despite its name.
    ASSERT_TRUE(OpenFolder(file));
    EXPECT_EQ(opened(), QStringLiteral("file://") + file);
}

} // namespace
} // namespace pw
