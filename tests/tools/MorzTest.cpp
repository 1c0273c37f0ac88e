/*
 * Tests the archiver program by running it as a child process in a temporary folder and checking
 * what it writes with the system unzip tool. Each test lays out files with Put, runs the archiver
 * with the switches that Command builds, then checks the exit code, the merged output, the entry
 * names unzip lists and how entries are stored. The failure cases also check what is left behind:
 * no archive, no stray file, and an earlier archive unchanged. SetUp ends every test at once when
 * the archiver is not in the program folder.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

const QString Archiver = QStringLiteral(PW_PROGRAM_DIR "morz.dll");

// ExitCode stays -1 when the process does not finish normally, so a crash or a failed start never
// looks like success or like an ordinary failure code.
struct TRun {
    int ExitCode = -1;
    QString Output;
};

// Waits with no time limit and returns the exit code and all output read as UTF-8. A start failure
// or a crash returns the default TRun, with ExitCode -1 and empty output.
TRun RunProgram(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Merging stdout and stderr lets the tests check that a failure "says why" without caring
    // which stream carries the message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The command line that publishing and mail pass.
QStringList Command(const QString& archive, const QStringList& files = {})
{
    // Switches come first and the archive name follows them. Any named files go after the archive,
    // so an empty list means the whole working folder.
    return QStringList{"a", "-r", "-m0", "-ibck", "-inul", archive} + files;
}

std::set<QString> ZipNames(const QString& archive)
{
    // unzip -Z1 prints one entry name per line. A folder entry keeps its trailing slash, which is
    // how "files/res/sounds/" reaches the expected set. A failed listing gives an empty set.
    const TRun listing = RunProgram("unzip", {"-Z1", archive}, QDir::tempPath());
    std::set<QString> names;
    for (const QString& line : listing.Output.split('\n', Qt::SkipEmptyParts))
        names.insert(line);
    return names;
}

class MorzTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFile::exists(Archiver)); }
    // Creates the parent folders first, then writes the bytes and returns the full path. For
    // example, "pub/files/res/pages/page 001.jpg" first makes pub/files/res/pages.
    QString Put(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(FDir.file(rel)).path());
        WriteFileBytes(FDir.file(rel), bytes);
        return FDir.file(rel);
    }
    TempFolder FDir;
};

} // namespace

TEST_F(MorzTest, PacksTheCurrentFolderRecursivelyStoredAndNotItself)
{
    Put("pub/index.html", "<html/>");
    Put("pub/files/book.swf", QByteArray(3000, 'x'));
    Put("pub/files/res/pages/page 001.jpg", "JPEG");
    Put("pub/files/res/other/mag.swf", "FWS");
    // This folder holds no files and must still appear as a folder entry.
    QDir().mkpath(FDir.file("pub/files/res/sounds"));
    // An earlier archive of the same name is replaced, never packed into
    // the new one.
    Put("pub/book.zip", "stale");

    // The archive is named by its full path while the working folder is pub. So entry names are
    // relative to pub, and the archive itself must not be among them.
    const TRun run = RunProgram(Archiver, Command(FDir.file("pub/book.zip")), FDir.file("pub"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.isEmpty()) << "-inul keeps a successful run silent";

    // unzip -tq tests every entry quietly. Exit code 0 means all of them check out.
    EXPECT_EQ(RunProgram("unzip", {"-tq", FDir.file("pub/book.zip")}, FDir.path()).ExitCode, 0);
    const std::set<QString> expected = {"index.html", "files/book.swf", "files/res/pages/page 001.jpg",
                                        "files/res/other/mag.swf", "files/res/sounds/"};
    // Comparing sets ignores order but still catches extra entries, such as the stale book.zip.
    EXPECT_EQ(ZipNames(FDir.file("pub/book.zip")), expected);
    // -m0 stores: every file keeps its size inside the archive.
    const TRun verbose = RunProgram("unzip", {"-v", FDir.file("pub/book.zip")}, FDir.path());
    EXPECT_TRUE(verbose.Output.contains("Stored")) << verbose.Output.toStdString();
    EXPECT_FALSE(verbose.Output.contains("Defl")) << verbose.Output.toStdString();

    // Extracting and comparing bytes shows that stored data round-trips, including the 3000-byte
    // file and a name with a space.
    ASSERT_EQ(RunProgram("unzip", {"-q", FDir.file("pub/book.zip"), "-d", FDir.file("back")}, FDir.path()).ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(FDir.file("back/files/book.swf")), QByteArray(3000, 'x'));
    EXPECT_EQ(ReadFileBytes(FDir.file("back/files/res/pages/page 001.jpg")), "JPEG");
}

TEST_F(MorzTest, ANamedFilePacksOnlyThatFile)
{
    Put("pub/book.exe", "PROGRAM");
    Put("pub/other.txt", "not me");
    // The mail command names the archive by its full path, the file bare.
    const TRun run = RunProgram(Archiver, Command(FDir.file("pub/book.zip"), {"book.exe"}), FDir.file("pub"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(RunProgram("unzip", {"-tq", FDir.file("pub/book.zip")}, FDir.path()).ExitCode, 0);
    EXPECT_EQ(ZipNames(FDir.file("pub/book.zip")), std::set<QString>{"book.exe"});
}

TEST_F(MorzTest, WithoutMZeroItCompresses)
{
    Put("pub/text.txt", QByteArray(20000, 'a'));
    // Runs without -m0 or -inul, with the archive named relative to the working folder.
    ASSERT_EQ(RunProgram(Archiver, {"a", "-r", "out.zip"}, FDir.file("pub")).ExitCode, 0);
    // 20000 repeated bytes compress far below 5000. A stored archive would be at least 20000 bytes
    // and fail this check.
    EXPECT_LT(QFileInfo(FDir.file("pub/out.zip")).size(), 5000);
    EXPECT_EQ(RunProgram("unzip", {"-tq", FDir.file("pub/out.zip")}, FDir.path()).ExitCode, 0);
}

TEST_F(MorzTest, FailuresExitNonZeroAndLeaveNoArchive)
{
    Put("pub/a.txt", "A");
    // blocker is a file, so the target "blocker/out.zip" can never be created.
    Put("blocker", "a file where a folder would be");
    QDir().mkpath(FDir.file("empty"));
    struct Case {
        const char* what;
        QString folder;
        QStringList args;
        QString archive;
    };
    // Each case gives a working folder, the arguments and an archive path that must not exist
    // afterwards. The "no archive" case has an empty path, so its existence check is skipped.
    const Case cases[] = {
        {"unwritable target", FDir.file("pub"), Command(FDir.file("blocker/out.zip")), FDir.file("blocker/out.zip")},
        {"missing named file", FDir.file("pub"), Command("out.zip", {"nothere.txt"}), FDir.file("pub/out.zip")},
        {"file outside the folder", FDir.file("pub"), Command("out.zip", {"../blocker"}), FDir.file("pub/out.zip")},
        {"nothing to pack", FDir.file("empty"), Command("out.zip"), FDir.file("empty/out.zip")},
        {"unknown command", FDir.file("pub"), {"x", "out.zip"}, FDir.file("pub/out.zip")},
        {"unknown switch", FDir.file("pub"), {"a", "-zz", "out.zip"}, FDir.file("pub/out.zip")},
        {"no archive", FDir.file("pub"), {"a", "-r", "-m0"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunProgram(Archiver, c.args, c.folder);
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_FALSE(run.Output.isEmpty()) << "a failure says why";
        if (!c.archive.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.archive));
        }
    }
    // No temporary file stays behind either.
    QDirIterator it(FDir.path(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    // Only pub/a.txt and blocker were written. Any archive or temporary file left under the
    // folder, unless hidden, raises this count.
    EXPECT_EQ(files, 2);
}

TEST_F(MorzTest, AFailureLeavesAnEarlierArchiveUntouched)
{
    Put("pub/a.txt", "A");
    const QString archive = Put("pub/old.zip", "earlier archive");
    // The missing named file makes the run fail while old.zip already exists.
    EXPECT_NE(RunProgram(Archiver, Command("old.zip", {"missing.txt"}), FDir.file("pub")).ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(archive), "earlier archive");
}
