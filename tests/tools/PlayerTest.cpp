/*
 * Tests the self-extracting player. WritePublicationPack appends a publication folder to a copy of
 * the player program, and that program can list the files, extract them or open them. Programs run
 * as child processes with a TMPDIR and PATH chosen by the test, so the private temporary folders
 * and the desktop opener are under the test's control. Crafted packs append hand-made bytes to the
 * bare player. They check that damaged or hostile directories are refused before anything is
 * written, both by the program and by TPublicationPack in this process.
 */
#include "publish/PublicationPack.h"
#include "publish/PublishError.h"

#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

const QString Player = QStringLiteral(PW_PROGRAM_DIR "PagewrightPlayer.exe");

// Out and Err are kept apart because listings are read from stdout and messages from stderr.
// ExitCode stays -1 on timeout, crash or failed start.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs with TMPDIR and PATH of the test's own, when given.
TRun RunProgram(const QString& program, const QStringList& args, const QString& tempFolder = QString(),
                const QString& path = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TMPDIR is where a plain start makes its private folder.
    if (!tempFolder.isEmpty())
        env.insert("TMPDIR", tempFolder);
    // PATH is replaced, not extended. A folder with no opener therefore makes opening fail.
    if (!path.isEmpty())
        env.insert("PATH", path);
    process.setProcessEnvironment(env);
    process.start(program, args);
    // The 60 s cap makes a hung player fail the test instead of blocking it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Least significant byte first: LE32(7) gives the bytes 07 00 00 00. Crafted packs use this form
// for entry sizes and for the directory length.
QByteArray LE32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Every file under root, relative, with its bytes.
std::map<QString, QByteArray> FilesUnder(const QString& root)
{
    std::map<QString, QByteArray> files;
    // QDir::Hidden brings in files/.hidden. Keys are paths relative to root, so a tree can be
    // compared directly with the publication map.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = ReadFileBytes(path);
    }
    return files;
}

QStringList FoldersIn(const QString& folder)
{
    // Subfolder names, hidden ones included, sorted by name so the result can be compared with a
    // fixed QStringList.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFile::exists(Player)); }

    QString Write(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(FDir.file(rel)).path());
        WriteFileBytes(FDir.file(rel), bytes);
        return FDir.file(rel);
    }

    // A program made of the player and raw bytes appended to it.
    QString Crafted(const QByteArray& tail)
    {
        // Each call overwrites crafted.exe. The file is removed first, then given owner read,
        // write and execute permission so it can run.
        const QString program = FDir.file("crafted.exe");
        QFile::remove(program);
        WriteFileBytes(program, ReadFileBytes(Player) + tail);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }

    TempFolder FDir;
};

} // namespace

TEST_F(PlayerTest, ListsExtractsAndOpensTheAttachedPublication)
{
    // Six entries, including an empty file, a hidden file and a binary whose explicit length of 7
    // keeps the NUL byte.
    const std::map<QString, QByteArray> publication = {
        {"index.html", "<html>the page</html>"},
        {"files/js/reader.js", "/* reader */"},
        {"files/js/bookdata.js", "window.pagewrightBookData = {};"},
        {"files/res/pages/page_001.png", QByteArray("\x89PNG\0\1\2", 7)},
        {"files/res/other/empty.txt", ""},
        {"files/.hidden", "hidden"},
    };
    for (const auto& [name, bytes] : publication)
        Write("publication/" + name, bytes);
    // A link inside the folder is never followed out of it.
    Write("secret.txt", "secret");
    // A symbolic link inside the folder that points at secret.txt outside it. It is not in the
    // publication map, so it must not be packed.
    ASSERT_TRUE(QFile::link(FDir.file("secret.txt"), FDir.file("publication/files/link.txt")));
    const QString program = FDir.file("book.exe");
    std::vector<std::pair<int, int>> progress;
    // Progress is reported once per packed file. Six reports ending at (6, 6) show the link was
    // skipped.
    WritePublicationPack(FDir.file("publication"), Player, program, [&](int done, int total) {
        progress.push_back({done, total});
    });
    ASSERT_EQ(progress.size(), publication.size());
    EXPECT_EQ(progress.back(), std::make_pair(6, 6));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // --list prints one line per file: size, a tab, then the name.
    const TRun list = RunProgram(program, {"--list"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    std::map<QString, QByteArray> listed;
    for (const QString& line : list.Out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        // The size is kept as text so it compares with QByteArray::number below.
        listed[parts[1]] = parts[0].toUtf8();
    }
    std::map<QString, QByteArray> sizes;
    for (const auto& [name, bytes] : publication)
        sizes[name] = QByteArray::number(bytes.size());
    EXPECT_EQ(listed, sizes);

    const QString out = FDir.file("out/book");
    const TRun extract = RunProgram(program, {"--extract", out});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Err.toStdString();
    EXPECT_EQ(FilesUnder(out), publication);
    // Never over a folder that holds files.
    const TRun again = RunProgram(program, {"--extract", out});
    // out/book now holds files, so a second extract must exit 1.
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains("new or empty")) << again.Err.toStdString();

    // Started plainly: a private folder in TMPDIR, the page handed to the
    // desktop's opener (a recording stand-in found on PATH).
    const QString temp = FDir.file("tmp/");
    const QString bin = FDir.file("bin/");
    QDir().mkpath(temp);
    QDir().mkpath(bin);
    const QString record = FDir.file("opened.args");
    // Places a program named xdg-open in bin; TakeRecordedArguments later reads back what it was
    // called with.
    test::WriteArgumentRecorder(bin + "xdg-open", record);
    const QString path = bin + ":" + qEnvironmentVariable("PATH");
    // Folders the player did not make are left alone.
    QDir().mkpath(temp + "PagewrightBook-foreign");
    // The link carries the player's folder prefix, yet --clean must neither delete it nor follow
    // it into out.
    ASSERT_TRUE(QFile::link(FDir.file("out"), temp + "PagewrightBook-link"));

    const TRun plain = RunProgram(program, {}, temp, path);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    const QStringList opened = test::TakeRecordedArguments(record);
    ASSERT_EQ(opened.size(), 1);
    // The opener receives a URL; toLocalFile turns it back into a path.
    const QString page = QUrl(opened[0]).toLocalFile();
    ASSERT_TRUE(page.endsWith("/book/index.html")) << opened[0].toStdString();
    // The page is <made>/book/index.html, so two path() steps give made, whose parent must be
    // temp.
    const QString made = QFileInfo(QFileInfo(page).path()).path();
    EXPECT_EQ(QFileInfo(made).path() + "/", temp);
    // owner_all is 0700: read, write and execute for the owner, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(made.toStdString()).permissions(), std::filesystem::perms::owner_all)
        << "the folder is not private";
    EXPECT_EQ(FilesUnder(made + "/book"), publication);
    EXPECT_TRUE(plain.Out.contains("--clean")) << plain.Out.toStdString();

    // The next start removes the folder of the first.
    const TRun second = RunProgram(program, {}, temp, path);
    ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
    const QString secondPage = QUrl(test::TakeRecordedArguments(record).value(0)).toLocalFile();
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QFileInfo::exists(secondPage));
    // Three folders: the second run's own, plus the foreign folder and the link.
    EXPECT_EQ(FoldersIn(temp).size(), 3) << FoldersIn(temp).join(' ').toStdString();

    // --clean removes it too, and nothing else.
    const TRun clean = RunProgram(program, {"--clean"}, temp, path);
    ASSERT_EQ(clean.ExitCode, 0) << clean.Err.toStdString();
    // Only the second run's folder belonged to the player.
    EXPECT_TRUE(clean.Out.contains("1 folder(s) removed")) << clean.Out.toStdString();
    EXPECT_EQ(FoldersIn(temp), (QStringList{"PagewrightBook-foreign", "PagewrightBook-link"}));
    // out, the link's target, is intact, so the link was not followed.
    EXPECT_EQ(FilesUnder(out), publication);

    // Without a program to open the page: a clear error.
    const TRun noOpener = RunProgram(program, {}, temp, FDir.file("nowhere"));
    EXPECT_EQ(noOpener.ExitCode, 1);
    EXPECT_TRUE(noOpener.Err.contains("Could not start")) << noOpener.Err.toStdString();
}

TEST_F(PlayerTest, TheBarePlayerSaysItCarriesNoBook)
{
    // Covers each mode of the bare player: list, extract and a plain start.
    for (const QStringList& args : {QStringList{"--list"}, QStringList{"--extract", FDir.file("x")}, QStringList{}}) {
        const TRun run = RunProgram(Player, args, FDir.path());
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains("No book is attached")) << run.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(FDir.file("x")));
    // An unknown switch exits 2, apart from the 1 that runtime failures give.
    EXPECT_EQ(RunProgram(Player, {"--bogus"}).ExitCode, 2);
}

TEST_F(PlayerTest, IsBuiltWithoutDebugInformation)
{
#ifdef PW_PLAYER_STRIPPED
    // Searches the raw bytes for the section name, which appears in the file when debug sections
    // are kept.
    EXPECT_FALSE(ReadFileBytes(Player).contains(".debug_info"));
#else
    GTEST_SKIP() << "the sanitized and fuzzing builds keep the player's symbols";
#endif
}

// Packs written by hand, as a hostile file would be: names that climb out
// of the extraction folder, and counts that do not fit the file.
TEST_F(PlayerTest, RefusesACraftedPackBeforeWritingAnything)
{
    const QByteArray marker("PWPUB1\r\n");
    // Builds a tail the way a pack is laid out here. Each entry's data is "ESCAPED" followed by
    // LE32(7). Then comes the directory of newline-ended names, then the directory's length, then
    // the marker at the very end.
    const auto pack = [&](const QStringList& names) {
        QByteArray tail;
        QByteArray directory;
        for (const QString& name : names) {
            tail += "ESCAPED" + LE32(7);
            directory += name.toUtf8() + '\n';
        }
        return tail + directory + LE32(directory.size()) + marker;
    };
    struct Case {
        const char* what;
        QByteArray tail;
        const char* error;
    };
    // "count beyond the data" claims 0x7FFFFFFF bytes for two bytes of data. "directory beyond the
    // file" gives a length larger than the whole program. "cut off" leaves the only name without
    // its newline. "no marker" drops the marker's last byte.
    const Case cases[] = {
        {"climbs out", pack({"index.html", "../../escape.txt"}), "Refused"},
        {"climbs out inside", pack({"files/../../escape.txt"}), "Refused"},
        {"absolute", pack({"/tmp/escape.txt"}), "Refused"},
        {"backslashes", pack({"..\\..\\escape.txt"}), "Refused"},
        {"control character", pack({"a\tb"}), "Refused"},
        {"named twice", pack({"escape.txt", "escape.txt"}), "twice"},
        {"count beyond the data", QByteArray("ab") + LE32(0x7FFFFFFF) + "x\n" + LE32(2) + marker, "damaged"},
        {"directory beyond the file", LE32(0xFFFFFFF0) + marker, "damaged"},
        {"directory cut off", QByteArray("ESCAPED") + LE32(7) + "escape.txt" + LE32(10) + marker, "cut off"},
        {"no marker", pack({"escape.txt"}).chopped(1), "No book is attached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString program = Crafted(c.tail);
        // Nested under folders that do not exist yet. A refused pack must not create out.
        const QString out = FDir.file("deep/a/b/out");
        const TRun run = RunProgram(program, {"--extract", out});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(c.error)) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        // Finding escape.txt anywhere under the test folder would mean a crafted name was written.
        QDirIterator it(FDir.path(), {"escape.txt"}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext());
        // The reader refuses it in this process as well.
        EXPECT_THROW(TPublicationPack{program}, PublishError);
    }
}
