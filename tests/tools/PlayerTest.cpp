#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/ProSaver.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

const QString Player = QStringLiteral(PW_PROGRAM_DIR "PagewrightPlayer.exe");

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TRun RunProgram(const QString& program, const QStringList& args, const QString& tempFolder = QString())
{
    QProcess process;
    if (!tempFolder.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tempFolder);
        process.setProcessEnvironment(env);
    }
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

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
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = ReadFileBytes(path);
    }
    return files;
}

// A program folder of its own, as publishing sees it: the resources, the
// work folder and a copy of the player program to append the book to.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(Player));
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        QDir().mkpath(GetFilesFolder(true));
        FBook.Chapters->Add();
    }
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    QString File(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(FDir.file(rel)).path());
        WriteFileBytes(FDir.file(rel), bytes);
        return FDir.file(rel);
    }
    QString PlayerCopy()
    {
        const QString copy = GetWorkFolder(true) + "PagewrightPlayer.exe";
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(Player, copy));
        QFile(copy).setPermissions(QFile(Player).permissions());
        return copy;
    }

    TempFolder FDir;
    TMBook FBook;
    TPWProject FProject;
};

} // namespace

TEST_F(PlayerTest, ListsAndExtractsTheBookThatPublishingAppends)
{
    File("res/navbtn/set/info.ini", "[info]\r\nnext=next.png\r\nprevious=prev.png\r\n");
    File("res/navbtn/set/next.png", "NEXT");
    File("res/navbtn/set/prev.png", "PREV");
    File("res/navbar/bar/info.ini", "[info]\r\ntop=top.jpg\r\n");
    File("res/navbar/bar/top.jpg", "TOPBAR");
    File("res/files/framework.swf", "FRAMEWORK");
    File("res/other/videoskin.swf", "VIDEOSKIN");
    File("Temp/files/book.swf", "PRELOADER");
    File("Temp/files/res/other/mag.swf", "MAGDATA");
    File("Temp/files/res/other/toolbar.swf", "<layout/>");
    File("Temp/files/res/other/input.png", "INPUT");
    File("Temp/files/res/other/thumb.swf", "THUMBS");
    FProject.navbtn->name = "set";
    FProject.navbar->name = "bar";
    FProject.navbar->topfile = "top.jpg";
    FProject.preloader->filename = "tunnel.swf";
    auto* picture = FBook.Chapters->GetItem(0)->Pages->Add()->elem->AddNewOf<TMImg>();
    picture->SetSrc(File("src/cover.jpg", "COVER"));

    // What EXEPublishFiles does: save both XMLs, pack onto the copy.
    const QString player = PlayerCopy();
    FProject.SaveToFile(GetWorkFolder(true) + "exe_p.res");
    FBook.SaveToFile(GetWorkFolder(true) + "exe_m.res");
    TProjectSaver saver;
    saver.SetFileName(player);
    saver.LoadXmlFiles(GetWorkFolder(true) + "exe_p.res", GetWorkFolder(true) + "exe_m.res");
    ASSERT_EQ(saver.SaveWithExtras(), 1);

    const std::map<QString, QByteArray> expected = {
        {"files/res/navbtn/info.ini", ReadFileBytes(FDir.file("res/navbtn/set/info.ini"))},
        {"files/res/navbtn/next.png", "NEXT"},
        {"files/res/navbtn/prev.png", "PREV"},
        {"files/res/navbar/info.ini", ReadFileBytes(FDir.file("res/navbar/bar/info.ini"))},
        {"files/res/navbar/top.jpg", "TOPBAR"},
        {"files/book.swf", "PRELOADER"},
        {"files/res/pages/page_001.jpg", "COVER"},
        {"files/framework.swf", "FRAMEWORK"},
        {"files/res/other/mag.swf", "MAGDATA"},
        {"files/res/other/toolbar.swf", "<layout/>"},
        {"files/res/other/input.png", "INPUT"},
        {"files/res/other/videoskin.swf", "VIDEOSKIN"},
        {"files/res/other/thumb.swf", "THUMBS"},
    };

    const TRun list = RunProgram(player, {"--list"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    std::map<QString, QByteArray> listed;
    for (const QString& line : list.Out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        listed[parts[1]] = QByteArray::number(parts[0].toLongLong());
    }
    std::map<QString, QByteArray> sizes;
    for (const auto& [name, bytes] : expected)
        sizes[name] = QByteArray::number(bytes.size());
    EXPECT_EQ(listed, sizes);

    const QString out = FDir.file("out/book");
    const TRun extract = RunProgram(player, {"--extract", out});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Err.toStdString();
    EXPECT_EQ(FilesUnder(out), expected);

    // Started plainly, without a reader page in the book, it extracts into
    // a temporary folder and says what it wrote there.
    QDir().mkpath(FDir.file("tmp"));
    const TRun plain = RunProgram(player, {}, FDir.file("tmp"));
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    EXPECT_TRUE(plain.Out.contains("files/res/other/mag.swf")) << plain.Out.toStdString();
    const QStringList made = QDir(FDir.file("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(FilesUnder(FDir.file("tmp/") + made[0]), expected);

    // A second extraction never writes over a folder that holds files.
    const TRun again = RunProgram(player, {"--extract", out});
    EXPECT_NE(again.ExitCode, 0);
    EXPECT_TRUE(again.Err.contains("new or empty")) << again.Err.toStdString();
}

TEST_F(PlayerTest, TheBarePlayerSaysItCarriesNoBook)
{
    for (const QStringList& args : {QStringList{"--list"}, QStringList{"--extract", FDir.file("x")}}) {
        const TRun run = RunProgram(Player, args);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains("No book is attached")) << run.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(FDir.file("x")));
    EXPECT_EQ(RunProgram(Player, {"--bogus"}).ExitCode, 2);
}

// Containers written by hand, as a hostile file would be: the names that
// the XMLs record try to climb out of the extraction folder.
TEST_F(PlayerTest, RefusesACraftedBookWhoseNamesClimbOut)
{
    struct Case {
        const char* what;
        bool buttonGroup;
        QString name;
    };
    const Case cases[] = {
        {"page element", false, "..\\..\\escape.txt"},
        {"page element, forward slashes", false, "../../escape.txt"},
        {"button picture named by info.ini", true, "..\\..\\..\\..\\..\\escape.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString player = PlayerCopy();
        QFile file(player);
        ASSERT_TRUE(file.open(QIODevice::Append));
        TMBook crafted;
        TPWProject craftedProject;
        crafted.Chapters->Add();
        auto* element = crafted.Chapters->GetItem(0)->Pages->Add()->elem->AddNewOf<TMImg>();
        const QByteArray payload = "ESCAPED";
        if (c.buttonGroup) {
            const quint32 start = static_cast<quint32>(file.size());
            file.write(payload + LE32(0) + LE32(payload.size()));
            const QByteArray ini = "[info]\r\nfirstpage=" + c.name.toUtf8() + "\r\n";
            file.write(ini + LE32(ini.size()));
            craftedProject.navbtn->pos_ = static_cast<quint32>(file.size());
            craftedProject.navbtn->size_ = static_cast<quint32>(file.size()) - start;
        } else {
            file.write(payload + LE32(payload.size()));
            element->SetSrc(c.name);
            element->pos_ = static_cast<quint32>(file.size());
            element->size_ = payload.size() + 4;
        }
        const QByteArray bookXml = crafted.SaveToBytes(bsmProject);
        file.write(bookXml + LE32(bookXml.size()));
        QBuffer projectXml;
        projectXml.open(QIODevice::WriteOnly);
        craftedProject.SaveToStream(projectXml);
        file.write(projectXml.data() + LE32(projectXml.data().size()));
        file.close();

        // The listing shows the name as it stands; extraction refuses.
        const TRun list = RunProgram(player, {"--list"});
        EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
        const QString out = FDir.file("deep/a/b/out");
        const TRun run = RunProgram(player, {"--extract", out});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains("Refused")) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        QDirIterator it(FDir.path(), {"escape.txt"}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext());
    }
}
