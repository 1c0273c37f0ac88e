/*
 * Drives the real main window through its page list. It covers imports through BtnImport, PDF
 * pages arriving as WM_PDF_PAGE_IMAGE messages on the form's port, deletion, dragging, thumbnail
 * sizing, and the outline tree with its XML file. PageList builds on MainWindowTest and swaps the
 * file chooser for a lambda that records the folder and filter asked for and returns FChosen.
 * Modal message boxes are answered by a timer that fires while the action's nested event loop
 * spins. After each change ExpectListMirrorsBook checks that the thumbnail list and the chapter's
 * pages stay in step.
 */
#include "MainWindowFixture.h"
#include "app/dialogs/frmProgress.h"
#include "app/windows/Main.h"
#include "app/windows/VsEditors.h"
#include "core/MediaUtils.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>

namespace pw {
namespace {

// A single-colour picture of the given size and format, with its folder created first.
void WritePicture(const QString& file, int width, int height, const char* format)
{
    QDir().mkpath(QFileInfo(file).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

// Runs action and answers every message box it shows; gives each box as
// "title|text".
QStringList AnswerBoxes(const std::function<void()>& action)
{
    QStringList seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    // Polls every 5 ms, but the timer only fires while action runs an event loop, as a modal box
    // does. It stops when the function returns and the timer is destroyed.
    watcher.start(5);
    action();
    return seen;
}

// A camera-sized photo of noise, slow to decode even when read shrunk.
void WriteNoisePhoto(const QString& file, int width, int height)
{
    QDir().mkpath(QFileInfo(file).path());
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same photo, and so the same decoding work, on every run.
    std::minstd_rand random(7);
    for (int y = 0; y < height; ++y) {
        // Each pixel is opaque with 24 random colour bits.
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    ASSERT_TRUE(image.save(file, "JPEG", 90)) << file.toStdString();
}

// The first File menu action whose text matches exactly, or null.
QAction* FileMenuAction(TMainForm& form, const QString& caption)
{
    for (QAction* action : form.pmFile->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

// The name part of a page file is the complete base name up to its first underscore, so
// book_2_G.jpg gives book and cover.jpg gives cover.
QString NameOf(const QString& file)
{
    const QString base = QFileInfo(file).completeBaseName();
    return base.left(base.indexOf(QLatin1Char('_')) < 0 ? base.size() : base.indexOf(QLatin1Char('_')));
}

class PageList : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure in the base SetUp leaves no shown form to configure.
        if (HasFatalFailure())
            return;
        // The chooser records what the form asked for and answers with FChosen; an empty list acts
        // as a cancelled dialog.
        FForm->SetImportFileChooser([this](const QString& folder, const QString& filter) {
            FAskedFolder = folder;
            FAskedFilter = filter;
            return FChosen;
        });
    }

    QString Source(const QString& name) const { return FProgram.file(QStringLiteral("in/") + name); }
    TMPages& Pages() const { return *FForm->Chapter()->Pages; }
    QString Print(int i) const { return Pages().GetItem(i)->print; }
    // The first element of page i. The dynamic_cast on a reference throws std::bad_cast if the
    // element is of another type.
    const TBasicVisualPageFileElement& Element(int i) const
    {
        return dynamic_cast<const TBasicVisualPageFileElement&>(*Pages().GetItem(i)->elem->GetItem(0));
    }

    // Returns the message boxes the import showed, each as title|text.
    QStringList Import(const QStringList& names)
    {
        FChosen.clear();
        for (const QString& name : names)
            FChosen << Source(name);
        return AnswerBoxes([this] { FForm->BtnImport->click(); });
    }

    // The source names of the pages, in book order.
    QStringList PageNames() const
    {
        QStringList names;
        for (int i = 0; i < Pages().Count(); ++i)
            names << NameOf(Print(i));
        return names;
    }

    // Each thumbnail shows its own page's picture and the caption of its
    // position.
    void ExpectListMirrorsBook() const
    {
        // Each thumbnail's UserRole holds its page element's thumb path, and captions count from
        // 1.
        ASSERT_EQ(FForm->PvPage->count(), Pages().Count());
        for (int i = 0; i < Pages().Count(); ++i) {
            EXPECT_EQ(FForm->PvPage->item(i)->data(Qt::UserRole).toString(), Element(i).thumb) << i;
            EXPECT_EQ(FForm->PvPage->item(i)->text(), QStringLiteral("Page %1").arg(i + 1));
        }
    }

    // Pages made as a PDF import makes them: a page picture in the pages
    // folder for each name, 300 x 400.
    void AddPdfPages(const QStringList& names)
    {
        for (const QString& name : names) {
            // Named as a PDF import names its pages, name_1_G.jpg, so NameOf gives back the name.
            const QString file = GetPagesFolder(true) + name + QStringLiteral("_1_G.jpg");
            WritePicture(file, 300, 400, "JPEG");
            SendMessage(FForm->Port(), WM_PDF_PAGE_IMAGE, 1, 0, file);
        }
    }

    void Select(const QList<int>& rows)
    {
        FForm->PvPage->clearSelection();
        for (int row : rows)
            FForm->PvPage->item(row)->setSelected(true);
    }

    QStringList FChosen;
    QString FAskedFolder;
    QString FAskedFilter;
};

TEST_F(PageList, ImportedPicturesAndAVideoShowInOrder)
{
    WritePicture(Source("cover.jpg"), 600, 800, "JPEG");
    WritePicture(Source("wide.png"), 900, 300, "PNG");
    WritePicture(Source("square.jpg"), 500, 500, "JPEG");
    ASSERT_TRUE(
        test::RunFFmpeg({"-i", "testsrc=size=320x240:rate=25", "-t", "1", "-pix_fmt", "yuv420p", Source("clip.mp4")}));
    Config().PDFPath = QStringLiteral("/start/here");

    EXPECT_EQ(Import({"cover.jpg", "wide.png", "clip.mp4", "square.jpg"}), QStringList());

    EXPECT_EQ(FAskedFolder, QStringLiteral("/start/here"));
    EXPECT_TRUE(FAskedFilter.startsWith(QStringLiteral("Support file(*.pdf *.flv *.f4v *.mp4 *.swf *.jpg")));
    EXPECT_EQ(QDir(Config().PDFPath), QDir(Source(QString())));
    EXPECT_EQ(PageNames(), (QStringList{"cover", "wide", "clip", "square"}));
    ExpectListMirrorsBook();
    EXPECT_EQ(NameOf(FForm->PvPage->item(2)->data(Qt::UserRole).toString()), QStringLiteral("clip"));
    EXPECT_TRUE(FForm->PvPage->item(2)->data(Qt::UserRole).toString().endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(FForm->PvPage->currentRow(), 0);
    EXPECT_FALSE(FForm->BtnImport_Big->isVisible());
    EXPECT_EQ(FForm->Project()->pagewidth, 600);
    EXPECT_EQ(FForm->Project()->pageheight, 800);

    // A screenshot is saved only when PW_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        FForm->PvPage->item(1)->setSelected(true);
        QApplication::processEvents();
        EXPECT_TRUE(FForm->grab().save(QDir(folder).filePath(QStringLiteral("file-tab-pages.png"))));
    }

    // A later import keeps the size that the first page fixed and shows
    // each earlier contents entry once.
    WritePicture(Source("last.png"), 200, 100, "PNG");
    EXPECT_EQ(Import({"last.png"}), QStringList());
    EXPECT_EQ(PageNames(), (QStringList{"cover", "wide", "clip", "square", "last"}));
    ExpectListMirrorsBook();
    EXPECT_EQ(FForm->Project()->pagewidth, 600);
    // One outline entry per page, titled with its name and numbered from 1.
    ASSERT_EQ(FForm->VsOutline->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(FForm->VsOutline->topLevelItem(i)->text(0), PageNames()[i]);
        EXPECT_EQ(FForm->VsOutline->topLevelItem(i)->text(1), QString::number(i + 1));
    }
}

// Cancel during a slow file: the import window stays until its worker has
// ended, and the File menu's Open and New, chosen meanwhile, run only after
// it, on the book the worker finished with (the sanitized build would see a
// page committed into a freed book).
TEST_F(PageList, CommandsGivenWhileCancellingRunAfterTheWorkerEnded)
{
    WritePicture(Source("first.png"), 300, 400, "PNG");
    // At 7360 x 4912 the noise photo keeps the worker decoding long enough for Cancel to arrive
    // during it.
    WriteNoisePhoto(Source("camera.jpg"), 7360, 4912);
    WritePicture(Source("never.png"), 300, 400, "PNG");

    // Atomic because the worker thread sets it through the direct connection below.
    std::atomic<bool> workerEnded{false};
    // The QPointer turns null when the progress window is destroyed, which shows the window has
    // closed.
    QPointer<TProgressForm> progress;
    bool cancelledDuringTheSlowFile = false;
    // The first file's progress has shown and the worker is well into the
    // photo when Cancel is pressed.
    QElapsedTimer sinceFirstFile;
    QTimer canceller;
    // Waits for the progress window to show 33, the value after the first of the three files, and
    // then for 150 ms more.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
        if (!form || form->Cancelling() || form->PbProgress()->value() != 33)
            return;
        if (!sinceFirstFile.isValid())
            sinceFirstFile.start();
        if (sinceFirstFile.elapsed() < 150)
            return;
        progress = form;
        QObject::connect(
            form->Thread(), &QThread::finished, form->Thread(), [&] { workerEnded = true; }, Qt::DirectConnection);
        form->BtnCancel()->click();
        // True only if the click left the window cancelling while the worker was still running.
        cancelledDuringTheSlowFile = !workerEnded && form->Cancelling();
        // Queued on the main form, so Open and New wait for the event loop after the click instead
        // of running inside it.
        QMetaObject::invokeMethod(
            FForm.get(),
            [&] {
                FileMenuAction(*FForm, QStringLiteral("Open"))->trigger();
                FileMenuAction(*FForm, QStringLiteral("New"))->trigger();
            },
            Qt::QueuedConnection);
    });
    canceller.start(2);

    int openAsked = 0;
    bool askedAfterTheWorker = false;
    int pagesWhenAsked = -1;
    // Open asks for a file, and the empty answer opens nothing. The lambda records when it ran and
    // how many pages the book then had.
    FForm->ProjectPrompts().OpenProjectFile = [&](const QString&) {
        ++openAsked;
        askedAfterTheWorker = workerEnded && progress.isNull();
        pagesWhenAsked = Pages().Count();
        return QString();
    };

    EXPECT_EQ(Import({"first.png", "camera.jpg", "never.png"}), QStringList());
    canceller.stop();
    EXPECT_TRUE(cancelledDuringTheSlowFile);
    EXPECT_TRUE(workerEnded);
    EXPECT_EQ(openAsked, 0) << "ran while the import was on the stack";
    // The photo being read when Cancel came is still added; the third file never is.
    EXPECT_EQ(PageNames(), (QStringList{"first", "camera"}));

    // Runs the queued Open and New. Open comes after the worker and the window are gone and sees
    // both pages; then New empties the book.
    QApplication::processEvents();
    EXPECT_EQ(openAsked, 1);
    EXPECT_TRUE(askedAfterTheWorker);
    EXPECT_EQ(pagesWhenAsked, 2);
    EXPECT_EQ(Pages().Count(), 0) << "New ran last";
    EXPECT_EQ(FForm->PvPage->count(), 0);
}

// What was not imported, or only in part, is told once, at the end.
TEST_F(PageList, FilesThatWereNotImportedAreToldInOneMessage)
{
    // The empty picture and the unreadable video are skipped, and a single Notify lists each one
    // with its reason, in the order chosen. No message box is shown. An import where everything
    // comes in notifies nothing.
    WritePicture(Source("good.png"), 300, 400, "PNG");
    test::WriteFileBytes(Source("empty.jpg"), QByteArray());
    test::WriteFileBytes(Source("notes.mp4"), "not a video");
    QStringList told;
    FForm->ProjectPrompts().Notify = [&](const QString& caption, const QString& text) {
        told << caption + QLatin1Char('|') + text;
    };
    EXPECT_EQ(Import({"empty.jpg", "good.png", "notes.mp4"}), QStringList());
    EXPECT_EQ(PageNames(), QStringList{"good"});
    EXPECT_EQ(told, QStringList{"Information|These files were not imported:\nempty.jpg: the file is empty\n"
                                "notes.mp4: the video cannot be read"});

    told.clear();
    EXPECT_EQ(Import({"good.png"}), QStringList());
    EXPECT_TRUE(told.isEmpty());
}

// FindPDFInSelection returns true and sets index to -2 when the selection holds more than one PDF;
// otherwise index is the position of the one PDF, or -1. The suffix is compared without regard to
// case and must be the last one, so a.pdf.jpg and a file named pdf do not count.
TEST_F(PageList, PdfsInTheSelection)
{
    struct TCase {
        QStringList Files;
        bool Several;
        int Index;
    };
    const TCase cases[] = {
        {{}, false, -1},
        {{"a.jpg", "b.swf"}, false, -1},
        {{"a.jpg", "doc.PDF"}, false, 1},
        {{"a.pdf", "b.jpg", "c.Pdf"}, true, -2},
        {{"a.pdf.jpg", "pdf"}, false, -1},
    };
    for (const TCase& c : cases) {
        // Preset to 99 so every case shows that index is written.
        int index = 99;
        EXPECT_EQ(TMainForm::FindPDFInSelection(c.Files, index), c.Several) << c.Files.join(' ').toStdString();
        EXPECT_EQ(index, c.Index) << c.Files.join(' ').toStdString();
    }

    test::WriteFileBytes(Source("one.pdf"), "%PDF-1.4\n");
    test::WriteFileBytes(Source("two.pdf"), "%PDF-1.4\n");
    WritePicture(Source("page.png"), 200, 300, "PNG");
    // Two PDFs refuse the whole selection, the picture included.
    EXPECT_EQ(Import({"one.pdf", "page.png", "two.pdf"}),
              QStringList{"Information|Can not import multi pdf documents one time."});
    EXPECT_EQ(Pages().Count(), 0);

    // A PDF that does not read is told clearly; the pictures beside it still come in.
    const QStringList boxes = Import({"page.png", "one.pdf"});
    ASSERT_EQ(boxes.size(), 1);
    // one.pdf holds only a header line, so it is told as damaged while page.png is imported.
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Information|The file"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("damaged"))) << boxes[0].toStdString();
    EXPECT_EQ(PageNames(), QStringList{"page"});
    ExpectListMirrorsBook();

    // A cancelled dialog imports nothing and keeps the settings.
    const QString folder = Config().PDFPath;
    FChosen.clear();
    FAskedFolder.clear();
    // BtnAddPage opens the same chooser at the same folder; choosing nothing adds no page and
    // leaves PDFPath as it was.
    FForm->BtnAddPage->click();
    EXPECT_EQ(FAskedFolder, folder);
    EXPECT_EQ(Pages().Count(), 1);
    EXPECT_EQ(Config().PDFPath, folder);
}

// The first message names a .swf while only its .jpg exists beside it, yet the page size still
// comes out as that picture's 1200 x 1600. The second page's search text and download are named
// after its picture, in the pages and downloads folders.
TEST_F(PageList, APageFromAPageFileIsFittedToTheFirstPage)
{
    const QString first = GetPagesFolder(true) + QStringLiteral("book_1_G.jpg");
    const QString second = GetPagesFolder(true) + QStringLiteral("book_2_G.jpg");
    WritePicture(first, 1200, 1600, "JPEG");
    WritePicture(second, 800, 400, "JPEG");
    SendMessage(FForm->Port(), WM_PDF_PAGE_IMAGE, 1, 0, GetPagesFolder(true) + QStringLiteral("book_1_G.swf"));
    SendMessage(FForm->Port(), WM_PDF_PAGE_IMAGE, 1, 0, second);

    ASSERT_EQ(Pages().Count(), 2);
    EXPECT_EQ(FForm->Project()->pagewidth, 1200);
    EXPECT_EQ(FForm->Project()->pageheight, 1600);
    const TMPage& page = *Pages().GetItem(1);
    EXPECT_EQ(page.print, second);
    EXPECT_EQ(page.searchtxt, GetPagesFolder(true) + QStringLiteral("book_2_G.txt"));
    EXPECT_EQ(page.download, GetDownloadsFolder(true) + QStringLiteral("book_2_G.pdf"));
    const auto* element = dynamic_cast<const TMImg*>(page.elem->GetItem(0));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Src(), second);
    EXPECT_EQ(element->thumb, second);
    // The 800 x 400 picture is fitted into the 1200 x 1600 page. Its original size is scaled to
    // the page width: 800 x 400 times 1.5 gives 1200 x 600.
    EXPECT_EQ(QRect(element->left, element->top, element->width, element->height), FitIntoBox(800, 400, 1200, 1600));
    EXPECT_EQ(element->orgwd, 1200);
    EXPECT_EQ(element->orght, 600);
    // The first page's element fills the page width.
    EXPECT_EQ(Element(0).width, 1200);
    ExpectListMirrorsBook();

    // A first page that is neither movie, picture nor video gives the
    // default size.
    Pages().GetItem(0)->print = QStringLiteral("files\\res\\pages\\notes.txt");
    // With a text file as the first page, the size falls back to 464 x 600.
    FForm->UpdatePageSizeFromFirstPage();
    EXPECT_EQ(FForm->Project()->pagewidth, 464);
    EXPECT_EQ(FForm->Project()->pageheight, 600);
}

TEST_F(PageList, AMissingThumbnailIsToldAndKeepsItsPlace)
{
    AddPdfPages({"a"});
    const QString missing = GetPagesFolder(true) + QStringLiteral("gone_2_G.jpg");
    // The missing picture is told in a box with native separators and is logged, yet its page
    // keeps second place.
    const QStringList boxes = AnswerBoxes([&] { SendMessage(FForm->Port(), WM_PDF_PAGE_IMAGE, 1, 0, missing); });
    EXPECT_EQ(
        boxes,
        QStringList{QStringLiteral("Information|File \"%1\" do not exist.").arg(QDir::toNativeSeparators(missing))});
    EXPECT_TRUE(test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt")))
                    .contains(("LoadImg2Viewer.File dont exist:" + missing).toUtf8()));
    AddPdfPages({"c"});
    EXPECT_EQ(PageNames(), (QStringList{"a", "gone", "c"}));
    ExpectListMirrorsBook();

    // Reloading the list from the book gives the same list.
    AnswerBoxes([&] { FForm->ReloadPageViewer(); });
    ExpectListMirrorsBook();
}

TEST_F(PageList, ThumbnailSizeFollowsBothSliders)
{
    // The icon size follows whichever slider moved last, 12 x 16 per step: 5 gives 60 x 80, 15
    // gives 180 x 240 and 10 gives 120 x 160.
    FForm->TbPageThumb2->setValue(5);
    EXPECT_EQ(FForm->PvPage->iconSize(), QSize(60, 80));
    FForm->TbPageThumb->setValue(15);
    EXPECT_EQ(FForm->PvPage->iconSize(), QSize(180, 240));
    FForm->TbPageThumb2->setValue(10);
    EXPECT_EQ(FForm->PvPage->iconSize(), QSize(120, 160));
}

// Deleting pages 1 and 4 of five, with page 4 current, leaves three pages, so the index falls to
// the last one, 2. isVisibleTo checks the big import button relative to the File tab, whichever
// tab is shown.
TEST_F(PageList, DeletingRemovesTheSelectedPagesAndClampsTheCurrentPage)
{
    AddPdfPages({"a", "b", "c", "d", "e"});
    FForm->SetPageIndex(4);
    Select({1, 4});
    FForm->BtnDeleteFile->click();
    EXPECT_EQ(PageNames(), (QStringList{"a", "c", "d"}));
    ExpectListMirrorsBook();
    EXPECT_EQ(FForm->PageIndex(), 2);
    EXPECT_FALSE(FForm->BtnImport_Big->isVisibleTo(FForm->tsFile));

    // The index before the deleted pages stays.
    FForm->SetPageIndex(0);
    // Page 0 lies before the deleted page, so it stays current.
    Select({2});
    FForm->BtnDelete->click();
    EXPECT_EQ(PageNames(), (QStringList{"a", "c"}));
    EXPECT_EQ(FForm->PageIndex(), 0);

    // Delete and the keypad's decimal point delete too; an empty book has
    // no current page and shows the big import button again.
    Select({1});
    // The keypad's point, told apart from the main one by KeypadModifier.
    QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, Qt::KeypadModifier, QStringLiteral("."));
    QApplication::sendEvent(FForm->PvPage, &point);
    EXPECT_EQ(PageNames(), QStringList{"a"});
    Select({0});
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(FForm->PvPage, &del);
    EXPECT_EQ(Pages().Count(), 0);
    EXPECT_EQ(FForm->PvPage->count(), 0);
    EXPECT_EQ(FForm->PageIndex(), -1);
    EXPECT_TRUE(FForm->BtnImport_Big->isVisibleTo(FForm->tsFile));
}

TEST_F(PageList, DroppingMovesPagesAndThumbnailsAlike)
{
    struct TCase {
        QList<int> Selected;
        int Target; // -1: a point with no thumbnail
        QStringList Expected;
    };
    // The selected pages are taken out and put back, in their old order, before the target
    // thumbnail: moving d onto b gives a d b c e, and a with e onto c gives b a e c d. Dropping
    // onto a selected page, or onto empty space, changes nothing.
    const TCase cases[] = {
        {{3}, 1, {"a", "d", "b", "c", "e"}},    {{0}, 3, {"b", "c", "a", "d", "e"}},
        {{1, 3}, 1, {"a", "b", "d", "c", "e"}}, {{0, 4}, 2, {"b", "a", "e", "c", "d"}},
        {{2}, 2, {"a", "b", "c", "d", "e"}},    {{1, 2}, 2, {"a", "b", "c", "d", "e"}},
        {{1}, -1, {"a", "b", "c", "d", "e"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected.join(' ').toStdString());
        // Empties the book and adds five fresh pages so each case starts from a b c d e.
        FForm->PvPage->selectAll();
        FForm->BtnDeleteFileClick();
        AddPdfPages({"a", "b", "c", "d", "e"});
        QApplication::processEvents();
        Select(c.Selected);
        // The centre of the target thumbnail, or a point 3 pixels in from the viewport's
        // bottom-right corner.
        const QPoint at = c.Target >= 0
                              ? FForm->PvPage->visualRect(FForm->PvPage->model()->index(c.Target, 0)).center()
                              : QPoint(FForm->PvPage->viewport()->width() - 3, FForm->PvPage->viewport()->height() - 3);
        // Over, drop and end are called in the order a real drag delivers them.
        FForm->PvPageDragOver(at);
        FForm->PvPageDragDrop(at);
        FForm->PvPageEndDrag();
        EXPECT_EQ(PageNames(), c.Expected);
        ExpectListMirrorsBook();
    }
}

class PageListOutline : public PageList {
protected:
    // The outline's XML file, read by Outline2VirtualTV and written by OutlineToXML.
    QString Toc() const { return GetTocFile(true); }
};

// Items nest as in the file, with entities and UTF-8 decoded. A page that is not a number shows as
// 0, the nested part opens expanded, and read nodes are kind 1. OutlineToXML writes the file and
// returns the same text, and reading that back and writing again gives it unchanged.
TEST_F(PageListOutline, TheTreeRoundTripsTocXml)
{
    test::WriteFileBytes(Toc(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<toc><item page=\"1\" value=\"Cover\"/>"
                                "<item page=\"2\" value=\"Chapter \xc3\xa9t\xc3\xa9\">"
                                "<item page=\"3\" value=\"Part &amp; one\"><item page=\"4\" value=\"Deep\"/></item>"
                                "<item page=\"x\" value=\"No number\"/></item>"
                                "<item page=\"9\" value=\"End\"/></toc>");
    FForm->Outline2VirtualTV();
    QTreeWidget& tree = *FForm->VsOutline;
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    QTreeWidgetItem* chapter = tree.topLevelItem(1);
    EXPECT_EQ(chapter->text(0), QStringLiteral("Chapter \u00e9t\u00e9"));
    EXPECT_EQ(chapter->text(1), QStringLiteral("2"));
    ASSERT_EQ(chapter->childCount(), 2);
    EXPECT_EQ(chapter->child(0)->text(0), QStringLiteral("Part & one"));
    EXPECT_EQ(chapter->child(0)->child(0)->text(0), QStringLiteral("Deep"));
    EXPECT_EQ(chapter->child(1)->text(1), QStringLiteral("0"));
    EXPECT_TRUE(chapter->child(0)->isExpanded());
    EXPECT_EQ(OutlineNodeOf(*chapter).Kind, 1);

    TOutlineNodeData edited = OutlineNodeOf(*chapter->child(0)->child(0));
    edited.Title = QStringLiteral("Deeper");
    edited.Page = 5;
    SetOutlineNode(*chapter->child(0)->child(0), edited);
    const QString written = FForm->OutlineToXML();
    EXPECT_EQ(QString::fromUtf8(test::ReadFileBytes(Toc())), written);
    EXPECT_TRUE(written.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));

    FForm->Outline2VirtualTV();
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(2)->text(0), QStringLiteral("End"));
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->child(0)->text(0), QStringLiteral("Deeper"));
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->child(0)->text(1), QStringLiteral("5"));
    EXPECT_EQ(tree.topLevelItem(1)->child(1)->text(0), QStringLiteral("No number"));
    EXPECT_EQ(FForm->OutlineToXML(), written);
}

// A missing file and a file cut off mid-tag both give an empty tree, keeping nothing of the cut
// file. Nesting 5000 deep is cut somewhere between 10 and 5000 levels, and what remains still
// writes.
TEST_F(PageListOutline, BadOrMissingFilesLeaveTheTreeEmptyOrCut)
{
    FForm->Outline2VirtualTV();
    EXPECT_EQ(FForm->VsOutline->topLevelItemCount(), 0);

    test::WriteFileBytes(Toc(), "<toc><item page=\"1\" value=\"broken\"");
    FForm->Outline2VirtualTV();
    EXPECT_EQ(FForm->VsOutline->topLevelItemCount(), 0);

    QByteArray deep = "<toc>";
    for (int i = 0; i < 5000; ++i)
        deep += "<item page=\"1\" value=\"n\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</item>";
    test::WriteFileBytes(Toc(), deep + "</toc>");
    FForm->Outline2VirtualTV();
    int depth = 0;
    for (QTreeWidgetItem* item = FForm->VsOutline->topLevelItem(0); item; item = item->child(0))
        ++depth;
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, 5000);
    EXPECT_FALSE(FForm->OutlineToXML().isEmpty());
}

// A title edited in the tree survives a later import, which only adds an entry for the new page,
// titled with its name and numbered 2.
TEST_F(PageListOutline, EditsInTheTreeOutliveAnImport)
{
    WritePicture(Source("one.png"), 200, 300, "PNG");
    WritePicture(Source("two.png"), 200, 300, "PNG");
    Import({"one.png"});
    ASSERT_EQ(FForm->VsOutline->topLevelItemCount(), 1);
    TOutlineNodeData node = OutlineNodeOf(*FForm->VsOutline->topLevelItem(0));
    QString error;
    StoreOutlineEdit(node, 0, QStringLiteral("Title page"), error);
    SetOutlineNode(*FForm->VsOutline->topLevelItem(0), node);

    Import({"two.png"});
    ASSERT_EQ(FForm->VsOutline->topLevelItemCount(), 2);
    EXPECT_EQ(FForm->VsOutline->topLevelItem(0)->text(0), QStringLiteral("Title page"));
    EXPECT_EQ(FForm->VsOutline->topLevelItem(1)->text(0), QStringLiteral("two"));
    EXPECT_EQ(FForm->VsOutline->topLevelItem(1)->text(1), QStringLiteral("2"));
}

} // namespace
} // namespace pw
