#include "publish/PublishHelpers.h"

#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "platform/Paths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

const QString ProgramDir = QStringLiteral(PW_PROGRAM_DIR);

quint32 BigEndianAt(const QByteArray& bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

class PublishHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        WriteFileBytes(FDir.file("res/other/mag.swf"), FKShipped);
    }
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.file("Log/log1.txt"))); }

    // A page whose text file holds text; a null text gives no file.
    void AddPage(TMBook& book, const QByteArray& text, bool spread = false)
    {
        TMPage* page = book.Chapters->GetItem(0)->Pages->Add();
        page->SetIsSimplePage(spread);
        page->searchtxt = FDir.file(QString("text%1.txt").arg(++FPages));
        if (!text.isNull())
            WriteFileBytes(page->searchtxt, text);
    }

    const QByteArray FKShipped = QByteArray("FWS\x0a") + QByteArray(96, '\x01');
    TempFolder FDir;
    int FPages = 0;
};

} // namespace

TEST_F(PublishHelpersTest, MergedMovieIsShippedBytesFieldXmlAndLength)
{
    const QString files = FDir.file("out/files/");
    ASSERT_TRUE(QDir().mkpath(files + "res/other"));
    WriteFileBytes(files + "res/other/mag.swf", "an older merge that must go");
    const QByteArray xml = QByteArray("<book>") + QByteArray(1000 - 13, 'x') + "</book>";
    ASSERT_EQ(xml.size(), 1000);
    ASSERT_TRUE(MergeMagazineXML(xml, files));

    const QByteArray merged = ReadFileBytes(files + "res/other/mag.swf");
    ASSERT_EQ(merged.size(), FKShipped.size() + 1008);
    EXPECT_EQ(merged.left(FKShipped.size()), FKShipped);
    EXPECT_EQ(BigEndianAt(merged, FKShipped.size()), quint32(FKShipped.size()));
    EXPECT_EQ(merged.mid(FKShipped.size() + 4, 1000), xml);
    EXPECT_EQ(merged.right(4), QByteArray("\x00\x00\x03\xE8", 4));
}

TEST_F(PublishHelpersTest, MergeFailureIsLoggedNotRaised)
{
    // No res/other folder to write into, then no shipped movie.
    EXPECT_FALSE(MergeMagazineXML("<book/>", FDir.file("nowhere/files/")));
    EXPECT_TRUE(Log().contains("error in MergeMagazineXML: ToFile:" + FDir.file("nowhere/files/res/other/mag.swf") +
                               "\r\n FromFile:" + FDir.file("res/other/mag.swf")))
        << Log().toStdString();
    QFile::remove(FDir.file("res/other/mag.swf"));
    ASSERT_TRUE(QDir().mkpath(FDir.file("out/files/res/other")));
    EXPECT_FALSE(MergeMagazineXML("<book/>", FDir.file("out/files/")));
    EXPECT_FALSE(QFile::exists(FDir.file("out/files/res/other/mag.swf")));
}

TEST_F(PublishHelpersTest, SearchIndexKeepsInStepWithPageNumbers)
{
    struct TPage {
        QByteArray Text; // null: no text file
        bool Spread;
    };
    struct TCase {
        const char* Name;
        std::vector<TPage> Pages;
        QByteArray Expected;
    };
    const TCase cases[] = {
        {"two pages", {{"Hello\r\nWorld", false}, {"Foo\n", false}}, "Hello World  \f Foo  \f \r\n"},
        {"opens with a spread", {{"A", true}, {"B", false}}, "\f A  \f \f B  \f \r\n"},
        {"missing text file",
         {{"A", false}, {QByteArray(), false}, {QByteArray(), true}, {"C", false}},
         "A  \f \f \f \f C  \f \r\n"},
        {"no pages", {}, "\r\n"},
    };
    for (const TCase& c : cases) {
        TMBook book;
        book.Chapters->Add();
        for (const TPage& page : c.Pages)
            AddPage(book, page.Text, page.Spread);
        EXPECT_EQ(SearchText(book), c.Expected) << c.Name;
        ASSERT_TRUE(QDir().mkpath(GetSearchFolder(true)));
        ASSERT_TRUE(WriteSearchText(book)) << c.Name;
        EXPECT_EQ(ReadFileBytes(GetSearchFile(true)), c.Expected) << c.Name;
    }
}

TEST(ArchiverArgumentsTest, ArchiveThenTheOptionalFile)
{
    EXPECT_EQ(ArchiverArguments("", "/out/book.zip"),
              QStringList({"a", "-r", "-m0", "-ibck", "-inul", "/out/book.zip"}));
    EXPECT_EQ(ArchiverArguments("  ", "/out/book.zip").last(), "/out/book.zip");
    EXPECT_EQ(ArchiverArguments("book.exe", "/out/book.zip"),
              QStringList({"a", "-r", "-m0", "-ibck", "-inul", "/out/book.zip", "book.exe"}));
}

TEST_F(PublishHelpersTest, ArchiverRunsInTheGivenFolderAndReportsItsExitCode)
{
    const QString archiver = ProgramDir + "morz.dll";
    ASSERT_TRUE(QFile::exists(archiver));
    const QString before = QDir::currentPath();
    WriteFileBytes(FDir.file("book/index.html"), "<html></html>");
    WriteFileBytes(FDir.file("book/files/res/pages/page_001.jpg"), "jpeg bytes");
    WriteFileBytes(FDir.file("book/-odd.exe"), "program");

    EXPECT_EQ(ArchiveFiles(archiver, "", FDir.file("book/book.zip"), FDir.file("book")), 0);
    EXPECT_EQ(QDir::currentPath(), before);
    QProcess unzip;
    unzip.start("unzip", {"-Z1", FDir.file("book/book.zip")});
    ASSERT_TRUE(unzip.waitForFinished());
    QStringList members = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    members.sort();
    EXPECT_EQ(members, QStringList({"-odd.exe", "files/res/pages/page_001.jpg", "index.html"}));

    // One file, whose name looks like a switch, packed alone.
    EXPECT_EQ(ArchiveFiles(archiver, "-odd.exe", FDir.file("book/mail.zip"), FDir.file("book")), 0);
    unzip.start("unzip", {"-Z1", FDir.file("book/mail.zip")});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).trimmed(), "-odd.exe");

    EXPECT_NE(ArchiveFiles(archiver, "missing.exe", FDir.file("book/none.zip"), FDir.file("book")), 0);
    EXPECT_FALSE(QFile::exists(FDir.file("book/none.zip")));
    EXPECT_EQ(ArchiveFiles(FDir.file("no-such-archiver"), "", FDir.file("book/x.zip"), FDir.file("book")), -1);
    EXPECT_TRUE(Log().contains("The archiver did not run")) << Log().toStdString();
}
