/*
 * Tests the preview player that shows a book inside the Flash host widget. Each fixture writes a
 * toolbar layout and a data movie into a temporary folder. It hands a TPreviewMovie to a
 * TShockwaveFlashEx host and records every request the movie sends back through OnFlashCall.
 * Loading points the host at book.swf, and the book and its layout then come from
 * res/other/mag.swf and res/other/toolbar.swf beside it. The tests drive the movie through Turn,
 * key and mouse events, host function calls and Paint. They check page pairing, turning direction,
 * the reports for damaged data and layouts, and that pictures are read only from inside the book's
 * folder.
 */
#include "app/movies/PreviewMovie.h"
#include "app/ShockwaveEx.h"
#include "model/FlashParams.h"
#include "model/MBook.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Returns value as four bytes, most significant first; for example 19 becomes the bytes 00 00 00
// 13 in hex.
QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The data movie as the publish helper writes it: the shipped movie, its
// length, the book XML and the XML's length.
QByteArray DataMovie(const QByteArray& xml)
{
    // The explicit size keeps all 19 bytes. With an XML of n bytes the result has 19 + 4 + n + 4
    // bytes, and each length follows the part it measures, so the lengths can be read backwards
    // from the end: the last four bytes give n, and the four bytes before the XML give 19.
    const QByteArray movie("FWS\x0a-a-small-movie", 19);
    return movie + BigEndian(quint32(movie.size())) + xml + BigEndian(quint32(xml.size()));
}

// Written as res/other/toolbar.swf in SetUp. Its print button is visible="false", which the first
// test relies on when it expects only four buttons.
const char* const layoutText = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<layout name="test">
  <skin>
<!-- topbar -->
    <box name="topbar" anchors="0,0,pw" height="35" background="color(3355443)" />
<!-- topbar end -->
<!-- bottombar -->
    <box name="bottombar" anchors="0, ph-h, pw, 0" height="40" background="image(res/navbar/bottom.jpg)" />
<!-- bottombar end -->
  </skin>
  <toolbar anchors="0, ph-h-8, pw, 40">
    <group name="left" x="5" y="8">
      <button name="firstpage" command="firstpage" image="res/navbtn/first.png" width="30" height="30" visible="true" />
      <button name="previouse" command="previous" image="res/navbtn/previous.png" width="30" height="30" visible="true" />
      <button name="next" command="next" image="res/navbtn/next.png" width="30" height="30" visible="true" />
    </group>
    <group name="middle" align="center">
      <button name="print" command="print" image="res/navbtn/print.png" width="30" height="30" visible="false" />
    </group>
    <group name="right" rx="5">
      <button name="fullscreen" command="fullscreen" image="res/navbtn/full.png" width="30" height="30" visible="true" />
    </group>
  </toolbar>
  <title text="A Test Book" url="" font="Tahoma" size="14" color="16777215" bold="false" italic="false" underline="false" anchors="pw/2, 0" height="30" />
  <pagenumber font="Tahoma" size="12" color="16777215" bold="false" italic="false" underline="false" height="30" />
  <logo image="res/other/logo.png" width="80" height="40" url="http://example.invalid/" anchors="pw-w,0" />
</layout>
)xml";

class PreviewMovie : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host later loads book.swf from the temporary folder, so res/other must exist there
        // before the layout and the data movie are written into it.
        QDir().mkpath(FFolder.file(QStringLiteral("res/other")));
        test::WriteFileBytes(FFolder.file(QStringLiteral("res/other/toolbar.swf")), layoutText);
        // The host takes ownership of the player; FMovie keeps a plain pointer to it, which stays
        // valid while the FHost member lives.
        auto movie = std::make_unique<TPreviewMovie>();
        FMovie = movie.get();
        FHost.SetMoviePlayer(std::move(movie));
        FHost.resize(800, 500);
        // Every request the movie sends to its container is kept in order, so tests can check both
        // which function was called and how many requests there were.
        FHost.OnFlashCall = [this](TShockwaveFlashEx*, const QString& request) { FCalls << request; };
    }

    // A book of count pages, each with a picture covering it; the pages in
    // spreads are spread pages.
    void WriteBook(int count, bool ltr, int startPage, const QList<int>& spreads = {})
    {
        TMBook book;
        // Page size 400 x 500 matches each picture, so every page is fully covered. The value 1.5
        // for zoominit is what the load test expects back as onMagazineComplete's argument.
        book.pagewidth = 400;
        book.pageheight = 500;
        book.ltr = ltr;
        book.startpage = startPage;
        book.zoominit = 1.5;
        book.background->box->background = QStringLiteral("color(255)");
        TMChapter* chapter = book.Chapters->Add();
        for (int i = 0; i < count; ++i) {
            TMPage* page = chapter->Pages->Add();
            // Indices listed in spreads get SetIsSimplePage(true); the pairing test marks index 3
            // of six pages this way.
            page->SetIsSimplePage(spreads.contains(i));
            auto* picture = page->elem->AddNewOf<TMImg>();
            // Picture names are 1-based, so index 0 names res/pages/page_1.jpg; the pictures
            // themselves are never written.
            picture->SetSrc(QStringLiteral("res/pages/page_%1.jpg").arg(i + 1));
            picture->width = 400;
            picture->height = 500;
        }
        // Saved in the player form and wrapped as a data movie at res/other/mag.swf, where loading
        // book.swf looks for it.
        test::WriteFileBytes(FFolder.file(QStringLiteral("res/other/mag.swf")), DataMovie(book.SaveToBytes(bsmPlayer)));
    }

    void Load()
    {
        // Cleared first so a test sees only the requests caused by this load, such as the single
        // onMagazineComplete or flash_error.
        FCalls.clear();
        FHost.SetMovie(FFolder.file(QStringLiteral("book.swf")));
        // Lets queued work run, so requests the movie posts while loading have arrived before the
        // test inspects FCalls.
        QApplication::processEvents();
    }

    QString LastCallName() const
    {
        // Empty when nothing was requested; otherwise the function name parsed from the most
        // recent request.
        return FCalls.isEmpty() ? QString() : TFlashParamParser(FCalls.last()).FunctionName();
    }

    void Click(QPointF at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // Press and release go straight to the host, and pending events are processed afterwards,
        // so any page turn has happened by the time Click returns.
        QApplication::sendEvent(&FHost, &press);
        QApplication::sendEvent(&FHost, &release);
        QApplication::processEvents();
    }

    // Paints once, so the movie knows where its buttons and spread are.
    void PaintOnce()
    {
        // The canvas has the host's size, 800 x 500, so the places recorded while painting match
        // the coordinates Click uses.
        QImage canvas(FHost.size(), QImage::Format_ARGB32);
        QPainter painter(&canvas);
        FMovie->Paint(painter, canvas.rect());
    }

    test::TempFolder FFolder;
    TShockwaveFlashEx FHost;
    TPreviewMovie* FMovie = nullptr;
    QStringList FCalls;
};

TEST_F(PreviewMovie, ReadsTheBookFromTheDataMovieAndReportsItsZoom)
{
    WriteBook(5, true, 1);
    Load();
    ASSERT_TRUE(FMovie->Loaded()) << FMovie->Error().toStdString();
    EXPECT_EQ(FMovie->PageCount(), 5);
    EXPECT_EQ(FMovie->SpreadCount(), 3); // cover, 2-3, 4-5
    EXPECT_EQ(FMovie->CurrentSpread(), QList<int>{0});
    EXPECT_EQ(FMovie->BookBackground(), QStringLiteral("color(255)"));
    // A successful load sends exactly one request: the completion, with the book's zoominit of 1.5
    // formatted as its only argument.
    ASSERT_EQ(FCalls.size(), 1);
    const TFlashParamParser complete(FCalls[0]);
    EXPECT_EQ(complete.FunctionName(), QStringLiteral("onMagazineComplete"));
    EXPECT_EQ(complete.Arguments(), QStringList{QStringLiteral("1.5")});
    EXPECT_EQ(FHost.ReadyState(), 4);

    // The layout: the two bars, the visible buttons only, title and logo.
    EXPECT_TRUE(FMovie->TopBar().Shown);
    EXPECT_EQ(FMovie->BottomBar().Height, 40);
    QStringList commands;
    // The invisible print button is left out, so four commands remain, in layout order.
    for (const TPreviewMovie::TButton& button : FMovie->Buttons())
        commands << button.Command;
    EXPECT_EQ(commands, (QStringList{QStringLiteral("firstpage"), QStringLiteral("previous"), QStringLiteral("next"),
                                     QStringLiteral("fullscreen")}));
    EXPECT_EQ(FMovie->Title(), QStringLiteral("A Test Book"));
    EXPECT_EQ(FMovie->LogoImage(), QStringLiteral("res/other/logo.png"));
}

TEST_F(PreviewMovie, StartsAtTheStartPageAndPairsPagesAroundSpreadPages)
{
    // Six pages, reading starts at page 2, and index 3 is marked through the spreads list.
    WriteBook(6, true, 2, {3});
    Load();
    ASSERT_TRUE(FMovie->Loaded());
    // 0 | 1-2 | 3 (spread) | 4-5
    EXPECT_EQ(FMovie->SpreadCount(), 4);
    // Start page 2 is 1-based: it lands on the spread holding indices 1 and 2.
    EXPECT_EQ(FMovie->CurrentSpread(), (QList<int>{1, 2}));
    // Turn is relative to the current spread: one step forward from spread 1 reaches spread 2, the
    // lone page at index 3.
    FMovie->Turn(1);
    EXPECT_EQ(FMovie->CurrentSpread(), QList<int>{3});
    // That single page takes two page numbers. Index 3 is numbered 4, and it ends at 5.
    EXPECT_EQ(FMovie->Page(3).Number, 4);
    EXPECT_EQ(FMovie->Page(3).LastNumber, 5);
    // Turning past either end clamps: +5 from spread 2 stops at the last spread, 3, and -9 from
    // there stops at spread 0.
    FMovie->Turn(5);
    EXPECT_EQ(FMovie->CurrentSpread(), (QList<int>{4, 5}));
    FMovie->Turn(-9);
    EXPECT_EQ(FMovie->CurrentSpread(), QList<int>{0});
}

TEST_F(PreviewMovie, TurnsPagesByKeysClicksAndButtons)
{
    WriteBook(5, true, 1);
    Load();
    // The host needs focus to receive the key presses sent next.
    FHost.setFocus();
    // In a left-to-right book the right arrow moves forward one spread, and End jumps to the last
    // of the three spreads.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&FHost, &right);
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 1);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&FHost, &end);
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 2);

    // Clicks are resolved against the spread and button places recorded during painting, so this
    // paint must come first.
    PaintOnce();
    // A click on the left half of the spread turns back in a left-to-right book.
    Click(QPointF(FHost.width() * 0.3, FHost.height() / 2.0));
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 1);
    // At x 560, on the right half, the click turns forward again.
    Click(QPointF(FHost.width() * 0.7, FHost.height() / 2.0));
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 2);

    // The first-page button sits first on the left of the bottom bar.
    Click(QPointF(6 + 15, FHost.height() - 20));
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 0);
    FCalls.clear();
    // Here the full-screen command ends with a fullscreen_error request rather than a switch to
    // full screen.
    FMovie->RunCommand(QStringLiteral("fullscreen"));
    QApplication::processEvents();
    EXPECT_EQ(LastCallName(), QStringLiteral("fullscreen_error"));
}

TEST_F(PreviewMovie, RightToLeftBooksTurnTheOtherWay)
{
    WriteBook(5, false, 1);
    Load();
    ASSERT_TRUE(FMovie->RightToLeft());
    // The left arrow moves forward here, the mirror of the right arrow in a left-to-right book.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&FHost, &left);
    EXPECT_EQ(FMovie->CurrentSpreadIndex(), 1);
}

TEST_F(PreviewMovie, DisposeReleasesTheBookAndUnloadingClearsIt)
{
    WriteBook(3, true, 1);
    Load();
    EXPECT_FALSE(FMovie->Disposed());
    // dispose arrives as a host function call, the same path a container request takes.
    FHost.CallFunction(TFlashParamMerger(QStringLiteral("dispose")).Request());
    EXPECT_TRUE(FMovie->Disposed());
    // Pointing the host at a file with no data beside it unloads the book, and the page count
    // falls back to 0.
    FHost.SetMovie(QStringLiteral("None.swf"));
    EXPECT_FALSE(FMovie->Loaded());
    EXPECT_EQ(FMovie->PageCount(), 0);
}

// Whatever the data movie holds, the preview reports an error and paints.
TEST_F(PreviewMovie, ABrokenDataMovieIsReportedAndNeverReadBeyondItsEnd)
{
    const QByteArray bookXml = R"xml(<?xml version="1.0"?><book pagewidth="10" pageheight="10"><chapter/></book>)xml";
    // Each case is a 20-byte file unless noted. "length zero" claims an empty XML. In "length
    // beyond the start", 13 bytes of XML would occupy bytes 3 to 15, so the movie length before
    // them would need bytes -1 to 2. The last length is 0xFFFFFFF0, which is far past 20 bytes and
    // negative if read as a signed 32-bit value. The last two cases have correct lengths but bad
    // XML.
    const struct {
        const char* what;
        QByteArray bytes;
        bool present;
    } cases[] = {
        {"missing", QByteArray(), false},
        {"too short", QByteArray("abc"), true},
        {"length zero", QByteArray(16, 'x') + BigEndian(0), true},
        {"length beyond the start", QByteArray(16, 'x') + BigEndian(13), true},
        {"length far beyond the file", QByteArray(16, 'x') + BigEndian(0xFFFFFFF0u), true},
        {"no XML", DataMovie("certainly not xml <"), true},
        {"another root", DataMovie("<project/>"), true},
    };
    const QString dataFile = FFolder.file(QStringLiteral("res/other/mag.swf"));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Removed each round so the missing case really has no file and no earlier case's bytes
        // remain.
        QFile::remove(dataFile);
        if (item.present)
            test::WriteFileBytes(dataFile, item.bytes);
        Load();
        EXPECT_FALSE(FMovie->Loaded());
        EXPECT_FALSE(FMovie->Error().isEmpty());
        // Each failure gives exactly one flash_error request, and its first argument names the
        // data file, mag.swf.
        ASSERT_EQ(FCalls.size(), 1);
        const TFlashParamParser error(FCalls[0]);
        EXPECT_EQ(error.FunctionName(), QStringLiteral("flash_error"));
        EXPECT_EQ(error.Arguments().value(0), QStringLiteral("mag.swf"));
        // Painting after a failed load must still work.
        PaintOnce();
    }
    // The same book XML, written properly, loads.
    test::WriteFileBytes(dataFile, DataMovie(bookXml));
    Load();
    EXPECT_TRUE(FMovie->Loaded());
    EXPECT_EQ(FMovie->PageCount(), 0);
    PaintOnce();
}

TEST_F(PreviewMovie, AMissingOrBrokenLayoutLeavesTheBookReadable)
{
    WriteBook(2, true, 1);
    // An empty file, a document cut off after a byte order mark and an open box tag, and a file
    // whose root is not layout.
    for (const QByteArray& layout : {QByteArray(), QByteArray("\xEF\xBB\xBF<layout><skin><box"), QByteArray("<x/>")}) {
        test::WriteFileBytes(FFolder.file(QStringLiteral("res/other/toolbar.swf")), layout);
        Load();
        EXPECT_TRUE(FMovie->Loaded());
        EXPECT_TRUE(FMovie->Buttons().isEmpty());
        EXPECT_FALSE(FMovie->TopBar().Shown);
        PaintOnce();
    }
}

// Pictures are looked up only inside the book's folder.
TEST_F(PreviewMovie, PicturesOutsideTheBookFolderAreNeverRead)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(FFolder.file(QStringLiteral("outside.png"))));
    QDir().mkpath(FFolder.file(QStringLiteral("book/res/other")));
    // A bare layout, so only the book itself is painted.
    test::WriteFileBytes(FFolder.file(QStringLiteral("book/res/other/toolbar.swf")), "<layout/>");
    TMBook book;
    book.pagewidth = 100;
    book.pageheight = 100;
    // The background points one level above the book folder, at outside.png in the temporary
    // folder's root.
    book.background->box->background = QStringLiteral("image(../outside.png)");
    book.Chapters->Add()->Pages->Add()->bgcolor = 0xFF0000FF;
    test::WriteFileBytes(FFolder.file(QStringLiteral("book/res/other/mag.swf")),
                         DataMovie(book.SaveToBytes(bsmPlayer)));
    // The book is in a subfolder this time, so "../" leads out of it.
    FHost.SetMovie(FFolder.file(QStringLiteral("book/book.swf")));
    ASSERT_TRUE(FMovie->Loaded());
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    FMovie->Paint(painter, canvas.rect());
    painter.end();
    // The corner shows the book colour, never the red picture from outside.
    EXPECT_NE(canvas.pixelColor(2, 100), QColor(Qt::red));
}

TEST_F(PreviewMovie, PicturesByTheirFullPathAreReadOnlyInsideTheBookFolder)
{
    QDir().mkpath(FFolder.file(QStringLiteral("book/res/other")));
    QDir().mkpath(FFolder.file(QStringLiteral("book/res/pages")));
    test::WriteFileBytes(FFolder.file(QStringLiteral("book/res/other/toolbar.swf")), "<layout/>");
    // The three pictures are named by full path. One is inside the book's res/pages and one is in
    // the parent folder. The third path's text begins with the book folder but climbs back out
    // through "..", so only its resolved location shows that it lies outside.
    struct TCase {
        const char* Picture;
        bool Shown;
    };
    for (const TCase& c :
         {TCase{"book/res/pages/inside.png", true}, TCase{"outside.png", false}, TCase{"book/../beside.png", false}}) {
        SCOPED_TRACE(c.Picture);
        const QString picture = FFolder.file(QString::fromLatin1(c.Picture));
        QImage green(8, 8, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(green.save(picture));
        TMBook book;
        book.pagewidth = 100;
        book.pageheight = 100;
        // The background names the picture by its full path rather than relative to the book.
        book.background->box->background = QStringLiteral("image(%1)").arg(picture);
        book.Chapters->Add()->Pages->Add()->bgcolor = 0xFF0000FF;
        test::WriteFileBytes(FFolder.file(QStringLiteral("book/res/other/mag.swf")),
                             DataMovie(book.SaveToBytes(bsmPlayer)));
        FHost.SetMovie(FFolder.file(QStringLiteral("book/book.swf")));
        ASSERT_TRUE(FMovie->Loaded());
        QImage canvas(200, 200, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        FMovie->Paint(painter, canvas.rect());
        painter.end();
        // The sampled pixel is green exactly when the picture was allowed.
        EXPECT_EQ(canvas.pixelColor(2, 100) == QColor(Qt::green), c.Shown);
    }
}

} // namespace
} // namespace pw
