/*
 * Tests the PDF import window on its own and the PDF import as run from the main window.
 * ImportFormTest drives a TImportForm directly inside a temporary program folder. It opens
 * generated PDFs, collects the window's notices in FNotices and records every WM_PDF_PAGE_IMAGE
 * message posted to its port in FAnnounced. PDFPageImport works through the main window fixture:
 * it replaces the file chooser, answers prompts and boxes with PDFImportAnswerer, and then checks
 * the chapter's pages, the outline, the table-of-contents file and the downloads folder. A test
 * that must act while a modal window runs does so from a QTimer, either a zero-delay single shot
 * before exec() or a polling timer that looks up the active modal widget.
 */
#include "MainWindowFixture.h"
#include "MessageBoxAnswerer.h"
#include "PDFImportAnswerer.h"
#include "app/dialogs/frmImport.h"
#include "app/windows/Main.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "import/PDFBookFile.h"
#include "import/PDFHandlerThread.h"
#include "import/uPDFHandler.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/WindowMessages.h"
#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace pw {
namespace {

// Fixed suffix handed to every form. The tests expect it in each rendered page file name between
// the page number and the extension, as in five_4_ + Suffix + .jpg.
const QString Suffix = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Each test gets its own temporary folder. SetUp makes it the program folder and TearDown resets
// the program folder to an empty string, so no test leaves it pointing at a folder that is about
// to be removed.
class ImportFormTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(FDir.path()); }
    void TearDown() override { SetProgramFolder(QString()); }

    // Writes a generated book PDF with the given page count into FDir and returns its path. The
    // file's base name becomes the prefix of the page files the tests expect, so five.pdf yields
    // five_4_... for page 4.
    QString WritePDF(const QString& name, int pages)
    {
        const QString path = FDir.file(name);
        test::WriteFileBytes(path, test::MakeBookPDF(pages));
        return path;
    }
    // A window with the PDF opened, its messages to the author kept.
    std::unique_ptr<TImportForm> OpenForm(const QString& pdf)
    {
        // The form posts its page messages to FMainPort, so every page it renders ends up in
        // FAnnounced.
        auto form = std::make_unique<TImportForm>(&FMainPort, Suffix);
        // Notices go into FNotices instead of a message box, so tests can count them and read
        // their text.
        form->SetNotice([this](const QString& text) { FNotices << text; });
        form->EdtFileName->setText(pdf);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a failed open is recorded and the form is still returned.
        EXPECT_TRUE(form->OpenPDF());
        // The tests read lbPageCount and tbPage only after this call.
        form->ShowPageCount();
        return form;
    }

    test::TempFolder FDir;
    QStringList FNotices;
    QStringList FAnnounced;
    // Hook a test sets to act in the middle of an import. It runs after the file name has been
    // appended, so FAnnounced.size() == 1 inside it means the first page has just arrived.
    std::function<void()> FOnPage;
    // Only WM_PDF_PAGE_IMAGE counts. Its Data holds the rendered page's path, and only the file
    // name is kept, so comparisons ignore the pages folder.
    TMessagePort FMainPort{[this](TMessage& message) {
        if (message.Msg != WM_PDF_PAGE_IMAGE)
            return;
        FAnnounced << QFileInfo(message.Data.toString()).fileName();
        if (FOnPage)
            FOnPage();
    }};
};

TEST_F(ImportFormTest, OpeningShowsTheFirstPageAndThePageCount)
{
    // A one-page file leaves the page slider disabled because there is no other page to move to.
    auto one = OpenForm(WritePDF(QStringLiteral("one.pdf"), 1));
    // Pictures by default: no reader here shows SWF pages.
    EXPECT_EQ(one->CbxFormat->currentText(), QStringLiteral("JPEG"));
    // With the default JPEG format, the rasterize choice is disabled.
    EXPECT_FALSE(one->CbxRasterize->isEnabled());
    EXPECT_EQ(one->lbPageCount->text(), QStringLiteral("1"));
    EXPECT_FALSE(one->tbPage->isEnabled());
    // A non-null pixmap shows that the first page was rendered into the preview as the window
    // opened.
    EXPECT_FALSE(one->ImgPDF->pixmap().isNull());

    auto five = OpenForm(WritePDF(QStringLiteral("five.pdf"), 5));
    EXPECT_EQ(five->lbPageCount->text(), QStringLiteral("5"));
    EXPECT_TRUE(five->tbPage->isEnabled());
    // Moving the slider writes its value into the page field and renders that page for the
    // preview.
    five->tbPage->setValue(4);
    EXPECT_EQ(five->EdtPageId->text(), QStringLiteral("4"));
    // The preview page is rendered into the work pages folder under its page number.
    EXPECT_TRUE(QFileInfo::exists(GetPagesFolder(true) + QStringLiteral("five_4_") + Suffix + QStringLiteral(".jpg")));
    // A page past the end (9 of 5) and a non-number are both taken silently; the check below shows
    // that neither raised a notice.
    five->EdtPageId->setText(QStringLiteral("9"));
    five->EdtPageId->setText(QStringLiteral("x"));
    EXPECT_TRUE(FNotices.isEmpty());

    // An author who types a page number ends it with Enter: the window shows
    // that page and stays open.
    five->show();
    five->EdtPageId->setFocus();
    five->EdtPageId->setText(QStringLiteral("2"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(five->EdtPageId, &enter);
    EXPECT_TRUE(five->isVisible());
    EXPECT_EQ(five->tbPage->value(), 2);
    five->hide();
}

TEST_F(ImportFormTest, OpenShowsThePDFItselfInTheDesktopsViewer)
{
    // The space in the file name checks that the opener receives the path as a fully encoded file
    // URL.
    const QString pdf = WritePDF(QStringLiteral("my book.pdf"), 2);
    auto form = OpenForm(pdf);
    const QString opened = FDir.file(QStringLiteral("opened"));
    const QString opener = FDir.file(QStringLiteral("open.sh"));
    const QString failing = FDir.file(QStringLiteral("failing.sh"));
    const QString missing = FDir.file(QStringLiteral("no-opener"));
    // Each recorder script writes its arguments to the named file. The second script also ends
    // with status 1, which the expected message quotes.
    test::WriteArgumentRecorder(opener, opened);
    test::WriteArgumentRecorder(failing, FDir.file(QStringLiteral("failing.args")), 1);
    // %1 is the PDF, %2 the reason and %3 the folder that holds it.
    const QString failed = QStringLiteral("The file \"%1\" could not be opened: %2. It is in \"%3\".");
    // chopped(1) drops the last character of FDir.path(), so the folder matches the way the
    // message names it.
    const QString folder = FDir.path().chopped(1);
    // Each case pairs an opener program with the expected box text. An empty text means the open
    // succeeds and no box may appear.
    const std::pair<QString, QString> cases[] = {
        {opener, {}},
        {failing, failed.arg(pdf, QStringLiteral("the opener \"%1\" ended with error status 1").arg(failing), folder)},
        {missing,
         failed.arg(pdf, QStringLiteral("no program to open it was found (\"%1\" is not installed)").arg(missing),
                    folder)},
    };
    test::MessageBoxAnswerer boxes;
    for (const auto& [program, text] : cases) {
        SCOPED_TRACE(program.toStdString());
        // Cleared per case so that each case sees only its own boxes.
        boxes.Seen.clear();
        SetDesktopOpenProgram(program);
        form->BtnOpen->click();
        if (text.isEmpty()) {
            // A successful open is checked from the recorded arguments right after the click.
            // Events then run for a while so that a late error box would still be caught.
            EXPECT_EQ(test::TakeRecordedArguments(opened),
                      QStringList{QUrl::fromLocalFile(pdf).toString(QUrl::FullyEncoded)});
            test::ProcessEventsFor();
            EXPECT_TRUE(boxes.Seen.isEmpty()) << boxes.Seen.join(QLatin1Char('\n')).toStdString();
        } else {
            // The failure box arrives after the click returns, so events are processed until one
            // appears. The recorder prefixes each box text with its kind, here Error.
            test::ProcessEventsUntil([&boxes] { return !boxes.Seen.isEmpty(); });
            EXPECT_EQ(boxes.Seen, QStringList{QStringLiteral("Error|") + text});
        }
    }
    // Restores the default openers so that later tests do not run the recorder scripts.
    ResetDesktopPrograms();
}

TEST_F(ImportFormTest, QualityControlsFollowEachOther)
{
    auto form = OpenForm(WritePDF(QStringLiteral("q.pdf"), 1));
    // The quality starts at 85.
    EXPECT_EQ(form->Quality(), 85);
    // The spin box, the slider and the preset combo follow one another. 70 selects "Medium Quality
    // " (with a trailing space), preset index 3 sets 30, and 100 brings the combo back to index 0.
    form->EdtQuality->setValue(70);
    EXPECT_EQ(form->TbQuality->value(), 70);
    EXPECT_EQ(form->CbxQuality->currentText(), QStringLiteral("Medium Quality "));
    form->CbxQuality->setCurrentIndex(3);
    EXPECT_EQ(form->TbQuality->value(), 30);
    EXPECT_EQ(form->EdtQuality->value(), 30);
    form->TbQuality->setValue(100);
    EXPECT_EQ(form->CbxQuality->currentIndex(), 0);
    EXPECT_EQ(form->Quality(), 100);

    // Format index 0 enables the rasterize choice and index 1 disables it.
    form->CbxFormat->setCurrentIndex(0);
    EXPECT_TRUE(form->CbxRasterize->isEnabled());
    form->CbxFormat->setCurrentIndex(1);
    EXPECT_FALSE(form->CbxRasterize->isEnabled());
}

TEST_F(ImportFormTest, ARangeThatDoesNotReadIsRefusedBeforeAnythingStarts)
{
    auto form = OpenForm(WritePDF(QStringLiteral("r.pdf"), 6));
    form->rbCustom->setChecked(true);
    // The open-ended "5-" cannot be parsed, so it is refused with a notice that says it is not
    // valid.
    form->EdtPageRange->setText(QStringLiteral("5-"));
    // BtnOKClick is called directly, so the range check has run and its notice is in FNotices by
    // the time it returns.
    form->BtnOKClick();
    ASSERT_EQ(FNotices.size(), 1);
    EXPECT_TRUE(FNotices[0].contains(QStringLiteral("not valid"))) << FNotices[0].toStdString();
    // The worker is neither running nor finished, meaning it never started. OK and the range group
    // stay enabled for another try.
    EXPECT_FALSE(form->Thread().isRunning());
    EXPECT_FALSE(form->Thread().isFinished());
    EXPECT_TRUE(form->BtnOK->isEnabled());
    EXPECT_TRUE(form->GbPageRanges->isEnabled());
}

TEST_F(ImportFormTest, ARangeThatSelectsNoPageIsToldAndTheWindowStaysOpen)
{
    auto form = OpenForm(WritePDF(QStringLiteral("three.pdf"), 3));
    form->rbCustom->setChecked(true);
    // In a three-page file, none of these ranges selects a page. Each one gets exactly one notice
    // that quotes the range in double quotes and names "3 pages".
    for (const char* range : {"9-99", "12-0", "0", "4,7-9"}) {
        FNotices.clear();
        form->EdtPageRange->setText(QString::fromLatin1(range));
        form->BtnOKClick();
        ASSERT_EQ(FNotices.size(), 1) << range;
        EXPECT_TRUE(FNotices[0].contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(range))))
            << FNotices[0].toStdString();
        EXPECT_TRUE(FNotices[0].contains(QStringLiteral("3 pages"))) << FNotices[0].toStdString();
        EXPECT_FALSE(form->Thread().isRunning()) << range;
        EXPECT_FALSE(form->Thread().isFinished()) << range;
        EXPECT_TRUE(form->BtnOK->isEnabled()) << range;
        EXPECT_TRUE(form->GbPageRanges->isEnabled()) << range;
    }
    // No page was rendered for any of the refused ranges.
    EXPECT_TRUE(FAnnounced.isEmpty());

    // A range that names pages past the end keeps those within it.
    FNotices.clear();
    // 5 lies past the end and is dropped without a notice, which leaves pages 1 and 2.
    form->EdtPageRange->setText(QStringLiteral("5,1-2"));
    // exec() blocks in its own event loop, so OK is clicked from a zero-delay timer that fires
    // once that loop runs. exec() returns mrPDFImportFinished when the import completes.
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    EXPECT_EQ(form->exec(), mrPDFImportFinished);
    EXPECT_TRUE(FNotices.isEmpty()) << FNotices.join('\n').toStdString();
    EXPECT_EQ(FAnnounced, (QStringList{QStringLiteral("three_1_") + Suffix + QStringLiteral(".jpg"),
                                       QStringLiteral("three_2_") + Suffix + QStringLiteral(".jpg")}));
}

TEST_F(ImportFormTest, OKImportsTheRangeAndCloses)
{
    auto form = OpenForm(WritePDF(QStringLiteral("book.pdf"), 6));
    form->rbCustom->setChecked(true);
    // Selects four of six pages. They are announced as files numbered 1 to 4, so book_4_ is the
    // last file even though source page 5 is among them.
    form->EdtPageRange->setText(QStringLiteral("5,1-3"));
    form->CbxFormat->setCurrentIndex(1);
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    EXPECT_EQ(form->exec(), mrPDFImportFinished);
    EXPECT_EQ(FAnnounced.size(), 4);
    EXPECT_EQ(FAnnounced.value(0), QStringLiteral("book_1_") + Suffix + QStringLiteral(".jpg"));
    EXPECT_EQ(FAnnounced.value(3), QStringLiteral("book_4_") + Suffix + QStringLiteral(".jpg"));
    // When the import is done, the bar stands at 100 and OK stays disabled.
    EXPECT_EQ(form->PbProgress()->value(), 100);
    EXPECT_FALSE(form->BtnOK->isEnabled());
    EXPECT_TRUE(FNotices.isEmpty());
}

// Keys as the author types them into a widget that has the focus.
void TypeKeys(QWidget* widget, const QString& keys)
{
    for (const QChar key : keys) {
        // Each key is sent as a press and a release that carry the character as event text, which
        // a line edit inserts. sendEvent delivers straight to the widget, so the widget does not
        // need real focus.
        QKeyEvent press(QEvent::KeyPress, key.unicode(), Qt::NoModifier, QString(key));
        QKeyEvent release(QEvent::KeyRelease, key.unicode(), Qt::NoModifier, QString(key));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

TEST_F(ImportFormTest, ARangePastedWhileAllIsCheckedChecksCustom)
{
    auto form = OpenForm(WritePDF(QStringLiteral("four.pdf"), 4));
    ASSERT_TRUE(form->rbAllPages->isChecked());
    // Set by the program, the field leaves the choice alone.
    form->EdtPageRange->setText(QStringLiteral("2"));
    EXPECT_TRUE(form->rbAllPages->isChecked());
    form->EdtPageRange->clear();
    QApplication::clipboard()->setText(QStringLiteral("1,3"));
    // Unlike setText above, a paste counts as the author's edit and switches the choice to Custom.
    form->EdtPageRange->paste();
    EXPECT_EQ(form->EdtPageRange->text(), QStringLiteral("1,3"));
    EXPECT_TRUE(form->rbCustom->isChecked());
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    EXPECT_EQ(form->exec(), mrPDFImportFinished);
    // Files are numbered in the order the pages join.
    EXPECT_EQ(FAnnounced, (QStringList{QStringLiteral("four_1_") + Suffix + QStringLiteral(".jpg"),
                                       QStringLiteral("four_2_") + Suffix + QStringLiteral(".jpg")}));
}

TEST_F(ImportFormTest, PagesLostToAFileCutDuringTheImportAreToldInOneMessage)
{
    const QString pdf = WritePDF(QStringLiteral("cut.pdf"), 40);
    auto form = OpenForm(pdf);
    // With one worker thread the pages render one after another, so cutting the file after the
    // first page leaves the later pages to fail.
    form->Handler().SetThreadCount(1);
    // Another program cuts the file once the first page has joined.
    FOnPage = [&] {
        // The file is cut to a quarter of its size once, when exactly one page has been announced;
        // later pages make the count larger than 1.
        if (FAnnounced.size() == 1)
            QFile(pdf).resize(QFileInfo(pdf).size() / 4);
    };
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    EXPECT_EQ(form->exec(), mrPDFImportFinished);
    ASSERT_FALSE(FAnnounced.isEmpty());
    // Every page that was announced has its file in the pages folder, even after the cut.
    for (const QString& file : FAnnounced)
        EXPECT_TRUE(QFileInfo::exists(GetPagesFolder(true) + file)) << file.toStdString();
    // The pages drawn before the cut may be all of them on a fast machine.
    ASSERT_EQ(FNotices.size(), FAnnounced.size() < 40 ? 1 : 0) << FNotices.join('\n').toStdString();
    if (!FNotices.isEmpty()) {
        // The single notice names the PDF with native separators and ends with the total page
        // count, 40.
        EXPECT_TRUE(FNotices[0].contains(QDir::toNativeSeparators(pdf))) << FNotices[0].toStdString();
        EXPECT_TRUE(FNotices[0].endsWith(QStringLiteral(", 40."))) << FNotices[0].toStdString();
    }
}

// A file whose page tree's root (object 2) has rootEntries; objects 10 to 14
// are pages saying "Page 1" to "Page 5", and more adds or replaces objects.
QByteArray PageTreePDF(const std::string& rootEntries, const std::map<int, std::string>& more = {})
{
    test::TPDFFileBuilder file;
    // Object 1 is the catalog, object 2 the root built from rootEntries, and object 3 a Helvetica
    // font used by the pages. Object 3 also serves cases as a ready non-page object for a kids
    // array to point at.
    std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {2, "<< /Type /Pages " + rootEntries + " >>"},
                                       {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
    // Page i+1 is object 10+i and draws from stream 30+i. For example, page 3 is object 12 and
    // draws "Page 3" from stream 32.
    for (int i = 0; i < 5; ++i)
        objects[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          std::to_string(30 + i) + " 0 R >>";
    // Entries in more are applied after the defaults, so they can replace any default object,
    // pages included.
    for (const auto& [number, body] : more)
        objects[number] = body;
    for (const auto& [number, body] : objects)
        file.Object(number, body);
    for (int i = 0; i < 5; ++i)
        file.Stream(30 + i, "BT /F1 24 Tf 40 300 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    file.Finish("/Root 1 0 R");
    return QByteArray::fromStdString(file.Bytes);
}

TEST_F(ImportFormTest, PagesOfADamagedPageTreeAreToldOnceBeforeTheImport)
{
    // Opening of an intermediate Pages node under the root. Each case closes it with its own Kids
    // and Count.
    const std::string node = "<< /Type /Pages /Parent 2 0 R ";
    // One damaged-tree case. Root holds the root node's entries, More holds added objects, and
    // Pages is the page count the window must show.
    struct TCase {
        const char* Name;
        std::string Root;
        std::map<int, std::string> More;
        int Pages;
        // What follows "is damaged: "; none for a file whose pages all read.
        const char* Told;
    };
    // Object 99 never exists. The lost count is Count minus the pages read when Count is
    // believable: "count" has 5 - 2 = 3, and "nested" has 4 - 3 = 1. Where Count exceeds the
    // file's objects or is absent, the text switches to "at least" with the number of kids that
    // failed to read. "cycle" points node 20 back at the root. The last two cases read all their
    // kids and expect no notice, even with an absurd Count.
    const TCase cases[] = {
        {"missing",
         "/Kids [10 0 R 99 0 R 11 0 R] /Count 3",
         {},
         2,
         "1 of its 3 pages could not be read. Only the 2 pages that could be read will be imported."},
        {"font", "/Kids [10 0 R 3 0 R 11 0 R] /Count 3", {}, 2, "1 of its 3 pages"},
        {"array", "/Kids [10 0 R 20 0 R 11 0 R] /Count 3", {{20, "[10 0 R]"}}, 2, "1 of its 3 pages"},
        {"unparsable", "/Kids [10 0 R 20 0 R 11 0 R] /Count 3", {{20, "@@ /Type /Page"}}, 2, "1 of its 3 pages"},
        {"count", "/Kids [10 0 R 11 0 R] /Count 5", {}, 2, "3 of its 5 pages"},
        {"one left",
         "/Kids [10 0 R] /Count 3",
         {},
         1,
         "2 of its 3 pages could not be read. Only the one page that could be read will be imported."},
        {"nested",
         "/Kids [10 0 R 20 0 R] /Count 4",
         {{20, node + "/Kids [11 0 R 99 0 R 12 0 R] /Count 3 >>"}},
         3,
         "1 of its 4 pages could not be read. Only the 3 pages"},
        {"cycle",
         "/Kids [10 0 R 20 0 R] /Count 3",
         {{20, node + "/Kids [11 0 R 2 0 R] /Count 2 >>"}},
         2,
         "1 of its 3 pages"},
        // A damaged reference ends the array, and the dictionary, where it stands.
        {"cut kids", "/Count 3 /Kids [10 0 R 11 0 S 12 0 R]", {}, 1, "2 of its 3 pages"},
        // More pages than the file has objects: the kids tell what they can.
        {"count above objects",
         "/Kids [10 0 R 99 0 R 11 0 R 3 0 R] /Count 170",
         {},
         2,
         "at least 2 of its pages could not be read. Only the 2 pages"},
        {"no counts", "/Kids [10 0 R 20 0 R]", {{20, node + "/Kids [99 0 R 98 0 R] >>"}}, 1, "at least 2 of its pages"},
        {"no root count",
         "/Kids [10 0 R 20 0 R 12 0 R]",
         {{20, node + "/Kids [11 0 R] /Count 4 >>"}},
         3,
         "at least 3 of its pages"},
        {"direct items",
         "/Kids [10 0 R 7 0 /R 11 0 R (x) <<>> 12 0 R] /Count 2000000000",
         {},
         3,
         "at least 2 of its pages"},
        {"absurd count, kids read", "/Kids [10 0 R 11 0 R] /Count 2000000000", {}, 2, nullptr},
        {"intact", "/Kids [10 0 R 20 0 R] /Count 3", {{20, node + "/Kids [11 0 R 12 0 R] /Count 2 >>"}}, 3, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FNotices.clear();
        // The same file name is reused and overwritten by every case.
        const QString pdf = FDir.file(QStringLiteral("tree.pdf"));
        test::WriteFileBytes(pdf, PageTreePDF(c.Root, c.More));
        auto form = OpenForm(pdf);
        // The label and the slider maximum give the pages that read, not the tree's Count.
        EXPECT_EQ(form->lbPageCount->text(), QString::number(c.Pages));
        EXPECT_EQ(form->tbPage->maximum(), c.Pages);
        if (!c.Told) {
            EXPECT_TRUE(FNotices.isEmpty()) << FNotices.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(FNotices.size(), 1) << FNotices.join('\n').toStdString();
        // The notice begins with the native path and "is damaged: ", followed by the case's text.
        EXPECT_TRUE(FNotices[0].startsWith(QStringLiteral("The file \"%1\" is damaged: %2")
                                               .arg(QDir::toNativeSeparators(pdf), QString::fromLatin1(c.Told))))
            << FNotices[0].toStdString();
    }

    // Said once: the import of what reads says nothing more.
    const QString pdf = FDir.file(QStringLiteral("nested.pdf"));
    test::WriteFileBytes(
        pdf, PageTreePDF("/Kids [10 0 R 20 0 R] /Count 4", {{20, node + "/Kids [11 0 R 99 0 R 12 0 R] /Count 3 >>"}}));
    FNotices.clear();
    auto form = OpenForm(pdf);
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    EXPECT_EQ(form->exec(), mrPDFImportFinished);
    // The three readable pages import, and the only notice is still the one raised when the file
    // was opened.
    EXPECT_EQ(FAnnounced.size(), 3);
    EXPECT_EQ(FNotices.size(), 1) << FNotices.join('\n').toStdString();

    // A file of which no page reads is refused.
    FNotices.clear();
    // Neither kid is a page (99 does not exist and 3 is a font), so no page reads.
    test::WriteFileBytes(pdf, PageTreePDF("/Kids [99 0 R 3 0 R] /Count 2"));
    // Built by hand instead of through OpenForm, whose EXPECT_TRUE on OpenPDF would fail for this
    // file.
    TImportForm refused(&FMainPort, Suffix);
    refused.SetNotice([this](const QString& text) { FNotices << text; });
    refused.EdtFileName->setText(pdf);
    EXPECT_FALSE(refused.OpenPDF());
    ASSERT_EQ(FNotices.size(), 1);
    EXPECT_TRUE(FNotices[0].contains(QStringLiteral("is damaged or is not a PDF document")))
        << FNotices[0].toStdString();
}

TEST_F(ImportFormTest, CancelAfterOKWaitsForTheWorkerWithTheWindowOpen)
{
    auto form = OpenForm(WritePDF(QStringLiteral("long.pdf"), 40));
    form->Handler().SetThreadCount(1);
    form->CbxFormat->setCurrentIndex(1);
    bool openWhileWaiting = false;
    // Cancel is pressed from the page hook after the first page, while the worker still runs. At
    // that point the window must still be shown, in its cancelling state, with Cancel disabled so
    // it cannot be pressed a second time.
    FOnPage = [&] {
        if (FAnnounced.size() == 1) {
            form->BtnCancel()->click();
            openWhileWaiting = form->isVisible() && form->Cancelling() && !form->BtnCancel()->isEnabled();
        }
    };
    QTimer::singleShot(0, form.get(), [&] { form->BtnOK->click(); });
    // exec() returns only after the worker has stopped, so the thread is finished. The cancelling
    // text stays in the message label.
    EXPECT_EQ(form->exec(), mrPDFImportCancelled);
    EXPECT_TRUE(openWhileWaiting);
    EXPECT_TRUE(form->Thread().isFinished());
    EXPECT_EQ(form->Message()->text(), QStringLiteral("Cancelling, please wait\u2026"));
    EXPECT_LT(FAnnounced.size(), 40);

    // Before OK, Cancel closes at once.
    auto idle = OpenForm(WritePDF(QStringLiteral("idle.pdf"), 2));
    // Before OK there is no worker, so Cancel ends exec() with mrPDFImportCancelled straight away.
    QTimer::singleShot(0, idle.get(), [&] { idle->BtnCancel()->click(); });
    EXPECT_EQ(idle->exec(), mrPDFImportCancelled);
}

using test::PDFImportAnswerer;

// Uses the main window fixture, which supplies FForm and a program copy FProgram.
class PDFPageImport : public test::MainWindowTest {};

TEST_F(PDFPageImport, PagesComeInPageOrderWithTheirFilesAndContents)
{
    const QString pdf = FProgram.file(QStringLiteral("in/guide.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    test::WriteFileBytes(pdf, test::MakeBookPDF(6));
    // Replacing the chooser lets BtnImport get this file without a file dialog.
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });
    // The window's own choices: an author who keeps them gets picture pages.
    PDFImportAnswerer answerer{QString(), -1};
    FForm->BtnImport->click();
    // A plain, intact file raises no password prompt and no box.
    EXPECT_TRUE(answerer.Prompts.isEmpty());
    EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();

    TMPages& pages = *FForm->Chapter()->Pages;
    ASSERT_EQ(pages.Count(), 6);
    ASSERT_EQ(FForm->PvPage->count(), 6);
    for (int i = 0; i < 6; ++i) {
        const TMPage& page = *pages.GetItem(i);
        // Each page's print file is named after the source file and its page number counted from
        // 1, followed by "_{" where the suffix begins.
        EXPECT_TRUE(QFileInfo(page.print).fileName().startsWith(QStringLiteral("guide_%1_{").arg(i + 1)))
            << page.print.toStdString();
        EXPECT_TRUE(page.print.endsWith(QStringLiteral(".jpg"))) << page.print.toStdString();
        // 300 x 400 points at 96/72 pixels per point gives 400 by 533.3, and the expected height
        // is 534.
        EXPECT_EQ(QImageReader(page.print).size(), QSize(400, 534)) << page.print.toStdString();
        EXPECT_TRUE(test::ReadFileBytes(page.searchtxt).contains(QStringLiteral("Page %1").arg(i + 1).toUtf8()));
        EXPECT_TRUE(QFileInfo::exists(page.download)) << page.download.toStdString();
    }
    // The first page fixed the page size: 300 x 400 points at 96 dpi.
    EXPECT_EQ(FForm->Project()->pagewidth, 400);
    // The source PDF is copied byte for byte into the downloads folder as book.pdf, which becomes
    // the book's download.
    EXPECT_EQ(FForm->OpenBook()->download, GetDownloadsFolder(true) + QStringLiteral("book.pdf"));
    EXPECT_EQ(test::ReadFileBytes(FForm->OpenBook()->download), test::ReadFileBytes(pdf));
    // The book's first bookmark becomes the first outline entry.
    ASSERT_GE(FForm->VsOutline->topLevelItemCount(), 1);
    EXPECT_EQ(FForm->VsOutline->topLevelItem(0)->text(0), QStringLiteral("Chapter 1"));
}

TEST_F(PDFPageImport, SWFPagesComeFromTheConverterWithTheirThumbnails)
{
    // The converter library is copied into the program copy. With it in place, this import gives
    // .swf pages.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PW_PROGRAM_DIR) + QStringLiteral("morswf.dll"),
                            FProgram.file(QStringLiteral("morswf.dll"))));
    const QString pdf = FProgram.file(QStringLiteral("in/movie.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    test::WriteFileBytes(pdf, test::MakeBookPDF(3));
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });
    PDFImportAnswerer answerer{QString(), 0};
    FForm->BtnImport->click();
    EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();
    TMPages& pages = *FForm->Chapter()->Pages;
    ASSERT_EQ(pages.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TMPage& page = *pages.GetItem(i);
        EXPECT_TRUE(page.print.endsWith(QStringLiteral(".swf"))) << page.print.toStdString();
        // FWS and CWS are the signatures of uncompressed and zlib-compressed SWF files.
        EXPECT_TRUE(test::ReadFileBytes(page.print).startsWith("FWS") ||
                    test::ReadFileBytes(page.print).startsWith("CWS"));
        // Each movie has a .jpg thumbnail beside it with the same base name.
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(page.print).path() + QLatin1Char('/') +
                                      QFileInfo(page.print).completeBaseName() + QStringLiteral(".jpg")));
    }
    // The first movie's stage fixes the page size.
    EXPECT_EQ(FForm->Project()->pagewidth, 300);
    EXPECT_EQ(FForm->Project()->pageheight, 400);
}

TEST_F(PDFPageImport, EncryptedAsksOnceDamagedIsToldAndChangesNothing)
{
    if (test::RunCommand("qpdf --version") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    const QString plain = FProgram.file(QStringLiteral("in/plain.pdf"));
    const QString locked = FProgram.file(QStringLiteral("in/locked.pdf"));
    QDir().mkpath(QFileInfo(plain).path());
    test::WriteFileBytes(plain, test::MakeBookPDF(2));
    // qpdf writes a copy encrypted with 128-bit AES whose user password is "user".
    ASSERT_EQ(test::RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- '" + plain.toStdString() + "' '" +
                               locked.toStdString() + "'"),
              0);
    const QString damaged = FProgram.file(QStringLiteral("in/damaged.pdf"));
    // A PDF header followed by text, with no objects to read.
    test::WriteFileBytes(damaged, "%PDF-1.4\nthis is not the rest of a PDF\n");

    // Captured by reference, so changing chosen later changes what the chooser returns.
    QString chosen = damaged;
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{chosen}; });
    {
        PDFImportAnswerer answerer{QStringLiteral("user")};
        FForm->BtnImport->click();
        // The damaged file is refused before any password is asked for, with exactly one box that
        // says it is damaged.
        EXPECT_TRUE(answerer.Prompts.isEmpty());
        ASSERT_EQ(answerer.Boxes.size(), 1);
        EXPECT_TRUE(answerer.Boxes[0].contains(QStringLiteral("damaged"))) << answerer.Boxes[0].toStdString();
    }
    // The refused file added no page and wrote no table-of-contents file.
    EXPECT_EQ(FForm->Chapter()->Pages->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(GetTocFile(true)));

    chosen = locked;
    PDFImportAnswerer answerer{QStringLiteral("user")};
    FForm->BtnImport->click();
    // The encrypted file asks for a password once, under the "PDF Security" title. The answer
    // opens it and both pages import.
    EXPECT_EQ(answerer.Prompts, QStringList{"PDF Security|Password:"});
    EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();
    EXPECT_EQ(FForm->Chapter()->Pages->Count(), 2);
}

TEST_F(PDFPageImport, PagesOfADamagedFileThatDoNotReadAreToldInOneBox)
{
    const QString pdf = FProgram.file(QStringLiteral("in/damaged.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    // The middle kid refers to object 99, which does not exist, so pages 1 and 3 read.
    test::WriteFileBytes(pdf, PageTreePDF("/Kids [10 0 R 99 0 R 12 0 R] /Count 3"));
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });
    PDFImportAnswerer answerer{QString()};
    FForm->BtnImport->click();
    // From the main window, the damage notice appears as one Information box with the absolute
    // native path.
    EXPECT_EQ(answerer.Boxes,
              QStringList{QStringLiteral("Information|The file \"%1\" is damaged: 1 of its 3 pages could not be read. "
                                         "Only the 2 pages that could be read will be imported.")
                              .arg(QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath()))});
    TMPages& pages = *FForm->Chapter()->Pages;
    ASSERT_EQ(pages.Count(), 2);
    // The second imported page carries "Page 3", because object 99 stood where page 2 would be.
    EXPECT_TRUE(test::ReadFileBytes(pages.GetItem(0)->searchtxt).contains("Page 1"));
    EXPECT_TRUE(test::ReadFileBytes(pages.GetItem(1)->searchtxt).contains("Page 3"));
}

// A file that qpdf writes from one of ours, with one byte changed by damage.
QByteArray QpdfWritten(const test::ProgramCopy& folder, const QByteArray& source, const char* from, const char* to)
{
    const QString in = folder.file(QStringLiteral("in/source.pdf"));
    const QString out = folder.file(QStringLiteral("in/written.pdf"));
    QDir().mkpath(QFileInfo(in).path());
    test::WriteFileBytes(in, source);
    // Object streams are disabled so that objects and cross-reference entries stay as plain text
    // the byte search can find.
    EXPECT_EQ(test::RunCommand("qpdf --object-streams=disable '" + in.toStdString() + "' '" + out.toStdString() + "'"),
              0);
    QByteArray bytes = test::ReadFileBytes(out);
    // Only the first occurrence of from is replaced.
    const qsizetype at = bytes.indexOf(from);
    EXPECT_GE(at, 0) << from;
    // to is read for strlen(from) bytes, so it can contain an embedded NUL, as " 00000 n\0\n"
    // does. from and to must therefore be the same length, as "/Kids" and "/Kidz" are.
    bytes.replace(at, qsizetype(std::strlen(from)), QByteArray(to, qsizetype(std::strlen(from))));
    return bytes;
}

TEST_F(PDFPageImport, AFileWithNoPageChangesNothingAndANulForABlankLosesNoPage)
{
    if (test::RunCommand("qpdf --version") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    const QString pageless = FProgram.file(QStringLiteral("in/pageless.pdf"));
    const QString nul = FProgram.file(QStringLiteral("in/nul.pdf"));
    // The page tree's kids hidden: the file loads, but with no page.
    test::WriteFileBytes(pageless, QpdfWritten(FProgram, test::MakeBookPDF(5), "/Kids", "/Kidz"));
    // A NUL where the blank after the first in-use entry's type belongs.
    test::WriteFileBytes(nul, QpdfWritten(FProgram, test::MakeBookPDF(5), " 00000 n \n", " 00000 n\0\n"));

    QString chosen = pageless;
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{chosen}; });
    {
        PDFImportAnswerer answerer{QString()};
        FForm->BtnImport->click();
        ASSERT_EQ(answerer.Boxes.size(), 1) << answerer.Boxes.join('\n').toStdString();
        EXPECT_TRUE(answerer.Boxes[0].contains(QStringLiteral("damaged"))) << answerer.Boxes[0].toStdString();
    }
    // The pageless file changes nothing: no pages, no outline, no table of contents, no download
    // copy and no download name on the book.
    EXPECT_EQ(FForm->Chapter()->Pages->Count(), 0);
    EXPECT_EQ(FForm->VsOutline->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(GetTocFile(true)));
    EXPECT_FALSE(QFileInfo::exists(GetDownloadsFolder(true) + QStringLiteral("book.pdf")));
    EXPECT_TRUE(FForm->OpenBook()->download.isEmpty());

    chosen = nul;
    PDFImportAnswerer answerer{QString()};
    FForm->BtnImport->click();
    // The NUL in the entry is tolerated. All five pages import in order, and the download is a
    // byte-for-byte copy of the file.
    EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();
    ASSERT_EQ(FForm->Chapter()->Pages->Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(test::ReadFileBytes(FForm->Chapter()->Pages->GetItem(i)->searchtxt)
                        .contains(QStringLiteral("Page %1").arg(i + 1).toUtf8()))
            << i;
    EXPECT_EQ(test::ReadFileBytes(FForm->OpenBook()->download), test::ReadFileBytes(nul));
}

TEST_F(PDFPageImport, ACancelledImportLeavesTheContentsAsTheyWere)
{
    const QString first = FProgram.file(QStringLiteral("in/first.pdf"));
    const QString longer = FProgram.file(QStringLiteral("in/long.pdf"));
    const QString last = FProgram.file(QStringLiteral("in/last.pdf"));
    QDir().mkpath(QFileInfo(first).path());
    test::WriteFileBytes(first, test::MakeBookPDF(3));
    test::WriteFileBytes(longer, test::MakeBookPDF(20));
    test::WriteFileBytes(last, test::MakeBookPDF(2));
    QString chosen = first;
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{chosen}; });
    {
        PDFImportAnswerer answerer{QString()};
        FForm->BtnImport->click();
    }
    // A snapshot of the table of contents after the first import, which the cancelled import must
    // leave untouched.
    const QByteArray contents = test::ReadFileBytes(GetTocFile(true));
    // Four outline entries come from the first book.
    ASSERT_EQ(FForm->VsOutline->topLevelItemCount(), 4);

    // The long import is cancelled once its first step has written its
    // bookmarks and its pages have begun.
    chosen = longer;
    bool cancelled = false;
    QTimer poll;
    // Runs every millisecond during the modal import. While OK is enabled it sets one thread and
    // format 1 and presses OK. Once the bar has moved past 0 it presses Cancel, and only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TImportForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        if (form->BtnOK->isEnabled()) {
            form->Handler().SetThreadCount(1);
            form->CbxFormat->setCurrentIndex(1);
            form->BtnOK->click();
        } else if (!cancelled && form->PbProgress()->value() > 0) {
            cancelled = true;
            form->BtnCancel()->click();
        }
    });
    poll.start(1);
    // The click returns only when the modal import window closes, so the poll timer does all the
    // work in between.
    FForm->BtnImport->click();
    poll.stop();
    ASSERT_TRUE(cancelled);
    // Fewer than 23, which is the first book's 3 pages plus 20.
    EXPECT_LT(FForm->Chapter()->Pages->Count(), 23);
    // The table of contents is byte for byte as before, and toc.xml is the only file in its folder
    // whose name starts with toc.
    EXPECT_EQ(test::ReadFileBytes(GetTocFile(true)), contents);
    EXPECT_EQ(QDir(GetTocFolder(true)).entryList({QStringLiteral("toc*")}, QDir::Files).join(' ').toStdString(),
              "toc.xml");
    EXPECT_EQ(FForm->VsOutline->topLevelItemCount(), 4);

    // The next import adds its own, after the first's.
    chosen = last;
    {
        PDFImportAnswerer answerer{QString()};
        FForm->BtnImport->click();
    }
    // 4 + 4: the last book adds its four entries after the first book's.
    ASSERT_EQ(FForm->VsOutline->topLevelItemCount(), 8);
    const int pages = FForm->Chapter()->Pages->Count();
    // The second column of each entry is compared with the page count, so no entry may point past
    // the last page.
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(FForm->VsOutline->topLevelItem(i)->text(1).toInt(), pages) << i;
}

TEST_F(PDFPageImport, ARangeThatSelectsNoPageChangesNothing)
{
    const QString pdf = FProgram.file(QStringLiteral("in/three.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    test::WriteFileBytes(pdf, test::MakeBookPDF(3));
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });

    // Each range is tried with OK, then the author gives up.
    QStringList ranges{QStringLiteral("9-99"), QStringLiteral("12-0")};
    QStringList boxes;
    bool cancelled = false;
    QTimer poll;
    // Answers each message box and records its text. Otherwise, while the import window waits with
    // OK enabled, it enters the next range and presses OK, and presses Cancel once the ranges run
    // out.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            box->accept();
        } else if (auto* form = qobject_cast<TImportForm*>(modal); form && form->BtnOK->isEnabled()) {
            if (!ranges.isEmpty()) {
                form->rbCustom->setChecked(true);
                form->EdtPageRange->setText(ranges.takeFirst());
                // Queued: the box it shows is answered by this same timer.
                QMetaObject::invokeMethod(form->BtnOK, &QPushButton::click, Qt::QueuedConnection);
            } else if (!cancelled) {
                cancelled = true;
                form->BtnCancel()->click();
            }
        }
    });
    poll.start(5);
    FForm->BtnImport->click();
    poll.stop();

    ASSERT_TRUE(cancelled);
    // Two boxes were raised, one for each refused range, each quoting its range.
    ASSERT_EQ(boxes.size(), 2) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("\"9-99\"")) && boxes[0].contains(QStringLiteral("3 pages")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("\"12-0\""))) << boxes[1].toStdString();
    // Giving up after the refused ranges leaves no page, no outline entry, no table of contents,
    // no download name and an empty downloads folder.
    EXPECT_EQ(FForm->Chapter()->Pages->Count(), 0);
    EXPECT_EQ(FForm->PvPage->count(), 0);
    EXPECT_EQ(FForm->VsOutline->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(GetTocFile(true)));
    EXPECT_TRUE(FForm->OpenBook()->download.isEmpty());
    EXPECT_TRUE(QDir(GetDownloadsFolder(true)).isEmpty(QDir::Files));
}

TEST_F(PDFPageImport, ARangeTypedWhileAllIsCheckedImportsOnlyThatPage)
{
    const QString pdf = FProgram.file(QStringLiteral("in/four.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    test::WriteFileBytes(pdf, test::MakeBookPDF(4));
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });

    bool allAtFirst = false, customAfterTyping = false, pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TImportForm*>(QApplication::activeModalWidget());
        // Acts once, when the import window waits with OK enabled.
        if (!form || pressed || !form->BtnOK->isEnabled())
            return;
        pressed = true;
        allAtFirst = form->rbAllPages->isChecked();
        // A letter is dropped; the digit is the range.
        TypeKeys(form->EdtPageRange, QStringLiteral("x2"));
        // Typing makes the choice Custom, and only the digit reaches the field.
        customAfterTyping = form->rbCustom->isChecked() && form->EdtPageRange->text() == QStringLiteral("2");
        form->BtnOK->click();
    });
    poll.start(5);
    FForm->BtnImport->click();
    poll.stop();

    ASSERT_TRUE(pressed);
    EXPECT_TRUE(allAtFirst);
    EXPECT_TRUE(customAfterTyping);
    TMPages& pages = *FForm->Chapter()->Pages;
    // Only page 2 was imported, so its text has "Page 2" and not "Page 1".
    ASSERT_EQ(pages.Count(), 1);
    EXPECT_TRUE(test::ReadFileBytes(pages.GetItem(0)->searchtxt).contains("Page 2"));
    EXPECT_FALSE(test::ReadFileBytes(pages.GetItem(0)->searchtxt).contains("Page 1"));
}

// Every file in the work pages and downloads folders that no page names.
QStringList UnnamedWorkFiles(const TMBook& book)
{
    // Absolute paths of every file that a page of any chapter names: print, text, download, and
    // the source and thumbnail of its first element.
    QSet<QString> named;
    for (int c = 0; c < book.Chapters->Count(); ++c)
        for (int p = 0; p < book.Chapters->GetItem(c)->Pages->Count(); ++p) {
            const TMPage& page = *book.Chapters->GetItem(c)->Pages->GetItem(p);
            // The first element of every page is cast as a visual page file element; a
            // dynamic_cast to a reference throws std::bad_cast when the element is of another
            // type.
            const auto& element = dynamic_cast<const TBasicVisualPageFileElement&>(*page.elem->GetItem(0));
            for (const QString& file : {page.print, page.searchtxt, page.download, element.Src(), element.thumb})
                named.insert(QFileInfo(file).absoluteFilePath());
        }
    QStringList unnamed;
    // Any file in the two folders whose absolute path is not in that set is listed by file name.
    for (const QString& folder : {GetPagesFolder(true), GetDownloadsFolder(true)})
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
            if (!named.contains(file.absoluteFilePath()))
                unnamed << file.fileName();
    return unnamed;
}

TEST_F(PDFPageImport, AnImportStoppedPastHalfWayLeavesOnlyTheFilesOfItsPages)
{
    const QString first = FProgram.file(QStringLiteral("in/first.pdf"));
    const QString longer = FProgram.file(QStringLiteral("in/long.pdf"));
    QDir().mkpath(QFileInfo(first).path());
    test::WriteFileBytes(first, test::MakeBookPDF(2));
    test::WriteFileBytes(longer, test::MakeBookPDF(20));
    QString chosen = first;
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{chosen}; });
    {
        PDFImportAnswerer answerer{QString()};
        FForm->BtnImport->click();
    }
    // The first import gives two pages and the book's download, book.pdf.
    ASSERT_EQ(FForm->Chapter()->Pages->Count(), 2);
    ASSERT_TRUE(QFileInfo::exists(GetDownloadsFolder(true) + QStringLiteral("book.pdf")));

    // Stopped by Cancel, then by closing the main window, once the texts and
    // the one-page PDFs of every page are written and a few pictures joined.
    for (const bool closeMainWindow : {false, true}) {
        SCOPED_TRACE(closeMainWindow ? "main window closed" : "Cancel");
        chosen = longer;
        // Pages already in the chapter before this round, so that only the pages this round adds
        // are counted.
        const int before = FForm->Chapter()->Pages->Count();
        bool stopped = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TImportForm*>(QApplication::activeModalWidget());
            if (!form || !form->BtnOK->isEnabled())
                return;
            // One thread and format 1 keep the import slow enough to be stopped part of the way
            // through.
            form->Handler().SetThreadCount(1);
            form->CbxFormat->setCurrentIndex(1);
            // Connected with the form as context, so the connection goes away with the form. At 75
            // or more the import is stopped once, either by Cancel or by closing the main window.
            QObject::connect(form->PbProgress(), &QProgressBar::valueChanged, form, [&, form](int value) {
                if (stopped || value < 75)
                    return;
                stopped = true;
                if (closeMainWindow)
                    FForm->close();
                else
                    form->BtnCancel()->click();
            });
            form->BtnOK->click();
        });
        poll.start(2);
        FForm->BtnImport->click();
        poll.stop();
        // One more pass of events after the modal loop has ended, before the checks.
        QApplication::processEvents();

        ASSERT_TRUE(stopped);
        // Some pages joined, but not all 20.
        const int joined = FForm->Chapter()->Pages->Count() - before;
        EXPECT_GT(joined, 0);
        EXPECT_LT(joined, 20);
        // book.pdf, the first book's download, is the only file no page names. The stopped import
        // leaves no files behind for pages that did not join.
        EXPECT_EQ(UnnamedWorkFiles(*FForm->OpenBook()).join(QLatin1Char(' ')).toStdString(), "book.pdf");
        // The window closes once the import has stopped, not before.
        EXPECT_EQ(FForm->isVisible(), !closeMainWindow);
    }
}

// Saves a picture of the window when PW_SCREENSHOT_DIR names a folder.
void Screenshot(QWidget& window, const char* name)
{
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    // Without the variable, no picture is saved.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
}

// The preview shows the whole page, as large as its box allows.
bool PreviewFitted(const TImportForm& form)
{
    const QSize box = form.ScrollBox->viewport()->size();
    const QRect shown = form.ImgPDF->geometry();
    // No scroll bar is shown, the image lies inside the viewport, and one side is within one pixel
    // of the viewport's side. For example, in a 600 x 500 viewport a 3:4 page fits at 375 x 500.
    return !form.ScrollBox->verticalScrollBar()->isVisible() && !form.ScrollBox->horizontalScrollBar()->isVisible() &&
           QRect(QPoint(0, 0), box).contains(shown) &&
           (std::abs(shown.width() - box.width()) <= 1 || std::abs(shown.height() - box.height()) <= 1);
}

TEST_F(PDFPageImport, TheWindowsControlsAsAnAuthorUsesThem)
{
    const QString pdf = FProgram.file(QStringLiteral("in/manual.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    test::WriteFileBytes(pdf, test::MakeBookPDF(8));
    FForm->SetImportFileChooser([&](const QString&, const QString&) { return QStringList{pdf}; });

    // Each button must take the size of the skin's button picture and name that picture in its
    // style sheet.
    QSize pictureSize = QImageReader(ProgramFolder() + QStringLiteral("skin/en/common/btnCommon_up.bmp")).size();
    ASSERT_TRUE(pictureSize.isValid());
    // The label and the bar as each value came, then the step texts in order.
    QList<std::pair<QString, int>> progress;
    bool looked = false;
    bool fittedWhileRunning = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TImportForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        // The first visit checks the controls and starts the import. Later visits only watch the
        // progress bar.
        if (!looked) {
            looked = true;
            // Lets pending layout run before sizes and geometry are read.
            QApplication::processEvents();
            for (QPushButton* button : {form->BtnOK, form->BtnCancel()}) {
                EXPECT_EQ(button->size(), pictureSize) << button->text().toStdString();
                EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("btnCommon_up.bmp")));
            }
            EXPECT_TRUE(PreviewFitted(*form));
            // The page field and the slider follow each other; the preview
            // is fitted to each page.
            form->EdtPageId->setText(QStringLiteral("3"));
            EXPECT_EQ(form->tbPage->value(), 3);
            form->tbPage->setValue(6);
            EXPECT_EQ(form->EdtPageId->text(), QStringLiteral("6"));
            QApplication::processEvents();
            EXPECT_TRUE(PreviewFitted(*form));
            Screenshot(*form, "import-window.png");

            // Records the label text together with each new bar value.
            QObject::connect(form->PbProgress(), &QProgressBar::valueChanged, [&progress, form](int value) {
                progress.append({form->Message()->text(), value});
            });
            form->Handler().SetThreadCount(1);
            form->CbxFormat->setCurrentIndex(1);
            form->BtnOK->click();
            return;
        }
        const int value = form->PbProgress()->value();
        // Checks once, part of the way through the import, that the preview is still fitted.
        if (!fittedWhileRunning && value > 0 && value < 100) {
            QApplication::processEvents();
            fittedWhileRunning = PreviewFitted(*form);
            Screenshot(*form, "import-running.png");
        }
    });
    poll.start(5);
    FForm->BtnImport->click();
    poll.stop();

    ASSERT_TRUE(looked);
    EXPECT_EQ(FForm->Chapter()->Pages->Count(), 8);
    EXPECT_TRUE(fittedWhileRunning);
    // One bar from 0 to 100 over the texts, the page files and the pictures,
    // each step named while it runs.
    ASSERT_FALSE(progress.isEmpty());
    QStringList steps;
    // The bar never goes down. Consecutive equal label texts are counted as one step.
    for (qsizetype i = 0; i < progress.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(progress[i].second, progress[i - 1].second) << i;
        }
        if (steps.isEmpty() || steps.last() != progress[i].first)
            steps << progress[i].first;
    }
    EXPECT_EQ(progress.last().second, 100);
    // The bar reaches 100 exactly once, at the end.
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& p) { return p.second == 100; }), 1);
    // The three steps appear in this order, each named while it runs.
    EXPECT_EQ(steps.join('|').toStdString(), "Processing pdf...|Processing download file...|Processing image...");
}

} // namespace
} // namespace pw
