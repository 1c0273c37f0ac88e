/*
 * End-to-end tests that drive the main window as an author would, with real files on disk and
 * external tools checking what comes out. Helpers at the top build the inputs: coloured pictures
 * with distinct bytes, and a generated PDF handbook with its own text, pictures and bookmarks. The
 * EndToEnd fixture replaces every file chooser and prompt with test-held answers and logs the
 * messages and publish endings it sees. Each test imports, arranges or edits, saves, resets,
 * reopens and publishes in that order, checking each state against the previous one. Reader checks
 * run last and are skipped when Chromium is absent.
 */
#include "MainWindowFixture.h"
#include "PDFImportAnswerer.h"
#include "app/ShockwaveEx.h"
#include "app/windows/Main.h"
#include "app/windows/VsEditors.h"
#include "browser/HeadlessChromium.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/TextPDFFiles.h"
#include "support/LocalHttpServer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace pw {
namespace {

// Each picture has a colour and a size of its own, so its bytes tell it
// apart wherever it goes.
struct TPicture {
    // File name including its extension; the sources folder path is prepended when the file is
    // written.
    const char* Name;
    // The cover's 600 x 800 becomes the project page size after import, so changing the first
    // entry changes those expectations.
    int Width;
    int Height;
    // Filled over the whole image; CloseTo later finds it in rendered previews.
    QColor Colour;
    // Format name handed to QImage::save, so it must match the extension in Name.
    const char* Format;
};

// The import order in the first test lists these by name, so renaming an entry means updating that
// list too.
const TPicture Pictures[] = {
    {"cover.jpg", 600, 800, QColor(200, 40, 40), "JPEG"},  {"second.png", 640, 800, QColor(40, 160, 60), "PNG"},
    {"third.jpg", 500, 700, QColor(40, 70, 200), "JPEG"},  {"fourth.png", 600, 600, QColor(230, 200, 30), "PNG"},
    {"fifth.jpg", 900, 600, QColor(120, 40, 160), "JPEG"},
};

// Sums the three channel differences and accepts under 30, which allows for JPEG and scaling
// drift: (200,40,40) against (210,45,40) differs by 15 and counts as close.
bool CloseTo(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
}

// Imported files get a suffix after an underscore, so this strips it: "cover_1a2b.jpg" has
// complete base name "cover_1a2b" and gives "cover"; a name with no underscore is returned whole.
QString NameOf(const QString& file)
{
    const QString base = QFileInfo(file).completeBaseName();
    const int cut = base.indexOf(QLatin1Char('_'));
    return cut < 0 ? base : base.left(cut);
}

// Every file under folder by its path relative to it.
QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    // QMap keeps keys sorted, so two folders with the same files compare equal key by key and
    // PageFiles lists them in the same order.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys use forward-slash paths relative to folder, such as "files/res/pages/page_001.jpg",
        // which is what later lookups expect.
        files.insert(QDir(folder).relativeFilePath(path), test::ReadFileBytes(path));
    }
    return files;
}

// The page files among files, one line each with a digest of the bytes.
std::string PageFiles(const QMap<QString, QByteArray>& files)
{
    // Only files under files/res/pages are listed, one "path md5" line each, so the result is a
    // compact fingerprint that can be compared between the folder and the unzipped ZIP and printed
    // when a lookup fails.
    QString pages;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().startsWith(QStringLiteral("files/res/pages/")))
            pages += it.key() + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex()) +
                     QLatin1Char('\n');
    return pages.toStdString();
}

// The book XML that the reader takes from the end of the data movie: the
// text, then its length in four bytes, high byte first.
QString BookXmlOf(const QByteArray& movie)
{
    // Fewer than four bytes cannot hold the length field, so an empty string is returned and
    // callers assert it is not empty.
    if (movie.size() < 4)
        return {};
    const auto* tail = reinterpret_cast<const unsigned char*>(movie.constData() + movie.size() - 4);
    // Big-endian read of the last four bytes: 00 00 01 2C gives 300, so the XML is the 300 bytes
    // just before those four.
    const qint64 length = (qint64(tail[0]) << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
    // A length larger than the data in front of it means the tail is not a length field; an empty
    // string is returned instead of reading past the start.
    if (length > movie.size() - 4)
        return {};
    return QString::fromUtf8(movie.mid(movie.size() - 4 - length, length));
}

// Runs a program and waits up to 60 seconds; a timeout, crash or nonzero exit records a non-fatal
// failure with its stderr and returns false so the caller can ASSERT on it.
bool RunProgram(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return false;
    }
    // Standard output is only read on success and only when the caller asked for it.
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// The words that a page of the handbook says: its number and a word of
// letters of its own ("leafc" on page 3, "leafad" on page 30), so that no
// page's text is part of another's.
QString HandbookWords(int page)
{
    // Builds the letters in bijective base 26, with a to z standing for 1 to 26 and the last
    // letter computed first: page 3 gives "c", page 28 gives 27 % 26 = 1 ('b') then n = 1 gives
    // 'a', so "ab"; page 30 gives "ad".
    QString letters;
    for (int n = page; n > 0; n = (n - 1) / 26)
        letters.prepend(QLatin1Char(char('a' + (n - 1) % 26)));
    return QStringLiteral("Page %1 tells of leaf%2").arg(page).arg(letters);
}

// The picture page's fill colour; after import the middle of page 2's JPEG is compared against it.
const QColor HandbookPictureColour(30, 140, 90);

// A handbook of 300 x 400 point pages whose text is in a Type 0 font read
// through its ToUnicode map; page 2 is a JPEG picture only. Its bookmarks,
// three levels deep: Part One (1) > Chapter 1 (2) > Section 1.1 (3),
// Chapter 2 (5); Part Two (100) > Chapter 3 (150) > Section 3.1 (200);
// Appendix (4).
QByteArray HandbookPDF(int pageCount)
{
    // Object numbers are fixed: catalog 1, pages tree 2, picture 30, outline 40 to 48, and page n
    // at 100 + 2(n - 1) with its contents stream one number higher.
    test::TTextPDFWriter file;
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    // Reference to page n's object, so page(5) is "108 0 R"; the outline destinations use it with
    // 1-based page numbers.
    const auto page = [](int n) { return std::to_string(100 + 2 * (n - 1)) + " 0 R"; };
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 40 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) +
                       " /MediaBox [0 0 300 400] /Resources 5 0 R >>");
    test::WriteTextFonts(file);

    // One JPEG is embedded and shared; quality 95 keeps its colour close enough for CloseTo after
    // the import renders it again.
    QImage picture(60, 80, QImage::Format_RGB32);
    picture.fill(HandbookPictureColour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    file.Stream(30, jpeg.toStdString(),
                "/Type /XObject /Subtype /Image /Width 60 /Height 80 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter /DCTDecode");

    for (int i = 0; i < pageCount; ++i) {
        const int number = 100 + 2 * i;
        // Page 2 (i == 1) only draws the picture, scaled by the cm matrix to the full 300 x 400
        // page, so its imported search text must be empty.
        if (i == 1) {
            file.Object(number, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 30 0 R >> >> "
                                "/Contents " +
                                    std::to_string(number + 1) + " 0 R >>");
            file.Stream(number + 1, "q 300 0 0 400 0 0 cm /Im1 Do Q");
            continue;
        }
        file.Object(number, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(number + 1) + " 0 R >>");
        // Each text page draws a rectangle whose width is 20 + i, so the rendered pages differ as
        // pictures too, then writes its HandbookWords near the top in font F3 through
        // IdentityHText.
        file.Stream(number + 1, "0.9 0.6 0.2 rg 24 40 " + std::to_string(20 + i) +
                                    " 200 re f 0 g BT /F3 16 Tf 24 340 Td " +
                                    test::IdentityHText(HandbookWords(i + 1).toStdString()) + " Tj ET");
    }
    // Count 8 is the number of outline entries below the root: objects 41 to 48.
    file.Object(40, "<< /Type /Outlines /First 41 0 R /Last 47 0 R /Count 8 >>");
    file.Object(41, "<< /Title (Part One) /Parent 40 0 R /Next 45 0 R /First 42 0 R /Last 44 0 R /Dest [" + page(1) +
                        " /Fit] >>");
    file.Object(42, "<< /Title (Chapter 1) /Parent 41 0 R /Next 44 0 R /First 43 0 R /Last 43 0 R /Dest [" + page(2) +
                        " /Fit] >>");
    file.Object(43, "<< /Title (Section 1.1) /Parent 42 0 R /Dest [" + page(3) + " /XYZ 0 400 0] >>");
    file.Object(44, "<< /Title (Chapter 2) /Parent 41 0 R /Prev 42 0 R /Dest [" + page(5) + " /Fit] >>");
    file.Object(45, "<< /Title (Part Two) /Parent 40 0 R /Prev 41 0 R /Next 47 0 R /First 46 0 R /Last 46 0 R "
                    "/Dest [" +
                        page(100) + " /Fit] >>");
    // Chapter 3 points to its page through a GoTo action instead of /Dest, so the importer has to
    // handle both ways of naming a destination.
    file.Object(46, "<< /Title (Chapter 3) /Parent 45 0 R /First 48 0 R /Last 48 0 R /A << /S /GoTo /D [" + page(150) +
                        " /Fit] >> >>");
    file.Object(48, "<< /Title (Section 3.1) /Parent 46 0 R /Dest [" + page(200) + " /Fit] >>");
    file.Object(47, "<< /Title (Appendix) /Parent 40 0 R /Prev 45 0 R /Dest [" + page(4) + " /Fit] >>");
    return QByteArray::fromStdString(file.Finish());
}

// The contents tree, one line an entry: indented by level, title and page.
std::string OutlineText(const QTreeWidget& tree)
{
    std::string text;
    // Recursive through std::function so the lambda can call itself; each level adds two spaces,
    // so a third-level entry reads "    Section 1.1 3".
    std::function<void(const QTreeWidgetItem*, int)> add = [&](const QTreeWidgetItem* item, int level) {
        text += std::string(std::size_t(2 * level), ' ') + item->text(0).toStdString() + " " +
                item->text(1).toStdString() + "\n";
        for (int i = 0; i < item->childCount(); ++i)
            add(item->child(i), level + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        add(tree.topLevelItem(i), 0);
    return text;
}

// The published folder served over http and its reader page opened in
// headless Chromium at fragment: the page's DOM and its book element's tag.
struct TReaderPage {
    // Copied from the browser run's Finished flag; false means Chromium did not complete.
    bool Opened = false;
    // Chromium's stderr, printed when Opened is false.
    QString Error;
    QString Dom;
    // Only the opening tag of the book div, whose data- attributes the tests check; empty when the
    // DOM has no such element.
    QString Book;
};
TReaderPage OpenReader(const QMap<QString, QByteArray>& published, const QString& fragment = {})
{
    TReaderPage page;
    // The server lives only for this call, so every request from the browser has to be served
    // before RunChromium returns.
    test::LocalHttpServer server;
    for (auto it = published.begin(); it != published.end(); ++it)
        server.Route(("/" + it.key()).toStdString(), {200, it.value().toStdString()});
    // A virtual time budget lets the page's scripts and loads finish before the DOM is dumped;
    // fragment goes after index.html, such as "#page=2".
    const test::TBrowserRun run = test::RunChromium({"--virtual-time-budget=10000", "--dump-dom"},
                                                    server.Url("/index.html" + fragment.toStdString()));
    page.Opened = run.Finished;
    page.Error = QString::fromUtf8(run.Err);
    page.Dom = QString::fromUtf8(run.Out);
    const QRegularExpressionMatch book = QRegularExpression(QStringLiteral("<div id=\"book\"[^>]*>")).match(page.Dom);
    if (book.hasMatch())
        page.Book = book.captured(0);
    return page;
}

std::string Quoted(const QString& path)
{
    // Wraps the path in single quotes for the shell command lines built below.
    return "'" + path.toStdString() + "'";
}

// Whether the file is a PDF of one page that qpdf finds sound.
bool SoundOnePagePDF(const QString& file)
{
    std::string pages;
    // Both commands must exit 0 and --show-npages must print exactly "1\n"; a two-page file or a
    // check warning fails the whole test.
    return test::RunCommand("qpdf --check " + Quoted(file) + " > /dev/null", nullptr) == 0 &&
           test::RunCommand("qpdf --show-npages " + Quoted(file), &pages) == 0 && pages == "1\n";
}

// The text that pdftotext reads from a file.
QString ReadByPdftotext(const QString& file)
{
    std::string text;
    test::RunCommand("pdftotext -q " + Quoted(file) + " -", &text);
    // The exit code is ignored; simplified() collapses pdftotext's line breaks and form feed so
    // the text compares with one HandbookWords line.
    return QString::fromStdString(text).simplified();
}

// The whole job of an author in the window: import, arrange, edit the
// contents, save, reopen and publish in every kind, with every chooser
// answered by the test and the real opening and publish windows.
class EndToEnd : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        // Helper programs are copied before the base fixture sets up the window, and a fatal
        // failure in either step stops SetUp.
        CopyHelperPrograms();
        if (HasFatalFailure())
            return;
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every import returns whatever FChosen holds at that moment, so a test sets FChosen
        // before each click.
        FForm->SetImportFileChooser([this](const QString&, const QString&) { return FChosen; });
        TMainForm::TProjectPrompts& prompts = FForm->ProjectPrompts();
        prompts.SaveProjectFile = [this](const QString&) { return FSaveAnswer; };
        prompts.OpenProjectFile = [this](const QString&) { return FOpenAnswer; };
        // Questions are logged and answered yes; the first test expects FNotes to stay empty, so
        // any question raised there fails it.
        prompts.AskYesNo = [this](const QString& text) {
            FNotes << QStringLiteral("Question|") + text;
            return true;
        };
        prompts.Notify = [this](const QString& caption, const QString& text) {
            FNotes << caption + QLatin1Char('|') + text;
        };
        // Records "name|kind" for each finished publish; the first test expects kinds 0, 1 and 2
        // for folder, ZIP and program.
        prompts.PublishEndForm = [this](const QString&, const QString& name, int kind) {
            FEnded << QStringLiteral("%1|%2").arg(name).arg(kind);
            return 2;
        };
        // Message boxes of the import are answered and kept.
        QObject::connect(&FBoxWatcher, &QTimer::timeout, [this] {
            // The timer polls every 5 ms for a modal message box, logs its caption and text, and
            // accepts it so that a modal loop cannot block the test.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                FNotes << box->windowTitle() + QLatin1Char('|') + box->text();
                box->accept();
            }
        });
        FBoxWatcher.start(5);
    }

    // Pages of the window's current chapter; all the helpers below read through it, so they follow
    // whatever project is loaded.
    TMPages& Pages() const { return *FForm->Chapter()->Pages; }
    const TBasicVisualPageFileElement& Element(int i) const
    {
        // The first element of page i; dynamic_cast on a reference throws std::bad_cast if it is
        // not a page file element.
        return dynamic_cast<const TBasicVisualPageFileElement&>(*Pages().GetItem(i)->elem->GetItem(0));
    }
    std::string PageNames() const
    {
        QStringList names;
        for (int i = 0; i < Pages().Count(); ++i)
            names << NameOf(Pages().GetItem(i)->print);
        return names.join(QLatin1Char(' ')).toStdString();
    }
    // The bytes of each page's own picture or video, in book order.
    QList<QByteArray> PageSources() const
    {
        QList<QByteArray> sources;
        for (int i = 0; i < Pages().Count(); ++i)
            sources << test::ReadFileBytes(Element(i).Src());
        return sources;
    }
    void Command(const char* caption)
    {
        // Looks up File menu actions by exact caption and triggers the first match; a missing
        // caption is a fatal failure that only ends this helper.
        for (QAction* action : FForm->pmFile->actions())
            if (action->text() == QLatin1String(caption)) {
                action->trigger();
                return;
            }
        FAIL() << "no command " << caption;
    }
    void Select(const QList<int>& rows)
    {
        FForm->PvPage->clearSelection();
        for (int row : rows)
            FForm->PvPage->item(row)->setSelected(true);
    }
    void Publish(QPushButton* kind, const QString& name)
    {
        // The ASSERT below returns only from this helper if the Publish tab is not shown; the test
        // goes on and fails later on the missing output.
        FForm->BtnAddFile->click();
        FForm->btnPublish->click();
        ASSERT_EQ(FForm->PcMain->currentWidget(), FForm->tsPublish);
        kind->click();
        // The name is both the output subfolder and the base name of the archive or program, as in
        // "zip/zip.zip".
        FForm->EdtFileName->setText(name);
        FForm->BtnStart->click();
    }
    void Screenshot(const char* name)
    {
        // Pending paints are processed first so the grab shows the current state; nothing is saved
        // unless PW_SCREENSHOT_DIR is set.
        QApplication::processEvents();
        const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(FForm->grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
        }
    }
    QString Output() const { return FFiles.file(QStringLiteral("out/")); }

    test::TempFolder FFiles;
    // Stopped by the PDF test, whose PDFImportAnswerer handles message boxes itself.
    QTimer FBoxWatcher;
    QStringList FChosen;
    QString FSaveAnswer;
    QString FOpenAnswer;
    QStringList FNotes;
    QStringList FEnded;
};

TEST_F(EndToEnd, ImportArrangeSaveReopenAndPublishInEveryKind)
{
    // ---- import five pictures and a video through the import command
    const QString sources = FFiles.file(QStringLiteral("in/"));
    ASSERT_TRUE(QDir().mkpath(sources));
    for (const TPicture& picture : Pictures) {
        QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
        image.fill(picture.Colour);
        ASSERT_TRUE(image.save(sources + QLatin1String(picture.Name), picture.Format));
    }
    // One second of the generated test pattern at 320 x 240, encoded to MP4, gives the import a
    // video.
    ASSERT_TRUE(test::RunFFmpeg({"-i", "testsrc=size=320x240:rate=25", "-t", "1", "-pix_fmt", "yuv420p",
                                 sources + QStringLiteral("clip.mp4")}));
    for (const char* name : {"cover.jpg", "second.png", "third.jpg", "clip.mp4", "fourth.png", "fifth.jpg"})
        FChosen << sources + QLatin1String(name);
    FForm->BtnImport->click();
    // Pages follow FChosen order, and the first picture's 600 x 800 sets the project page size.
    EXPECT_EQ(PageNames(), "cover second third clip fourth fifth");
    ASSERT_EQ(FForm->PvPage->count(), 6);
    EXPECT_EQ(FForm->Project()->pagewidth, 600);
    EXPECT_EQ(FForm->Project()->pageheight, 800);
    ASSERT_NE(dynamic_cast<const TMVid*>(&Element(3)), nullptr);
    Screenshot("e2e-file-tab.png");

    // ---- two pages dragged before the second one, one page deleted
    Select({4, 5});
    // Dropping at the centre of row 1 puts the selected rows 4 and 5 (fourth, fifth) before
    // second, so they become rows 1 and 2.
    const QPoint at = FForm->PvPage->visualRect(FForm->PvPage->model()->index(1, 0)).center();
    FForm->PvPageDragOver(at);
    FForm->PvPageDragDrop(at);
    FForm->PvPageEndDrag();
    EXPECT_EQ(PageNames(), "cover fourth fifth second third clip");
    // Row 4 is now third, so deleting it leaves the video at index 4.
    Select({4});
    FForm->BtnDeleteFile->click();
    ASSERT_EQ(PageNames(), "cover fourth fifth second clip");
    ASSERT_EQ(FForm->PvPage->count(), 5);
    // Each list item stores its element's thumbnail path under UserRole; after the move and delete
    // they still have to line up one to one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FForm->PvPage->item(i)->data(Qt::UserRole).toString(), Element(i).thumb) << i;
    // Kept for comparison after reopening and publishing, with bytes[i] belonging to page i.
    const QList<QByteArray> bytes = PageSources();

    // ---- the Page tab with a page in the designer, the Design tab's preview
    FForm->btnPage->click();
    FForm->PvPage->setCurrentRow(1);
    EXPECT_EQ(FForm->CurrentPage(), Pages().GetItem(1));
    Screenshot("e2e-page-tab.png");
    FForm->BtnDesign->click();
    ASSERT_EQ(FForm->PcMain->currentWidget(), FForm->tsDesign);
    QApplication::processEvents();
    // The preview shows the cover's picture.
    const QImage preview = FForm->SWF->grab().toImage();
    int coverPixels = 0;
    // Every fourth pixel in both directions is sampled; a 400 x 300 preview gives 7500 samples,
    // and more than 100 must be near the cover's red.
    for (int y = 0; y < preview.height(); y += 4)
        for (int x = 0; x < preview.width(); x += 4)
            coverPixels += CloseTo(preview.pixelColor(x, y), Pictures[0].Colour) ? 1 : 0;
    EXPECT_GT(coverPixels, 100);
    Screenshot("e2e-design-tab.png");

    // ---- a contents title edited in the outline tree, as the author types it
    QTreeWidget& tree = *FForm->VsOutline;
    ASSERT_EQ(tree.topLevelItemCount(), 6);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("cover"));
    // editItem opens a QLineEdit in the viewport; typing into it and sending Return commits the
    // text the way the keyboard would.
    tree.editItem(tree.topLevelItem(0), 0);
    auto* edit = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Front cover"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QApplication::processEvents();
    ASSERT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Front cover"));

    // ---- saved, the state reset, the file opened again
    const QString project = FFiles.file(QStringLiteral("book.pw"));
    FSaveAnswer = project;
    Command("Save As...");
    ASSERT_TRUE(QFile::exists(project));
    EXPECT_EQ(FForm->Project()->ProjectFile(), project);
    // New must clear the pages, the list and the contents tree, so the checks after Open can only
    // pass if the file restored them.
    Command("New");
    EXPECT_EQ(Pages().Count(), 0);
    EXPECT_EQ(FForm->PvPage->count(), 0);
    EXPECT_EQ(tree.topLevelItemCount(), 0);

    FOpenAnswer = project;
    Command("Open");
    EXPECT_EQ(FForm->Project()->ProjectFile(), project);
    // The opening gives the restored files names of its own: the bytes tell
    // the pages apart.
    ASSERT_EQ(Pages().Count(), 5);
    EXPECT_TRUE(PageSources() == bytes);
    EXPECT_NE(dynamic_cast<const TMVid*>(&Element(4)), nullptr);
    ASSERT_EQ(FForm->PvPage->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FForm->PvPage->item(i)->data(Qt::UserRole).toString(), Element(i).thumb) << i;
    EXPECT_EQ(FForm->Project()->pagewidth, 600);
    ASSERT_EQ(tree.topLevelItemCount(), 6);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Front cover"));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("second"));

    // ---- published as a folder, a ZIP and a program
    ASSERT_TRUE(QDir().mkpath(Output()));
    FForm->EdtFilePath->setText(Output());
    Publish(FForm->BtnPublishHTML, QStringLiteral("folder"));
    Screenshot("e2e-publish-tab.png");
    Publish(FForm->BtnPublishZIP, QStringLiteral("zip"));
    Publish(FForm->BtnPublishEXE, QStringLiteral("exe"));
    EXPECT_EQ(FEnded.join(QLatin1Char(' ')).toStdString(), "folder|0 zip|1 exe|2");
    EXPECT_TRUE(FNotes.isEmpty()) << FNotes.join(QLatin1Char('\n')).toStdString();

    const QString folder = Output() + QStringLiteral("folder/");
    const QMap<QString, QByteArray> published = FilesUnder(folder);
    const std::string pages = PageFiles(published);
    ASSERT_TRUE(published.contains(QStringLiteral("index.html")));
    // Each page's picture is published as it was imported.
    for (int i = 0; i < 5; ++i) {
        // The video's published file is its thumbnail, not the imported bytes, so it is left out
        // of the byte comparison.
        if (i == 4)
            continue; // the video page's published picture is its thumbnail
        // Published names are numbered from 1 and padded to three digits with the source's suffix:
        // page 1 from a JPEG is "files/res/pages/page_001.jpg".
        const QString name = QStringLiteral("files/res/pages/page_%1.").arg(i + 1, 3, 10, QLatin1Char('0')) +
                             QFileInfo(Element(i).Src()).suffix();
        ASSERT_TRUE(published.contains(name)) << name.toStdString() << " in\n" << pages;
        EXPECT_TRUE(published[name] == bytes[i]) << name.toStdString();
    }
    EXPECT_TRUE(published.value(QStringLiteral("files/res/other/toc.xml")).contains("Front cover"));

    // The book the reader reads: five pages under their published names.
    const QString bookXml = BookXmlOf(published.value(QStringLiteral("files/res/other/mag.swf")));
    ASSERT_FALSE(bookXml.isEmpty());
    // The pattern needs whitespace or ">" after "page" so that tags such as <pages> are not
    // counted.
    EXPECT_EQ(bookXml.count(QRegularExpression(QStringLiteral("<page[\\s>]"))), 5) << bookXml.toStdString();
    // Only the four picture pages are looked up by name; the video page at index 4 is skipped as
    // above.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(bookXml.contains(QStringLiteral("page_%1.").arg(i + 1, 3, 10, QLatin1Char('0')))) << i;

    // The ZIP and the program hold the same book as the folder.
    const QString unzipped = FFiles.file(QStringLiteral("unzipped/"));
    ASSERT_TRUE(RunProgram(QStringLiteral("unzip"),
                           {"-q", Output() + QStringLiteral("zip/zip.zip"), QStringLiteral("-d"), unzipped}));
    const QMap<QString, QByteArray> zipped = FilesUnder(unzipped);
    // Same page files with the same digests, and the same mag.swf, show that the ZIP holds the
    // folder's book.
    EXPECT_EQ(PageFiles(zipped), pages);
    EXPECT_EQ(zipped.value(QStringLiteral("files/res/other/mag.swf")),
              published.value(QStringLiteral("files/res/other/mag.swf")));

    // The program carries the same publication as the folder.
    const QString program = Output() + QStringLiteral("exe/exe.exe");
    QByteArray listed;
    // --list output must name every published path and --extract must give exactly the same files
    // with the same bytes.
    ASSERT_TRUE(RunProgram(program, {QStringLiteral("--list")}, &listed));
    const QString extracted = FFiles.file(QStringLiteral("extracted/"));
    ASSERT_TRUE(RunProgram(program, {QStringLiteral("--extract"), extracted}));
    const QMap<QString, QByteArray> unpacked = FilesUnder(extracted);
    EXPECT_EQ(unpacked.keys(), published.keys());
    for (auto it = published.begin(); it != published.end(); ++it) {
        EXPECT_TRUE(listed.contains(it.key().toUtf8())) << it.key().toStdString() << " in\n" << listed.toStdString();
        EXPECT_TRUE(unpacked.value(it.key()) == it.value()) << it.key().toStdString();
    }

    // ---- the published folder opens in the reader
    if (!test::ChromiumInstalled()) {
        GTEST_SKIP() << "Chromium is not installed at " << test::Chromium.toStdString();
    }
    const TReaderPage reader = OpenReader(published);
    ASSERT_TRUE(reader.Opened) << reader.Error.toStdString();
    const QString& dom = reader.Dom;
    ASSERT_FALSE(reader.Book.isEmpty()) << dom.toStdString();
    // The reader marks its book div as ready, sourced from the book description and holding five
    // pages, and the first picture must report loaded.
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-state=\"ready\""))) << reader.Book.toStdString();
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-source=\"book\""))) << reader.Book.toStdString();
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-page-count=\"5\""))) << reader.Book.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("files/res/pages/page_001.jpg\" data-loaded=\"true\"")))
        << dom.toStdString();
}

TEST_F(EndToEnd, APDFBookComesInWithItsTextsAndContentsAndReadsInThePublishedBook)
{
    // Both tools check the imported pages below, so the test is skipped when either cannot run.
    if (test::RunCommand("qpdf --version") != 0 || test::RunCommand("pdftotext -v") != 0)
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    // The import's answerer keeps the message boxes of this run.
    FBoxWatcher.stop();
    const QString sources = FFiles.file(QStringLiteral("in/"));
    ASSERT_TRUE(QDir().mkpath(sources));
    const QString plain = sources + QStringLiteral("handbook.pdf");
    const QString locked = sources + QStringLiteral("locked.pdf");
    test::WriteFileBytes(plain, HandbookPDF(200));
    // A 128-bit AES copy with user password "user" makes the import ask for a password.
    ASSERT_EQ(test::RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- " + Quoted(plain) + " " + Quoted(locked)),
              0);

    // ---- every page of the encrypted copy: the password is asked once
    FChosen = {locked};
    {
        test::PDFImportAnswerer answerer{QStringLiteral("user")};
        FForm->BtnImport->click();
        // Only one password prompt is allowed for all 200 pages, and no message box.
        EXPECT_EQ(answerer.Prompts, QStringList{"PDF Security|Password:"});
        EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();
    }
    ASSERT_EQ(Pages().Count(), 200);
    ASSERT_EQ(FForm->PvPage->count(), 200);
    // The 300 x 400 point pages come in as 400 x 534 pixel pictures, keeping their proportions.
    EXPECT_EQ(FForm->Project()->pagewidth, 400);
    EXPECT_EQ(FForm->Project()->pageheight, 534);
    // Each page is a JPEG of its PDF page with its text and its own sound one-page PDF.
    for (int i = 0; i < 200; ++i) {
        const TMPage& page = *Pages().GetItem(i);
        // Print files are named after the PDF, the page's place in that import and a braced part,
        // as in "locked_3_{".
        EXPECT_TRUE(QFileInfo(page.print).fileName().startsWith(QStringLiteral("locked_%1_{").arg(i + 1)))
            << page.print.toStdString();
        EXPECT_TRUE(test::ReadFileBytes(page.print).startsWith("\xFF\xD8\xFF")) << i + 1;
        const QString text = QString::fromUtf8(test::ReadFileBytes(page.searchtxt)).simplified();
        // Page 2 is the picture-only page, so its text is empty; every other page has its own
        // HandbookWords.
        EXPECT_EQ(text, i == 1 ? QString() : HandbookWords(i + 1)) << i + 1;
        EXPECT_TRUE(SoundOnePagePDF(page.download)) << i + 1 << " " << page.download.toStdString();
    }
    EXPECT_EQ(QImage(Pages().GetItem(0)->print).size(), QSize(400, 534));
    const QImage picturePage(Pages().GetItem(1)->print);
    // Pixel (200, 267) is the middle of the 400 x 534 page that the picture fills.
    EXPECT_TRUE(CloseTo(picturePage.pixelColor(200, 267), HandbookPictureColour))
        << picturePage.pixelColor(200, 267).name().toStdString();
    // The one-page files hold their own page, readable without the password.
    for (int page : {1, 3, 200})
        EXPECT_EQ(ReadByPdftotext(Pages().GetItem(page - 1)->download), HandbookWords(page)) << page;
    // Same tree as the PDF's outline with each entry at its page number, including Chapter 3
    // reached through its GoTo action.
    EXPECT_EQ(OutlineText(*FForm->VsOutline), "Part One 1\n"
                                              "  Chapter 1 2\n"
                                              "    Section 1.1 3\n"
                                              "  Chapter 2 5\n"
                                              "Part Two 100\n"
                                              "  Chapter 3 150\n"
                                              "    Section 3.1 200\n"
                                              "Appendix 4\n");

    // ---- pages 5, 1, 2 and 3 of the plain file after them, no password asked
    FChosen = {plain};
    {
        // No password for the plain file; the range "5,1-3" imports pages 5, 1, 2 and 3 in that
        // order after the existing 200.
        test::PDFImportAnswerer answerer{QString(), 1, QStringLiteral("5,1-3")};
        FForm->BtnImport->click();
        EXPECT_TRUE(answerer.Prompts.isEmpty());
        EXPECT_TRUE(answerer.Boxes.isEmpty()) << answerer.Boxes.join('\n').toStdString();
    }
    ASSERT_EQ(Pages().Count(), 204);
    ASSERT_EQ(FForm->PvPage->count(), 204);
    const int rangePages[] = {5, 1, 2, 3};
    for (int k = 0; k < 4; ++k) {
        const TMPage& page = *Pages().GetItem(200 + k);
        // The number in the name is the place in this import (1 to 4), not the PDF page number.
        EXPECT_TRUE(QFileInfo(page.print).fileName().startsWith(QStringLiteral("handbook_%1_{").arg(k + 1)))
            << page.print.toStdString();
        EXPECT_EQ(QString::fromUtf8(test::ReadFileBytes(page.searchtxt)).simplified(),
                  rangePages[k] == 2 ? QString() : HandbookWords(rangePages[k]))
            << k;
        EXPECT_TRUE(SoundOnePagePDF(page.download)) << k;
        EXPECT_EQ(ReadByPdftotext(page.download), rangePages[k] == 2 ? QString() : HandbookWords(rangePages[k]));
    }
    // The bookmarks come after the first import's, at the pages' places in
    // the book; those of pages left out lead nowhere.
    const std::string contents = OutlineText(*FForm->VsOutline);
    // The second import's bookmarks map to book places: page 5 is book page 201, pages 1 to 3 are
    // 202 to 204, so Chapter 2 reads 201; Part Two and its children, and Appendix, point at pages
    // not imported and read 0.
    EXPECT_EQ(contents, "Part One 1\n"
                        "  Chapter 1 2\n"
                        "    Section 1.1 3\n"
                        "  Chapter 2 5\n"
                        "Part Two 100\n"
                        "  Chapter 3 150\n"
                        "    Section 3.1 200\n"
                        "Appendix 4\n"
                        "Part One 202\n"
                        "  Chapter 1 203\n"
                        "    Section 1.1 204\n"
                        "  Chapter 2 201\n"
                        "Part Two 0\n"
                        "  Chapter 3 0\n"
                        "    Section 3.1 0\n"
                        "Appendix 0\n");

    // ---- a damaged file is told and changes nothing
    const QByteArray toc = test::ReadFileBytes(GetTocFile(true));
    const QString damaged = sources + QStringLiteral("damaged.pdf");
    // The first 400 bytes of the handbook make a truncated PDF.
    test::WriteFileBytes(damaged, test::ReadFileBytes(plain).left(400));
    FChosen = {damaged};
    {
        test::PDFImportAnswerer answerer{QString()};
        FForm->BtnImport->click();
        EXPECT_TRUE(answerer.Prompts.isEmpty());
        // One box naming the damage and no password prompt; pages, list, contents file and tree
        // must all stay as they were.
        ASSERT_EQ(answerer.Boxes.size(), 1) << answerer.Boxes.join('\n').toStdString();
        EXPECT_TRUE(answerer.Boxes[0].contains(QStringLiteral("damaged"))) << answerer.Boxes[0].toStdString();
    }
    EXPECT_EQ(Pages().Count(), 204);
    EXPECT_EQ(FForm->PvPage->count(), 204);
    EXPECT_EQ(test::ReadFileBytes(GetTocFile(true)), toc);
    EXPECT_EQ(OutlineText(*FForm->VsOutline), contents);

    // ---- saved, the state reset, the file opened again
    const QByteArray thirdPage = test::ReadFileBytes(Pages().GetItem(2)->print);
    const QString project = FFiles.file(QStringLiteral("handbook.pw"));
    FSaveAnswer = project;
    Command("Save As...");
    ASSERT_TRUE(QFile::exists(project));
    Command("New");
    ASSERT_EQ(Pages().Count(), 0);
    FOpenAnswer = project;
    Command("Open");
    ASSERT_EQ(Pages().Count(), 204);
    EXPECT_EQ(FForm->PvPage->count(), 204);
    EXPECT_TRUE(test::ReadFileBytes(Pages().GetItem(2)->print) == thirdPage);
    EXPECT_EQ(QString::fromUtf8(test::ReadFileBytes(Pages().GetItem(2)->searchtxt)).simplified(), HandbookWords(3));
    EXPECT_TRUE(SoundOnePagePDF(Pages().GetItem(2)->download)) << Pages().GetItem(2)->download.toStdString();
    EXPECT_EQ(OutlineText(*FForm->VsOutline), contents);

    // ---- published as a folder
    ASSERT_TRUE(QDir().mkpath(Output()));
    FForm->EdtFilePath->setText(Output());
    Publish(FForm->BtnPublishHTML, QStringLiteral("handbook"));
    EXPECT_EQ(FEnded, QStringList{"handbook|0"});
    const QMap<QString, QByteArray> published = FilesUnder(Output() + QStringLiteral("handbook/"));
    ASSERT_TRUE(published.contains(QStringLiteral("index.html")));
    EXPECT_TRUE(published.value(QStringLiteral("files/res/pages/page_003.jpg")) == thirdPage);
    EXPECT_TRUE(published.contains(QStringLiteral("files/res/pages/page_204.jpg")));
    // The search text holds each page's text between form feeds, in book order.
    const QStringList searchTexts =
        QString::fromUtf8(published.value(QStringLiteral("files/res/other/search.txt"))).split(QLatin1Char('\f'));
    ASSERT_GE(searchTexts.size(), 204);
    EXPECT_EQ(searchTexts[0].simplified(), HandbookWords(1));
    EXPECT_EQ(searchTexts[1].simplified(), QString());
    EXPECT_EQ(searchTexts[2].simplified(), HandbookWords(3));
    EXPECT_EQ(searchTexts[200].simplified(), HandbookWords(5));
    EXPECT_TRUE(published.value(QStringLiteral("files/res/other/toc.xml")).contains("Section 3.1"));

    // ---- the reader shows the PDF's pages: the spread of pages 2 and 3
    if (!test::ChromiumInstalled()) {
        GTEST_SKIP() << "Chromium is not installed at " << test::Chromium.toStdString();
    }
    // Fragment "#page=2" opens at page 2, and the reader shows pages 2 and 3 together, recorded
    // with an en dash.
    const TReaderPage reader = OpenReader(published, QStringLiteral("#page=2"));
    ASSERT_TRUE(reader.Opened) << reader.Error.toStdString();
    const QString& dom = reader.Dom;
    ASSERT_FALSE(reader.Book.isEmpty()) << dom.toStdString();
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-state=\"ready\""))) << reader.Book.toStdString();
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-page-count=\"204\""))) << reader.Book.toStdString();
    EXPECT_TRUE(reader.Book.contains(QStringLiteral("data-spread=\"2\u20133\""))) << reader.Book.toStdString();
    // Both pictures of the spread must be loaded, not only the page named in the fragment.
    for (const char* picture : {"page_002.jpg", "page_003.jpg"})
        EXPECT_TRUE(dom.contains(QStringLiteral("files/res/pages/%1\" data-loaded=\"true\"").arg(picture)))
            << picture << "\n"
            << dom.toStdString();
}

} // namespace
} // namespace pw
