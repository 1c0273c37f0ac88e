/*
 * Tests the PDF page-range parser and the PDF import thread. Import opens a PDF through the
 * thread's handler and sets folders, range, thread count and converter. It then runs the thread to
 * its end and commits the outline, recording in a TImportRun what the main and import windows were
 * sent. The tests compare page pictures, text files, one-page PDFs in the downloads folder and the
 * table-of-contents file. When qpdf is installed, it encrypts and checks PDFs, and small shell
 * scripts take the converter's place to record their arguments and input.
 */
#include "import/ImportMessages.h"
#include "import/PDFBookFile.h"
#include "import/PDFHandlerThread.h"
#include "import/uPDFHandler.h"
#include "model/TocFile.h"
#include "platform/WindowMessages.h"
#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::MakeBookPDF;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// Appended to every file name the import writes, so each expected name can be built in advance.
const QString Suffix = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

// Runs command through the test support, copies its printed output into output when one is given,
// and returns the exit code.
int Shell(const QString& command, QString* output = nullptr)
{
    std::string text;
    const int code = pw::test::RunCommand(command.toStdString(), &text);
    if (output)
        *output = QString::fromStdString(text);
    return code;
}

// Encrypts plain into locked with AES-128 or AES-256; qpdf's password
// mode "auto" stores the password in PDFDocEncoding, "bytes" as its UTF-8.
void Encrypt(const QString& plain, const QString& locked, const QString& user, int bits = 128,
             const QString& mode = QStringLiteral("auto"))
{
    QString output;
    // Each QString::arg call fills the lowest remaining markers: mode and user take %1 and %2,
    // bits takes %3, and the AES flag takes %4 (empty for 256 bits). The two paths take %5 and %6.
    // The owner password is always "owner", and paths and user password are single-quoted for the
    // shell.
    ASSERT_EQ(Shell(QStringLiteral("qpdf --password-mode=%1 --encrypt '%2' owner %3 %4 -- '%5' '%6'")
                        .arg(mode, user)
                        .arg(bits)
                        .arg(bits == 128 ? QStringLiteral("--use-aes=y") : QString())
                        .arg(plain, locked),
                    &output),
              0)
        << output.toStdString();
}

// Tests that need qpdf skip, or leave out their qpdf checks, when this returns false.
bool HaveQpdf()
{
    return Shell(QStringLiteral("qpdf --version")) == 0;
}

// What one import run told its two windows.
struct TImportRun {
    QStringList PageFiles; // WM_PDF_PAGE_IMAGE to the main window, in order
    // Pages whose file did not exist yet when WM_PDF_PAGE_IMAGE arrived. An empty list shows that
    // each file was written before it was announced.
    QStringList MissingWhenAnnounced;
    QList<unsigned> Progress; // message numbers to the import window
    // Texts given to the notice callback, such as a wrong-password or damaged-file message.
    QStringList Notices;
    // How many times the password prompt ran.
    int Prompts = 0;
    // The handler's word on the pages that did not join.
    QString Unjoined;
    // Set on the first cut, so the file is cut at most once per run.
    bool Cut = false;
};

struct TImportOptions {
    QString Range{};
    bool Jpeg = true;
    // Threads is the handler's thread count. PagesBefore is the number of book pages already
    // present, which shifts the bookmark page numbers.
    int Threads = 1;
    int PagesBefore = 0;
    QString Converter{};
    QString Password{};
    int TimeLimitMs = ConverterTimeLimitMs;
    // The import window message at whose first arrival the PDF is cut to a
    // quarter, as another program might cut it; 0 for none.
    unsigned CutAt = 0;
};

class PDFImportTest : public ::testing::Test {
protected:
    // Opens pdf and, when that works, imports it into work.
    bool Import(const QString& pdf, const TImportOptions& options, TImportRun& run)
    {
        // Only page-image messages count here, and the announced file's path comes from Data.
        TMessagePort mainWindow([&](TMessage& message) {
            if (message.Msg != WM_PDF_PAGE_IMAGE)
                return;
            const QString file = message.Data.toString();
            run.PageFiles << QFileInfo(file).fileName();
            if (!QFileInfo::exists(file))
                run.MissingWhenAnnounced << QFileInfo(file).fileName();
        });
        TMessagePort importWindow([&](TMessage& message) {
            run.Progress << message.Msg;
            // The cut happens in the import window's handler the first time CutAt arrives. From
            // then on the file is a quarter of its size, rounded down.
            if (options.CutAt != 0 && message.Msg == options.CutAt && !run.Cut) {
                run.Cut = true;
                QFile(pdf).resize(QFileInfo(pdf).size() / 4);
            }
        });
        TPDFHandlerThread thread(&mainWindow, Suffix, &importWindow);
        TPDFHandler& handler = thread.Handler();
        // Each prompt answers with options.Password and returns true three times, then false from
        // the fourth prompt. A wrong password therefore gives 4 prompts and 3 notices.
        handler.SetPrompts(
            [&](QString& text) {
                ++run.Prompts;
                text = options.Password;
                return run.Prompts <= 3;
            },
            [&](const QString& text) { run.Notices << text; });
        // When Open fails, nothing below runs: no folder is made, no thread is started and no
        // outline is committed.
        if (!handler.Open(pdf))
            return false;
        handler.SetThreadCount(options.Threads);
        handler.SetFirstBookPage(options.PagesBefore);
        handler.SetConverterTimeLimit(options.TimeLimitMs);
        // Both folder paths end with '/', so file names are appended to them directly.
        QDir().mkpath(Pages());
        QDir().mkpath(Downloads());
        thread.SetConverterPath(options.Converter);
        thread.SetPageRange(options.Range);
        thread.SetJpegFormat(options.Jpeg);
        thread.SetPagesFolder(Pages());
        // Pictures and page files share the pages folder; the one-page PDFs go to downloads.
        thread.SetImagesFolder(Pages());
        thread.SetPDFFolder(Downloads());
        thread.SetTocFile(TocFile());
        thread.start();
        // Waits up to 120000 ms.
        EXPECT_TRUE(WaitForThread(&thread, 120000));
        // As the import window does once the import has finished.
        thread.CommitOutline();
        run.Unjoined = handler.UnjoinedPagesNotice();
        return true;
    }

    QString Pages() const { return FWork.file(QStringLiteral("pages/")); }
    QString Downloads() const { return FWork.file(QStringLiteral("downloads/")); }
    QString TocFile() const { return FWork.file(QStringLiteral("res/other/toc.xml")); }
    // k is the page's position in this import, counted from 1, not its PDF page number; for
    // example, base "book" and k 2 give book_2_ followed by Suffix and the extension.
    QString PageName(const QString& base, int k, const QString& extension) const
    {
        return base + QLatin1Char('_') + QString::number(k) + QLatin1Char('_') + Suffix + extension;
    }
    QString WritePDF(const QString& name, const QByteArray& bytes = MakeBookPDF())
    {
        const QString path = FSource.file(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    TempFolder FWork;
    TempFolder FSource;
};

// Titles and pages as "title=page", children in brackets.
QString Describe(const TTocItems& items)
{
    QStringList parts;
    for (const TTocItem& item : items) {
        QString text = item.value + QLatin1Char('=') + QString::number(item.page);
        if (!item.Items.isEmpty())
            text += QLatin1Char('[') + Describe(item.Items) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

// The separator is '-' when the text starts with one, otherwise ','. Empty pieces are dropped
// except the last, so "5," keeps a trailing "" while ",1,,2" keeps none.
TEST(PageRangeTest, SplitTextDropsEmptyPiecesButTheLast)
{
    const struct {
        const char* Text;
        QStringList Pieces;
    } cases[] = {
        {"1,2", {"1", "2"}}, {",1,,2", {"1", "2"}}, {"5,", {"5", ""}}, {",", {""}}, {"", {""}}, {"-5", {"5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitText(QString::fromLatin1(c.Text), QLatin1Char(c.Text[0] == '-' ? '-' : ',')), c.Pieces)
            << c.Text;
}

// Pages come in written order and each only once: in "2-4,3", page 3 stays where 2-4 put it.
// "10-12" stops at the last of 11 pages, "3-1" gives nothing, and "1-2-3" uses only its first two
// numbers.
TEST(PageRangeTest, ParsesRangesInWrittenOrderOncePerPage)
{
    const struct {
        const char* Text;
        int PageCount;
        QStringList Pages;
    } cases[] = {
        {"5,1-3", 11, {"5", "1", "2", "3"}},
        {"2-4,3", 11, {"2", "3", "4"}},
        {"10-12", 11, {"10", "11"}},
        {"3-1", 11, {}},
        {"-", 11, {}},
        {",", 11, {}},
        {"4,", 11, {"4"}},
        {"-5", 11, {"5"}},
        {"12", 11, {}},
        // Page numbers below 1 name no page.
        {"0", 11, {}},
        {"0-2", 11, {"1", "2"}},
        {"1-2-3", 11, {"1", "2"}},
        // Bounded by the document, however wide the range.
        {"1-2000000000", 3, {"1", "2", "3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePageRange(QString::fromLatin1(c.Text), c.PageCount), c.Pages) << c.Text;
}

// "5-" raises while "-5" does not: splitting "5-" keeps an empty last piece, which is no number,
// while "-5" loses its empty first piece. "99999999999" does not fit in an int.
TEST(PageRangeTest, PartsThatAreNoNumbersRaise)
{
    for (const char* text : {"5-", "1,a", "3-x", "99999999999"})
        EXPECT_THROW(ParsePageRange(QString::fromLatin1(text), 10), EConvertError) << text;
}

TEST_F(PDFImportTest, ImportsEveryPageWithItsFilesAndAnnouncesThemInOrder)
{
    const QString pdf = WritePDF(QStringLiteral("book.pdf"));
    TImportRun run;
    // Three threads work, yet the files are announced in page order.
    ASSERT_TRUE(Import(pdf, {.Threads = 3}, run));
    EXPECT_EQ(run.Prompts, 0);

    QStringList expected;
    for (int k = 1; k <= 6; ++k)
        expected << PageName(QStringLiteral("book"), k, QStringLiteral(".jpg"));
    EXPECT_EQ(run.PageFiles, expected);
    EXPECT_TRUE(run.MissingWhenAnnounced.isEmpty()) << run.MissingWhenAnnounced.join(' ').toStdString();
    for (int k = 1; k <= 6; ++k) {
        QImageReader picture(Pages() + PageName(QStringLiteral("book"), k, QStringLiteral(".jpg")));
        EXPECT_EQ(picture.format(), "jpeg") << k;
        // 300 x 400 points at 96 dpi.
        EXPECT_EQ(picture.size().width(), 400) << k;
        // 400 points x 96 / 72 = 533.3 pixels.
        EXPECT_NEAR(picture.size().height(), 533, 1) << k;
        const QString text = QString::fromUtf8(ReadFileBytes(Pages() + PageName("book", k, ".txt")));
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(k))) << text.toStdString();
        // Text files end each line with CR LF.
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
    }
    if (HaveQpdf()) {
        for (int k = 1; k <= 6; ++k) {
            const QString onePage = Downloads() + PageName(QStringLiteral("book"), k, QStringLiteral(".pdf"));
            QString output;
            EXPECT_EQ(Shell(QStringLiteral("qpdf --check '%1'").arg(onePage), &output), 0) << output.toStdString();
            EXPECT_EQ(Shell(QStringLiteral("qpdf --show-npages '%1'").arg(onePage), &output), 0);
            EXPECT_EQ(output.trimmed(), QStringLiteral("1"));
        }
    }
    // Three levels; a bookmark without a page gets 0.
    EXPECT_EQ(Describe(LoadTocFile(TocFile())),
              QStringLiteral("Chapter 1=1[Section 1.1=2[Deep=3]],Chapter 5=5,Chapter 6=6,No page=0"));
    // Each page sends one page-image, one text and one split message to the import window. With
    // JPEG output no SWF message comes, and WM_PDF_IMAGES_DONE is last.
    EXPECT_EQ(run.Progress.count(WM_PDF_PAGE_IMAGE), 6);
    EXPECT_EQ(run.Progress.count(WM_PDF_TEXT_PROGRESS), 6);
    EXPECT_EQ(run.Progress.count(WM_PDF_SPLIT_PROGRESS), 6);
    EXPECT_EQ(run.Progress.count(WM_PDF_SWF_DONE), 0);
    ASSERT_FALSE(run.Progress.isEmpty());
    EXPECT_EQ(run.Progress.last(), WM_PDF_IMAGES_DONE);
}

TEST_F(PDFImportTest, RangeNamesFilesByPositionAndPointsBookmarksAtBookPages)
{
    const QString pdf = WritePDF(QStringLiteral("report.pdf"));
    TImportRun run;
    // The book already has two pages: this import's pages are 3 to 6.
    ASSERT_TRUE(Import(pdf, {.Range = QStringLiteral("5,1-3"), .Threads = 2, .PagesBefore = 2}, run));
    // PDF pages 5, 1, 2 and 3 become files 1 to 4 and book pages 3 to 6. So Chapter 5 points at 3,
    // Chapter 1 at 4, Section 1.1 at 5 and Deep at 6, while Chapter 6 gets 0.
    ASSERT_EQ(run.PageFiles.size(), 4);
    const int pdfPages[] = {5, 1, 2, 3};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(run.PageFiles[k - 1], PageName(QStringLiteral("report"), k, QStringLiteral(".jpg")));
        const QString text = QString::fromUtf8(ReadFileBytes(Pages() + PageName("report", k, ".txt")));
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(pdfPages[k - 1]))) << k;
        if (HaveQpdf()) {
            QString output;
            const QString onePage = Downloads() + PageName(QStringLiteral("report"), k, QStringLiteral(".pdf"));
            EXPECT_EQ(Shell(QStringLiteral("qpdf --check '%1'").arg(onePage), &output), 0) << output.toStdString();
        }
    }
    // Only four pages were imported, so there is no fifth text file.
    EXPECT_FALSE(QFileInfo::exists(Pages() + PageName(QStringLiteral("report"), 5, QStringLiteral(".txt"))));
    // Page 6 of the PDF was not imported.
    EXPECT_EQ(Describe(LoadTocFile(TocFile())),
              QStringLiteral("Chapter 1=4[Section 1.1=5[Deep=6]],Chapter 5=3,Chapter 6=0,No page=0"));
}

TEST_F(PDFImportTest, SecondImportAppendsItsBookmarksAndEmptyRangeStillEnds)
{
    const QString pdf = WritePDF(QStringLiteral("book.pdf"));
    TImportRun first;
    // Range "6" with no pages before makes Chapter 6 book page 1.
    ASSERT_TRUE(Import(pdf, {.Range = QStringLiteral("6")}, first));
    TImportRun second;
    // "3-1" names no page. The import still splits and finishes, and it appends a second, all-zero
    // copy of the bookmarks to the same file.
    ASSERT_TRUE(Import(pdf, {.Range = QStringLiteral("3-1"), .PagesBefore = 1}, second));
    EXPECT_TRUE(second.PageFiles.isEmpty());
    EXPECT_TRUE(second.Progress.contains(WM_PDF_SPLIT_DONE));
    EXPECT_EQ(second.Progress.value(second.Progress.size() - 1), WM_PDF_IMAGES_DONE);
    EXPECT_EQ(Describe(LoadTocFile(TocFile())),
              QStringLiteral("Chapter 1=0[Section 1.1=0[Deep=0]],Chapter 5=0,Chapter 6=1,No page=0,"
                             "Chapter 1=0[Section 1.1=0[Deep=0]],Chapter 5=0,Chapter 6=0,No page=0"));
}

TEST_F(PDFImportTest, BookmarksThatLeadBackAreWrittenOnce)
{
    // "No page" leads back to Chapter 1, so walking the list must stop at the first bookmark it
    // has already seen.
    const QString pdf = WritePDF(QStringLiteral("loop.pdf"), MakeBookPDF(6, true));
    TImportRun run;
    ASSERT_TRUE(Import(pdf, {.Range = QStringLiteral("1")}, run));
    EXPECT_EQ(Describe(LoadTocFile(TocFile())),
              QStringLiteral("Chapter 1=1[Section 1.1=0[Deep=0]],Chapter 5=0,Chapter 6=0,No page=0"));
}

TEST_F(PDFImportTest, OneThreadAndSeveralWriteTheSameFiles)
{
    const QString pdf = WritePDF(QStringLiteral("book.pdf"), MakeBookPDF(9));
    TImportRun one;
    ASSERT_TRUE(Import(pdf, {.Threads = 1}, one));
    const QString firstPages = Pages();
    const QString firstDownloads = Downloads();
    // The second run writes into fresh folders under the same names, so both runs can be compared
    // file by file.
    QDir().rename(firstPages, FWork.file(QStringLiteral("pages1")));
    QDir().rename(firstDownloads, FWork.file(QStringLiteral("downloads1")));
    TImportRun many;
    ASSERT_TRUE(Import(pdf, {.Threads = 4}, many));
    EXPECT_EQ(one.PageFiles, many.PageFiles);

    // The saved PDFs differ only in their dates and file identifier.
    const QRegularExpression stamps(QStringLiteral("\\(D:[^)]*\\)|<[0-9A-Fa-f]{32}>"));
    const auto compare = [&](const QString& left, const QString& right) {
        const QStringList files = QDir(right).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(QDir(left).entryList(QDir::Files, QDir::Name), files);
        for (const QString& name : files) {
            // Latin-1 maps each byte to one character, so binary files are compared byte for byte.
            QString a = QString::fromLatin1(ReadFileBytes(left + QLatin1Char('/') + name));
            QString b = QString::fromLatin1(ReadFileBytes(right + QLatin1Char('/') + name));
            if (name.endsWith(QStringLiteral(".pdf"))) {
                a.replace(stamps, QStringLiteral("#"));
                b.replace(stamps, QStringLiteral("#"));
            }
            EXPECT_TRUE(a == b) << name.toStdString();
        }
    };
    compare(FWork.file(QStringLiteral("pages1")), Pages());
    compare(FWork.file(QStringLiteral("downloads1")), Downloads());
}

TEST_F(PDFImportTest, AFileCutDuringTheImportKeepsThePagesDoneAndJoinsNoOther)
{
    // Cut before any page is drawn: none joins, and one message names them all.
    const QString before = WritePDF(QStringLiteral("before.pdf"), MakeBookPDF(12));
    TImportRun cutEarly;
    // Cut when splitting ends. No page reaches the main window, yet the import window still gets
    // twelve page-image messages and the run ends with WM_PDF_IMAGES_DONE.
    ASSERT_TRUE(Import(before, {.Threads = 2, .CutAt = WM_PDF_SPLIT_DONE}, cutEarly));
    EXPECT_TRUE(cutEarly.Cut);
    EXPECT_TRUE(cutEarly.PageFiles.isEmpty()) << cutEarly.PageFiles.join(' ').toStdString();
    // The notice names the file with native separators and lists every page.
    EXPECT_TRUE(cutEarly.Unjoined.contains(QDir::toNativeSeparators(before))) << cutEarly.Unjoined.toStdString();
    EXPECT_TRUE(cutEarly.Unjoined.contains(QStringLiteral(": 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.")))
        << cutEarly.Unjoined.toStdString();
    EXPECT_TRUE(QDir(Pages()).entryList({QStringLiteral("before_*.jpg")}).isEmpty());
    ASSERT_FALSE(cutEarly.Progress.isEmpty());
    EXPECT_EQ(cutEarly.Progress.last(), WM_PDF_IMAGES_DONE);
    EXPECT_EQ(cutEarly.Progress.count(WM_PDF_PAGE_IMAGE), 12);

    // Cut once the first page is drawn: the pages drawn before stay with
    // their pictures, and every other page is named, never joined empty.
    const QString during = WritePDF(QStringLiteral("during.pdf"), MakeBookPDF(40));
    TImportRun cutLate;
    // One thread, cut when page 1 is announced, so that page was drawn before the cut.
    ASSERT_TRUE(Import(during, {.Threads = 1, .CutAt = WM_PDF_PAGE_IMAGE}, cutLate));
    EXPECT_TRUE(cutLate.Cut);
    ASSERT_FALSE(cutLate.PageFiles.isEmpty());
    EXPECT_EQ(cutLate.PageFiles.first(), PageName(QStringLiteral("during"), 1, QStringLiteral(".jpg")));
    EXPECT_TRUE(cutLate.MissingWhenAnnounced.isEmpty()) << cutLate.MissingWhenAnnounced.join(' ').toStdString();
    const QRegularExpression listed(QStringLiteral("were not imported: ([0-9, ]+)\\."));
    // Captures the page list from the notice; for example, "were not imported: 2, 3." gives "2"
    // and "3".
    const QStringList named = listed.match(cutLate.Unjoined).captured(1).split(QStringLiteral(", "));
    for (int k = 1; k <= 40; ++k) {
        const QString picture = PageName(QStringLiteral("during"), k, QStringLiteral(".jpg"));
        const bool joined = cutLate.PageFiles.contains(picture);
        // Each page is either joined or named, never both, and its picture exists only when it
        // joined.
        EXPECT_NE(joined, named.contains(QString::number(k))) << k << " " << cutLate.Unjoined.toStdString();
        EXPECT_EQ(QFileInfo::exists(Pages() + picture), joined) << k;
    }
}

TEST_F(PDFImportTest, EncryptedFileAsksForThePasswordUntilItOpens)
{
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const QString plain = WritePDF(QStringLiteral("plain.pdf"));
    const QString locked = FSource.file(QStringLiteral("locked.pdf"));
    Encrypt(plain, locked, QStringLiteral("user"));

    TImportRun run;
    // Range "2" makes PDF page 2 file position 1, so that file's text says "Page 2".
    ASSERT_TRUE(Import(locked, {.Range = QStringLiteral("2"), .Password = QStringLiteral("user")}, run));
    EXPECT_EQ(run.Prompts, 1);
    EXPECT_TRUE(run.Notices.isEmpty());
    EXPECT_EQ(run.PageFiles, QStringList{PageName(QStringLiteral("locked"), 1, QStringLiteral(".jpg"))});
    EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(Pages() + PageName("locked", 1, ".txt"))).contains("Page 2"));
    // The one-page copy is readable without any password.
    QString output;
    EXPECT_EQ(Shell(QStringLiteral("qpdf --check '%1'").arg(Downloads() + PageName("locked", 1, ".pdf")), &output), 0)
        << output.toStdString();

    TImportRun wrong;
    // With "nope", Import returns false after the fourth prompt declines; each of the three wrong
    // answers gives one notice.
    EXPECT_FALSE(Import(locked, {.Password = QStringLiteral("nope")}, wrong));
    EXPECT_EQ(wrong.Prompts, 4);
    EXPECT_EQ(wrong.Notices.size(), 3);
    EXPECT_EQ(wrong.Notices.value(0), QStringLiteral("Password is incorrect. Please try again."));
}

TEST_F(PDFImportTest, DamagedOrUnsupportedFilesGetTheirMessageWithoutAPrompt)
{
    QByteArray truncated = MakeBookPDF();
    // Only the first 40 bytes are left.
    truncated.truncate(40);
    // One byte hides the page tree's kids: the file loads with no page.
    QByteArray pageless = MakeBookPDF();
    pageless.replace("/Kids", "/Kidz");
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Says;
    } cases[] = {
        {"garbage.pdf", QByteArray("this is no PDF at all\n"), "damaged"},
        {"truncated.pdf", truncated, "damaged"},
        {"pageless.pdf", pageless, "damaged"},
        {"missing.pdf", QByteArray(), "cannot be read"},
    };
    for (const auto& c : cases) {
        const QString path = FSource.file(QString::fromLatin1(c.Name));
        // missing.pdf has no bytes and is never written, so it does not exist on disk.
        if (!c.Bytes.isEmpty())
            WriteFileBytes(path, c.Bytes);
        TImportRun run;
        EXPECT_FALSE(Import(path, {}, run)) << c.Name;
        // None of these files asks for a password.
        EXPECT_EQ(run.Prompts, 0) << c.Name;
        ASSERT_EQ(run.Notices.size(), 1) << c.Name;
        EXPECT_TRUE(run.Notices[0].contains(QString::fromLatin1(c.Says))) << run.Notices[0].toStdString();
    }
    if (HaveQpdf()) {
        const QString plain = WritePDF(QStringLiteral("plain.pdf"));
        const QString aes256 = FSource.file(QStringLiteral("aes256.pdf"));
        // AES-256 is refused with a message about encryption, with no prompt.
        Encrypt(plain, aes256, QStringLiteral("user"), 256);
        TImportRun run;
        EXPECT_FALSE(Import(aes256, {}, run));
        EXPECT_EQ(run.Prompts, 0);
        ASSERT_EQ(run.Notices.size(), 1);
        EXPECT_TRUE(run.Notices[0].contains(QStringLiteral("encryption"))) << run.Notices[0].toStdString();
    }
    // Nothing was written.
    EXPECT_FALSE(QFileInfo::exists(FWork.file(QStringLiteral("pages"))));
    EXPECT_FALSE(QFileInfo::exists(TocFile()));
}

TEST_F(PDFImportTest, ConverterGetsItsArgumentsOneByOneAndATimeLimit)
{
    const QString pdf = WritePDF(QStringLiteral("my book.pdf"));
    const QString record = FSource.file(QStringLiteral("arguments"));
    // Records its arguments and writes the SWF it was asked for.
    const QString converter = FSource.file(QStringLiteral("morswf.dll"));
    // The script appends each argument on its own line to record, then writes FWS into its last
    // argument, the SWF path.
    WriteFileBytes(converter, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n"
                                             "for last; do :; done\nprintf 'FWS' > \"$last\"\n")
                                  .arg(record)
                                  .toUtf8());
    // The script must be executable for the thread to run it.
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TImportRun run;
    ASSERT_TRUE(Import(pdf, {.Range = QStringLiteral("5"), .Jpeg = false, .Converter = converter}, run));
    const QString swf = Pages() + PageName(QStringLiteral("my book"), 1, QStringLiteral(".swf"));
    // "-p 5" names the PDF page, and the source's absolute path and the SWF path come last. The
    // space in "my book" stays inside one argument.
    EXPECT_EQ(QString::fromUtf8(ReadFileBytes(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{"-q", "-t", "-f", "-T", "9", "-j85", "-s", "internallinkfunction=true", "-G", "-p", "5",
                           "-f", QFileInfo(pdf).absoluteFilePath(), swf}));
    EXPECT_TRUE(QFileInfo::exists(swf));
    // SWF pages get a small JPEG as their thumbnail and are announced with WParam 0.
    EXPECT_EQ(run.PageFiles, QStringList{PageName(QStringLiteral("my book"), 1, QStringLiteral(".jpg"))});
    // The 150 x 200 thumbnail keeps the page's 300 x 400 proportions.
    EXPECT_EQ(QImageReader(Pages() + run.PageFiles.value(0)).size(), QSize(150, 200));
    EXPECT_TRUE(run.Progress.contains(WM_PDF_SWF_DONE));

    // A converter that hangs is stopped, and the import goes on.
    const QString hanging = FSource.file(QStringLiteral("hanging"));
    // Sleeps for 60 s while the time limit below is 300 ms, so the run only ends if the converter
    // is stopped.
    WriteFileBytes(hanging, "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TImportRun stuck;
    ASSERT_TRUE(
        Import(pdf, {.Range = QStringLiteral("1"), .Jpeg = false, .Converter = hanging, .TimeLimitMs = 300}, stuck));
    // The page is still announced after the converter is stopped.
    EXPECT_EQ(stuck.PageFiles.size(), 1);
    EXPECT_EQ(stuck.Progress.last(), WM_PDF_IMAGES_DONE);
}

TEST_F(PDFImportTest, PasswordGoesToTheConverterOnItsStandardInputNeverAsAnArgument)
{
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const QString plain = WritePDF(QStringLiteral("plain.pdf"));
    const QString record = FSource.file(QStringLiteral("arguments"));
    const QString input = FSource.file(QStringLiteral("input"));
    // Records its arguments and what it reads.
    const QString converter = FSource.file(QStringLiteral("morswf.dll"));
    // Overwrites record on each run and copies its standard input to input.
    WriteFileBytes(converter,
                   QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\ncat > '%2'\n").arg(record, input).toUtf8());
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An empty one opens the file without asking; blanks are a password too.
    for (const QString& password : {QString(), QStringLiteral("a b;$x"), QStringLiteral("  ")}) {
        SCOPED_TRACE(password.toStdString());
        QString pdf = plain;
        if (!password.isEmpty()) {
            pdf = FSource.file(QStringLiteral("locked.pdf"));
            // Each nonempty password gets its own locked copy under the same name.
            Encrypt(plain, pdf, password);
        }
        TImportRun run;
        ASSERT_TRUE(Import(
            pdf, {.Range = QStringLiteral("1"), .Jpeg = false, .Converter = converter, .Password = password}, run));
        EXPECT_EQ(run.Prompts, password.isEmpty() ? 0 : 1);
        const QStringList arguments = pw::test::TakeRecordedArguments(record);
        ASSERT_FALSE(arguments.isEmpty());
        // --password-stdin appears only when there is a password, and -P never does. The password
        // never shows in the arguments, even "a b;$x" with its shell characters.
        EXPECT_EQ(arguments.contains(QStringLiteral("--password-stdin")), !password.isEmpty());
        EXPECT_FALSE(arguments.contains(QStringLiteral("-P")));
        if (!password.isEmpty()) {
            EXPECT_FALSE(arguments.join(QLatin1Char('\n')).contains(password));
        }
        // The converter drops the line feed at the end.
        EXPECT_EQ(ReadFileBytes(input), password.isEmpty() ? QByteArray() : password.toUtf8() + '\n');
    }
}

TEST_F(PDFImportTest, AnAccentedPasswordOpensTheFileAsTheAuthorTypesIt)
{
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const QString plain = WritePDF(QStringLiteral("plain.pdf"), MakeBookPDF(2));
    for (const QString& mode : {QStringLiteral("auto"), QStringLiteral("bytes")}) {
        SCOPED_TRACE(mode.toStdString());
        const QString locked = FSource.file(QStringLiteral("locked-%1.pdf").arg(mode));
        // The same character is encrypted in both qpdf password modes, which store it in different
        // encodings.
        Encrypt(plain, locked, QStringLiteral("\u00E9"), 128, mode);
        TImportRun run;
        ASSERT_TRUE(Import(locked, {.Password = QStringLiteral("\u00E9")}, run));
        // Asked once: the first answer opens it, and every page comes in.
        EXPECT_EQ(run.Prompts, 1);
        EXPECT_TRUE(run.Notices.isEmpty()) << run.Notices.join('\n').toStdString();
        EXPECT_EQ(run.PageFiles.size(), 2);
        EXPECT_TRUE(run.MissingWhenAnnounced.isEmpty()) << run.MissingWhenAnnounced.join(' ').toStdString();
    }
}
