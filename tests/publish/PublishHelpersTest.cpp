/*
 * Tests the publishing helpers: merging book XML into the shipped movie file, building the search
 * index text, the archiver's command line and run, and the book data script the browser reads. The
 * fixture makes a temporary folder the program folder, starts logging, and writes the shipped
 * movie bytes to res/other/mag.swf there. That way, helpers that read program files or log errors
 * all work inside it. TearDown stops logging before resetting the program folder. Errors are
 * checked in the log file Log/log1.txt of that folder. Some tests run real programs: the archiver
 * from the build's program folder, unzip, and node when it is installed.
 */
#include "publish/PublishHelpers.h"

#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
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
    // Reads the four bytes at offset as an unsigned big-endian number.
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

class PublishHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before logging starts, since the log is read back from Log/log1.txt inside this
        // folder.
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        WriteFileBytes(FDir.file("res/other/mag.swf"), FKShipped);
    }
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    // The whole log so far, for checks with contains.
    QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.file("Log/log1.txt"))); }

    // A page whose text file holds text; a null text gives no file.
    void AddPage(TMBook& book, const QByteArray& text, bool spread = false)
    {
        TMPage* page = book.Chapters->GetItem(0)->Pages->Add();
        page->SetIsSimplePage(spread);
        // Each page gets its own numbered text file name, and the file is written only when the
        // text is not null.
        page->searchtxt = FDir.file(QString("text%1.txt").arg(++FPages));
        if (!text.isNull())
            WriteFileBytes(page->searchtxt, text);
    }

    // The movie file that the helpers merge into: four leading bytes and 96 more, 100 in all.
    const QByteArray FKShipped = QByteArray("FWS\x0a") + QByteArray(96, '\x01');
    TempFolder FDir;
    int FPages = 0;
};

} // namespace

TEST_F(PublishHelpersTest, MergedMovieIsShippedBytesFieldXmlAndLength)
{
    const QString files = FDir.file("out/files/");
    ASSERT_TRUE(QDir().mkpath(files + "res/other"));
    // A previous merge result must be replaced, not added to.
    WriteFileBytes(files + "res/other/mag.swf", "an older merge that must go");
    // Exactly 1000 bytes: 6 for the opening tag, 7 for the closing tag and 987 of filler.
    const QByteArray xml = QByteArray("<book>") + QByteArray(1000 - 13, 'x') + "</book>";
    ASSERT_EQ(xml.size(), 1000);
    ASSERT_TRUE(MergeMagazineXML(xml, files));

    const QByteArray merged = ReadFileBytes(files + "res/other/mag.swf");
    // The merge is laid out as the 100 shipped bytes, a four-byte field, the 1000 XML bytes and a
    // four-byte length: 100 + 4 + 1000 + 4.
    ASSERT_EQ(merged.size(), FKShipped.size() + 1008);
    EXPECT_EQ(merged.left(FKShipped.size()), FKShipped);
    // The field after the shipped bytes holds the shipped length, 100.
    EXPECT_EQ(BigEndianAt(merged, FKShipped.size()), quint32(FKShipped.size()));
    EXPECT_EQ(merged.mid(FKShipped.size() + 4, 1000), xml);
    // The trailing field is the XML length, 1000, written big-endian as 0x000003E8.
    EXPECT_EQ(merged.right(4), QByteArray("\x00\x00\x03\xE8", 4));
}

TEST_F(PublishHelpersTest, MergeFailureIsLoggedNotRaised)
{
    // No res/other folder to write into, then no shipped movie.
    EXPECT_FALSE(MergeMagazineXML("<book/>", FDir.file("nowhere/files/")));
    // The log names the target and then the source, separated by CRLF and a blank.
    EXPECT_TRUE(Log().contains("error in MergeMagazineXML: ToFile:" + FDir.file("nowhere/files/res/other/mag.swf") +
                               "\r\n FromFile:" + FDir.file("res/other/mag.swf")))
        << Log().toStdString();
    QFile::remove(FDir.file("res/other/mag.swf"));
    ASSERT_TRUE(QDir().mkpath(FDir.file("out/files/res/other")));
    // With the folder in place but no shipped file, the merge fails and writes nothing.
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
    // 'Hello\r\nWorld' becomes 'Hello World', and each page's text is followed by two blanks, a
    // form feed and a blank. A flagged page adds a form feed and a blank before its text. A page
    // with no text file gives just the form feed and blank, so page positions stay in step. The
    // index ends in CRLF, which is all an empty book gives.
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
        // The search folder is made before writing, and the written file must match SearchText
        // byte for byte.
        ASSERT_TRUE(QDir().mkpath(GetSearchFolder(true)));
        ASSERT_TRUE(WriteSearchText(book)) << c.Name;
        EXPECT_EQ(ReadFileBytes(GetSearchFile(true)), c.Expected) << c.Name;
    }
}

TEST(ArchiverArgumentsTest, ArchiveThenTheOptionalFile)
{
    // Fixed switches come first, then the archive; an optional file comes last.
    EXPECT_EQ(ArchiverArguments("", "/out/book.zip"),
              QStringList({"a", "-r", "-m0", "-ibck", "-inul", "/out/book.zip"}));
    // A name made only of blanks counts as no file.
    EXPECT_EQ(ArchiverArguments("  ", "/out/book.zip").last(), "/out/book.zip");
    EXPECT_EQ(ArchiverArguments("book.exe", "/out/book.zip"),
              QStringList({"a", "-r", "-m0", "-ibck", "-inul", "/out/book.zip", "book.exe"}));
}

TEST_F(PublishHelpersTest, ArchiverRunsInTheGivenFolderAndReportsItsExitCode)
{
    // The archiver comes from the build's program folder, which PW_PROGRAM_DIR gives.
    const QString archiver = ProgramDir + "morz.dll";
    ASSERT_TRUE(QFile::exists(archiver));
    const QString before = QDir::currentPath();
    WriteFileBytes(FDir.file("book/index.html"), "<html></html>");
    WriteFileBytes(FDir.file("book/files/res/pages/page_001.jpg"), "jpeg bytes");
    WriteFileBytes(FDir.file("book/-odd.exe"), "program");

    EXPECT_EQ(ArchiveFiles(archiver, "", FDir.file("book/book.zip"), FDir.file("book")), 0);
    // The test process keeps its working folder after the run.
    EXPECT_EQ(QDir::currentPath(), before);
    QProcess unzip;
    // unzip -Z1 lists one member name per line.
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

    // A file that is not there makes the archiver fail with a nonzero status and leave no archive.
    EXPECT_NE(ArchiveFiles(archiver, "missing.exe", FDir.file("book/none.zip"), FDir.file("book")), 0);
    EXPECT_FALSE(QFile::exists(FDir.file("book/none.zip")));
    // An archiver that cannot start gives -1 and a log entry.
    EXPECT_EQ(ArchiveFiles(FDir.file("no-such-archiver"), "", FDir.file("book/x.zip"), FDir.file("book")), -1);
    EXPECT_TRUE(Log().contains("The archiver did not run")) << Log().toStdString();
}

TEST(BookDataScriptTest, TextsBecomeAsciiStringLiteralsThatNothingCanEnd)
{
    struct Case {
        QString text;
        QByteArray literal;
    };
    const Case cases[] = {
        {"plain text 1", "\"plain text 1\""},
        {"", "\"\""},
        {"say \"hi\" \\ 'there'", "\"say \\u0022hi\\u0022 \\u005c 'there'\""},
        {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
        {"a & b", "\"a \\u0026 b\""},
        {"line\r\nnext\ttab", "\"line\\u000d\\u000anext\\u0009tab\""},
        {QString::fromUtf8("caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80"), "\"caf\\u00e9 \\u2028 \\ud83d\\ude00\""},
        {QString(QChar(0)) + QChar(0x7F), "\"\\u0000\\u007f\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStringLiteral(c.text), c.literal) << c.text.toStdString();

    TPWText title;
    title.value = "Title </script>";
    // The 3368601 checked below is this colour in decimal.
    title.color = 0x336699;
    title.url = "https://example.org/?a=1&b=2";
    const QByteArray xml = QString::fromUtf8("<book><chapter><page><txt content=\"\xc3\xa9 &amp; &quot;\"/></page>"
                                             "</chapter></book>")
                               .toUtf8();
    const QByteArray script = BookDataScript(xml, title);
    // Only printable ASCII and newlines, and no '<', so no text in the script can close a script
    // element.
    for (const char c : script)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    EXPECT_FALSE(script.contains('<'));
    EXPECT_TRUE(script.contains("\"titleColor\": 3368601"));

    // What a JavaScript engine makes of it: the same texts again.
    const QString node = QStandardPaths::findExecutable("node");
    // The skip comes after the ASCII checks, which have already run.
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed; the browser tests read the script too";
    QProcess run;
    // A bare window object lets the script assign window.pagewrightBookData, which is then printed
    // as JSON.
    run.start(node, {"-e", "var window = {};\n" + QString::fromLatin1(script) +
                               "process.stdout.write(JSON.stringify(window.pagewrightBookData));"});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QJsonObject data = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    // Every text comes back unchanged, including the XML's non-ASCII characters and entity text.
    EXPECT_EQ(data["xml"].toString().toUtf8(), xml);
    EXPECT_EQ(data["title"].toString(), title.value);
    EXPECT_EQ(data["titleColor"].toInt(), 0x336699);
    EXPECT_EQ(data["titleUrl"].toString(), title.url);
}

TEST_F(PublishHelpersTest, BookDataScriptIsWrittenBesideTheReader)
{
    TPWText title;
    ASSERT_TRUE(QDir().mkpath(FDir.file("files/js")));
    // The js folder must already exist; the script goes to files/js/bookdata.js with the same
    // bytes that BookDataScript returns.
    EXPECT_TRUE(WriteBookDataScript("<book/>", title, FDir.file("files/")));
    EXPECT_EQ(ReadFileBytes(FDir.file("files/js/bookdata.js")), BookDataScript("<book/>", title));
    // A folder that cannot hold it: logged, false.
    EXPECT_FALSE(WriteBookDataScript("<book/>", title, FDir.file("missing/")));
    EXPECT_TRUE(Log().contains("Cannot write the book data script"));
}
