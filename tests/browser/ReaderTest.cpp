/*
 * Publishes a three-page test book with PublishBookStandIn and checks in headless Chromium how its
 * reader shows the book over a local HTTP server, from disk and from a published program. The
 * first test serves a harness page that opens each case in its own frame, replays clicks, keys,
 * address changes and edge clicks once the book is ready, and writes a JSON snapshot of every
 * frame into a pre element. ElementText reads that element back from the dumped DOM. Other tests
 * compare the dumped book markup between disk and HTTP and count page-coloured pixels in
 * screenshots. The fixture skips every test when the browser is missing.
 */
#include "HeadlessChromium.h"
#include "PublishStandIn.h"

#include "model/MBackground.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "publish/uPublishThread.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pw;
using namespace pw::test;

namespace {

// Set at build time. It must end with '/', as the concatenations below and PublishBookStandIn
// expect.
const QString ProgramDir = QStringLiteral(PW_PROGRAM_DIR);
const QString Title = QStringLiteral("Reader Test Book");
// The pictures fill their pages exactly, so a screenshot region full of one page colour shows that
// page.
constexpr int PageWidth = 400;
constexpr int PageHeight = 560;
// Each page picture is one colour, so a screenshot shows which page lies where.
const QColor PageColours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 70, 200)};
// A text that would end a string or a script if it were pasted into one.
const QString TrickyText =
    QString::fromUtf8("Second page & more \"quoted\" \\ </script><!-- caf\xc3\xa9 \xf0\x9f\x98\x80");

QString Picture(const QString& path, const QColor& colour, int width, int height)
{
    // Writes a solid one-colour image and returns its path so the call can feed SetSrc directly.
    // It uses EXPECT because ASSERT only works in functions that return void.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Three pages with their pictures; page 2 also holds a text and a hotspot
// leading to page 1, page 3 a linked picture.
std::unique_ptr<TMBook> ThreePageBook(const QString& sources)
{
    auto book = std::make_unique<TMBook>();
    book->pagewidth = PageWidth;
    book->pageheight = PageHeight;
    TMChapter* chapter = book->Chapters->Add();
    // Each page gets a full-size picture in its own colour. Publishing renames these to
    // page_001.png through page_003.png under files/res/pages, as the expectations below read.
    for (int p = 0; p < 3; ++p) {
        TMPage* page = chapter->Pages->Add();
        auto* picture = page->elem->AddNewOf<TMImg>();
        picture->SetSrc(Picture(sources + QString("source%1.png").arg(p), PageColours[p], PageWidth, PageHeight));
        picture->width = PageWidth;
        picture->height = PageHeight;
    }
    // GetItem counts from 0, so this is the second page. The hotspot's page value of 1 leads to
    // the first page, which the "hotspot to page 1" case checks.
    TBasicVisualPageElements& second = *chapter->Pages->GetItem(1)->elem;
    auto* text = second.AddNewOf<TMTxt>();
    text->content = TrickyText;
    text->left = 40;
    text->top = 300;
    text->width = 300;
    text->height = 60;
    text->size = 28;
    // White text drawn over the green page picture.
    text->color = 0xFFFFFF;
    auto* hotspot = second.AddNewOf<TMArea>();
    hotspot->left = 40;
    hotspot->top = 40;
    hotspot->width = 160;
    hotspot->height = 100;
    hotspot->linktype = "page";
    hotspot->page = 1;
    // This second image on page 3 is published as page_003_elem_1.png and becomes a link.
    auto* linked = chapter->Pages->GetItem(2)->elem->AddNewOf<TMImg>();
    linked->SetSrc(Picture(sources + "linked.png", QColor(230, 200, 30), 120, 120));
    linked->left = 100;
    linked->top = 100;
    linked->width = 120;
    linked->height = 120;
    linked->linktype = "url";
    linked->url = "https://example.org/";
    return book;
}

// Runs each case in its own frame of one page, drives the reader's controls
// from outside and collects what every frame shows as JSON.
const char* kHarness = R"HTML(<!DOCTYPE html>
<html><body><pre id="results"></pre><script>
var cases = %1;
var out = {};
function snapshot(book) {
  var doc = book.ownerDocument;
  var message = doc.querySelector(".message");
  return {
    state: book.getAttribute("data-state"), source: book.getAttribute("data-source"),
    pageCount: book.getAttribute("data-page-count"), current: book.getAttribute("data-current-page"),
    spread: book.getAttribute("data-spread"), address: doc.defaultView.location.hash,
    bookFile: book.getAttribute("data-book-file"),
    message: message && message.style.display !== "none" ? message.textContent : "",
    pages: Array.prototype.map.call(doc.querySelectorAll(".page"), function (page) {
      return {
        page: page.getAttribute("data-page"), side: page.classList.contains("left") ? "left" : "right",
        pictures: Array.prototype.map.call(page.querySelectorAll("img"), function (img) {
          return img.getAttribute("src") + (img.getAttribute("data-loaded") === "true" ? "" : " (not loaded)");
        }),
        texts: Array.prototype.map.call(page.querySelectorAll(".text"), function (t) { return t.textContent; }),
        links: Array.prototype.map.call(page.querySelectorAll("a"), function (a) { return a.getAttribute("href"); })
      };
    })
  };
}
function act(frame, action) {
  var doc = frame.contentDocument, view = frame.contentWindow;
  if (action.click) doc.querySelector(action.click).click();
  if (action.key) doc.dispatchEvent(new view.KeyboardEvent("keydown", { key: action.key, bubbles: true }));
  if (action.hash) view.location.hash = action.hash;
  if (action.edge) {
    var box = doc.querySelector(".spread").getBoundingClientRect();
    var x = action.edge === "right" ? box.right - 4 : box.left + 4, y = box.top + box.height / 2;
    doc.elementFromPoint(x, y).dispatchEvent(new view.MouseEvent("click", { clientX: x, clientY: y, bubbles: true }));
  }
}
cases.forEach(function (c) {
  var frame = document.createElement("iframe");
  frame.style.width = "900px";
  frame.style.height = "600px";
  frame.src = c.address;
  document.body.appendChild(frame);
  var step = 0, rest = false;
  var timer = setInterval(function () {
    var book = frame.contentDocument && frame.contentDocument.getElementById("book");
    if (!book || book.getAttribute("data-state") !== "ready" || rest) { rest = false; return; }
    var pending = book.querySelectorAll(".page img:not([data-loaded])").length;
    if (pending) return;
    if (step < c.actions.length) { act(frame, c.actions[step++]); rest = true; return; }
    clearInterval(timer);
    out[c.name] = snapshot(book);
    document.getElementById("results").textContent = JSON.stringify(out);
  }, 50);
});
</script></body></html>
)HTML";

// Each test gets fresh source and book folders. SetUp builds the book and publishes it into
// magazine/ before the test body runs.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChromiumInstalled())
            GTEST_SKIP() << "Chromium is not installed at " << Chromium.toStdString()
                         << "; packages.txt lists the Debian package chromium";
        FBook = ThreePageBook(FSources.path());
        ASSERT_NO_FATAL_FAILURE(PublishBookStandIn(ProgramDir, *FBook, FBookFolder.path() + "magazine", Title));
    }

    // Ends in '/' so that relative file names can be appended.
    QString Folder() const { return FBookFolder.path() + "magazine/"; }

    // Serves every file of the book folder under prefix + its relative
    // path, the data movie and the data script replaced when given (an
    // empty script is left out).
    void Serve(LocalHttpServer& server, const QString& prefix = "/", const QByteArray& dataMovie = {},
               const QString& folder = {}, const QByteArray& dataScript = {}) const
    {
        // An empty folder means the fixture's own magazine book.
        const QString root = folder.isEmpty() ? Folder() : folder;
        QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The route is the prefix plus the path relative to the root. For example, "/beyond/"
            // and files/js/bookdata.js give "/beyond/files/js/bookdata.js".
            const QString name = QDir(root).relativeFilePath(path);
            QByteArray bytes = ReadFileBytes(path);
            // A null dataMovie, which is what the default {} gives, keeps the published file; any
            // given bytes replace it.
            if (name == "files/res/other/mag.swf" && !dataMovie.isNull())
                bytes = dataMovie;
            if (name == "files/js/bookdata.js" && !dataScript.isNull()) {
                // A script that is empty but not null, such as "", leaves bookdata.js unrouted, so
                // the reader asks for a script the server does not have. A null one keeps the
                // published script.
                if (dataScript.isEmpty())
                    continue;
                bytes = dataScript;
            }
            server.Route((prefix + name).toStdString(), {200, bytes.toStdString()});
        }
    }

    TempFolder FSources;
    TempFolder FBookFolder;
    std::unique_ptr<TMBook> FBook;
};

QJsonObject Case(const char* name, const char* address, const QJsonArray& actions = {})
{
    // The shape the harness reads: name keys the result, address is relative to the harness page,
    // and actions run in order.
    return {{"name", name}, {"address", address}, {"actions", actions}};
}

std::string Text(const QJsonValue& value)
{
    // A missing key or a non-string value gives an empty string, so a failed comparison still
    // prints a value.
    return value.toString().toStdString();
}

std::vector<std::string> Texts(const QJsonValue& list)
{
    std::vector<std::string> texts;
    for (const QJsonValue& value : list.toArray())
        texts.push_back(Text(value));
    return texts;
}

// "1: a.png | 2: b.png c.png": the pages of a snapshot with their pictures.
std::string PagesShown(const QJsonValue& shown)
{
    std::string pages;
    for (const QJsonValue& page : shown["pages"].toArray()) {
        pages += (pages.empty() ? "" : " | ") + Text(page["page"]) + ":";
        for (const std::string& picture : Texts(page["pictures"]))
            pages += " " + picture;
    }
    return pages;
}

TEST_F(ReaderTest, ReadsTheBookFromTheDataMovieAndTurnsItsPages)
{
    LocalHttpServer server;
    // Serves the intact book at the root. The calls below add altered copies under their own
    // prefixes on the same server.
    Serve(server);
    // Without the data script, damaged data movies: the reader falls back
    // on the pages' names.
    const QByteArray shipped = ReadFileBytes(ProgramDir + "res/other/mag.swf");
    // Appends four bytes to the shipped movie to make the first damaged copy; the second appends
    // an unfinished book element and four more bytes. Both drop the data script, so the movie is
    // the reader's only source.
    Serve(server, "/beyond/", shipped + QByteArray::fromHex("fffffff0"), {}, "");
    Serve(server, "/notxml/", shipped + "<book><chapter>" + QByteArray::fromHex("0000000f"), {}, "");
    // A damaged or missing data script: the reader takes the data movie.
    Serve(server, "/badscript/", {}, {}, "window.pagewrightBookData = { xml: \"<book><chapter>\" };");
    Serve(server, "/noscript/", {}, {}, "");
    // A book that opens with a spread page: it takes numbers 2 and 3.
    std::unique_ptr<TMBook> landscape = ThreePageBook(FSources.path());
    // The first page becomes a spread page that takes two numbers, so the book's pages are
    // numbered 2–3, 4 and 5.
    landscape->Chapters->GetItem(0)->Pages->GetItem(0)->SetIsSimplePage(true);
    ASSERT_NO_FATAL_FAILURE(PublishBookStandIn(ProgramDir, *landscape, FBookFolder.path() + "landscape", Title));
    // Served under its own prefix from its own published folder.
    Serve(server, "/landscape/", {}, FBookFolder.path() + "landscape/");
    const QJsonArray cases{
        Case("opened", "index.html"),
        Case("next button", "index.html", {QJsonObject{{"click", "[data-control=next]"}}}),
        Case("address", "index.html#page=3"),
        Case("swfaddress form", "index.html#/page/2"),
        Case("arrow keys", "index.html", {QJsonObject{{"key", "ArrowRight"}}, QJsonObject{{"key", "ArrowRight"}}}),
        Case("page edge", "index.html", {QJsonObject{{"edge", "right"}}}),
        Case("back at the left edge", "index.html#page=2", {QJsonObject{{"edge", "left"}}}),
        Case("address changed later", "index.html", {QJsonObject{{"hash", "#page=2"}}}),
        Case("hotspot to page 1", "index.html#page=2", {QJsonObject{{"click", ".area"}}}),
        Case("past the end", "index.html#page=99"),
        Case("length beyond the file", "beyond/index.html"),
        Case("no book XML", "notxml/index.html"),
        Case("damaged data script", "badscript/index.html"),
        Case("no data script", "noscript/index.html"),
        Case("spread page", "landscape/index.html#page=1"),
        Case("after the spread page", "landscape/index.html#page=5"),
    };
    // QString::arg fills the harness's only %1 with the cases as compact JSON, which the page's
    // script reads as a literal array.
    const QString harness =
        QString::fromUtf8(kHarness).arg(QString::fromUtf8(QJsonDocument(cases).toJson(QJsonDocument::Compact)));
    server.Route("/harness.html", {200, harness.toStdString()});

    // The virtual-time budget lets the frames load and the harness's 50 ms timer run every step
    // before the DOM is dumped. The harness waits for data-state "ready" and for every page
    // picture to carry data-loaded. After each action it skips one tick so the reader can settle.
    const TBrowserRun run = RunChromium({"--virtual-time-budget=10000", "--dump-dom"}, server.Url("/harness.html"));
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    const QString results = ElementText(run.Out, "results");
    const QJsonObject shown = QJsonDocument::fromJson(results.toUtf8()).object();
    // A case writes its snapshot only after all its actions have run, so a smaller object points
    // to the cases that got stuck, and the message prints them.
    ASSERT_EQ(shown.size(), cases.size()) << "cases that finished: " << results.toStdString();

    const QJsonObject opened = shown["opened"].toObject();
    // Over HTTP with the data script present, the reader takes its book from that script.
    EXPECT_EQ(Text(opened["source"]), "book");
    EXPECT_EQ(Text(opened["bookFile"]), "files/js/bookdata.js");
    EXPECT_EQ(Text(opened["pageCount"]), "3");
    EXPECT_EQ(Text(opened["message"]), "");
    // The cover stands alone on the right, at its published name.
    EXPECT_EQ(PagesShown(opened), "1: files/res/pages/page_001.png");
    EXPECT_EQ(Text(opened["pages"][0]["side"]), "right");
    EXPECT_EQ(Text(opened["current"]), "1");
    EXPECT_EQ(Text(opened["address"]), "#page=1");

    // On the right-hand page, page 3's linked picture follows its page picture.
    const std::string secondSpread = "2: files/res/pages/page_002.png | 3: files/res/pages/page_003.png "
                                     "files/res/pages/page_003_elem_1.png";
    // Every way of turning forward, and an address past the last page, must land on spread 2–3.
    // The spread label uses an en dash.
    for (const char* name : {"next button", "address", "swfaddress form", "arrow keys", "page edge",
                             "address changed later", "past the end"}) {
        SCOPED_TRACE(name);
        const QJsonObject turned = shown[name].toObject();
        EXPECT_EQ(PagesShown(turned), secondSpread);
        EXPECT_EQ(Text(turned["spread"]), "2\u20133");
        EXPECT_EQ(Text(turned["current"]), "2");
    }
    // The address case also checks content. The text arrives unchanged despite its quotes,
    // backslash and closing script tag. The hotspot becomes a link to #page=1, and the linked
    // picture becomes a link to its address.
    const QJsonObject spread = shown["address"].toObject();
    EXPECT_EQ(Text(spread["pages"][0]["side"]), "left");
    EXPECT_EQ(Text(spread["pages"][1]["side"]), "right");
    EXPECT_EQ(Texts(spread["pages"][0]["texts"]), std::vector<std::string>{TrickyText.toStdString()});
    EXPECT_EQ(Texts(spread["pages"][0]["links"]), std::vector<std::string>{"#page=1"});
    EXPECT_EQ(Texts(spread["pages"][1]["links"]), std::vector<std::string>{"https://example.org/"});

    // Turning back from the second spread shows the cover alone again.
    for (const char* name : {"back at the left edge", "hotspot to page 1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PagesShown(shown[name]), "1: files/res/pages/page_001.png");
    }

    // Because the first page counts twice, it stands on the left of spread 2–3. An address of
    // #page=5 then opens spread 4–5, which holds the two later pages.
    const QJsonObject landscapeOpened = shown["spread page"].toObject();
    EXPECT_EQ(PagesShown(landscapeOpened), "2: files/res/pages/page_001.png");
    EXPECT_EQ(Text(landscapeOpened["spread"]), "2\u20133");
    EXPECT_EQ(Text(landscapeOpened["pages"][0]["side"]), "left");
    EXPECT_EQ(Text(shown["after the spread page"]["spread"]), "4\u20135");

    // Without a usable data script, the reader takes the book from the data movie and shows no
    // message.
    for (const char* name : {"damaged data script", "no data script"}) {
        SCOPED_TRACE(name);
        const QJsonObject movie = shown[name].toObject();
        EXPECT_EQ(Text(movie["source"]), "book");
        EXPECT_EQ(Text(movie["bookFile"]), "files/res/other/mag.swf");
        EXPECT_EQ(Text(movie["message"]), "");
        EXPECT_EQ(PagesShown(movie), "1: files/res/pages/page_001.png");
    }

    // With the movie damaged and no script, the reader builds the book from the pages' names and
    // shows a message that the book could not be read.
    for (const char* name : {"length beyond the file", "no book XML"}) {
        SCOPED_TRACE(name);
        const QJsonObject fallback = shown[name].toObject();
        EXPECT_EQ(Text(fallback["source"]), "names");
        EXPECT_EQ(Text(fallback["pageCount"]), "3");
        EXPECT_NE(Text(fallback["message"]).find("could not be read"), std::string::npos);
        EXPECT_EQ(PagesShown(fallback), "1: files/res/pages/page_001.png");
    }
}

// How many pixels of a region are close to a colour.
int PixelsLike(const QImage& image, const QRect& region, const QColor& colour)
{
    int count = 0;
    // Samples every second row and column, a quarter of the pixels. A pixel counts when the
    // differences of its three channels add up to less than 30.
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                30)
                ++count;
        }
    return count;
}

TEST_F(ReaderTest, ScreenshotShowsTheSpreadsPictures)
{
    LocalHttpServer server;
    Serve(server);
    TempFolder shots;
    const QString shot = shots.file("spread.png");
    // A 1000 x 700 window opened at #page=2 shows the second spread.
    const TBrowserRun run =
        RunChromium({"--virtual-time-budget=5000", "--window-size=1000,700", "--screenshot=" + shot},
                    server.Url("/index.html#page=2"));
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << run.Err.toStdString();

    // Page 2 fills much of the left half and page 3 of the right half.
    const QRect left(0, 0, image.width() / 2, image.height());
    const QRect right(image.width() / 2, 0, image.width() / 2, image.height());
    // A quarter of the samples in one half. In a 1000 x 700 shot the left half is 500 x 700, which
    // gives 250 * 350 / 4 = 21875.
    const int quarterOfAHalf = (left.width() / 2) * (left.height() / 2) / 4;
    EXPECT_GT(PixelsLike(image, left, PageColours[1]), quarterOfAHalf);
    EXPECT_GT(PixelsLike(image, right, PageColours[2]), quarterOfAHalf);
    // No sample anywhere may have page 1's colour, so the cover is off screen.
    EXPECT_EQ(PixelsLike(image, image.rect(), PageColours[0]), 0);
}

// The <div id="book"> of a --dump-dom output, through the end of the body.
QString BookElement(const QByteArray& dom)
{
    const QString text = QString::fromUtf8(dom);
    // Takes the text from the book's opening tag up to the last closing body tag, so anything
    // after the book element inside the body is included. Returns empty when either tag is
    // missing.
    const qsizetype start = text.indexOf("<div id=\"book\"");
    const qsizetype end = text.lastIndexOf("</body>");
    return start < 0 || end < start ? QString() : text.mid(start, end - start);
}

// Opened as a file, the reader cannot fetch the data movie; the data script
// gives it the same book as over http, with the book's title and background.
TEST_F(ReaderTest, OpenedFromDiskShowsTheSameBookAsOverHttp)
{
    const QColor backgroundColour(240, 140, 20);
    TPWProject project;
    project.tag_title = Title;
    // The quote and angle brackets test escaping in the title, and the colour 0xFFCC00 must appear
    // as rgb(255, 204, 0).
    project.title->value = "The Book's <Title>";
    project.title->color = 0xFFCC00;
    project.title->url = "https://example.org/title";
    project.background->usefile = true;
    project.background->filename = Picture(FSources.file("backdrop.png"), backgroundColour, 64, 64);
    std::unique_ptr<TMBook> styled = ThreePageBook(FSources.path());
    // The book's own background names the published background file, which appears below as
    // data-background.
    styled->background->box->background = "image(res/other/background.png)";
    ASSERT_NO_FATAL_FAILURE(PublishBookStandIn(ProgramDir, *styled, FBookFolder.path() + "styled", project));
    const QString folder = FBookFolder.path() + "styled/";

    QUrl fromDisk = QUrl::fromLocalFile(folder + "index.html");
    fromDisk.setFragment("page=2");
    // The same published folder is read twice, once from a file URL and once over HTTP, both at
    // the second spread.
    const TBrowserRun disk = RunChromium({"--virtual-time-budget=5000", "--dump-dom"}, fromDisk.toString());
    ASSERT_TRUE(disk.Finished) << disk.Err.toStdString();
    LocalHttpServer server;
    Serve(server, "/", {}, folder);
    const TBrowserRun http =
        RunChromium({"--virtual-time-budget=5000", "--dump-dom"}, server.Url("/index.html#page=2"));
    ASSERT_TRUE(http.Finished) << http.Err.toStdString();

    const QString book = BookElement(disk.Out);
    ASSERT_FALSE(book.isEmpty()) << disk.Out.toStdString();
    // The book markup must match exactly, so the data script gives the disk page the same book the
    // server does.
    EXPECT_EQ(book, BookElement(http.Out));
    // Only the opening tag is searched, so attributes of inner elements cannot satisfy these
    // checks.
    const QString opening = book.left(book.indexOf('>') + 1);
    for (const char* attribute :
         {"data-state=\"ready\"", "data-source=\"book\"", "data-book-file=\"files/js/bookdata.js\"",
          "data-page-count=\"3\"", "data-spread=\"2\u20133\""})
        EXPECT_TRUE(opening.contains(QString::fromUtf8(attribute))) << attribute << "\n" << opening.toStdString();
    // The title links to its address, in its colour.
    const QRegularExpression title("id=\"booktitle\" style=\"color: rgb\\(255, 204, 0\\);\"><a "
                                   "href=\"https://example.org/title\"[^>]*>([^<]*)</a>");
    const QRegularExpressionMatch titleShown = title.match(book);
    ASSERT_TRUE(titleShown.hasMatch()) << book.toStdString();
    // The dumped DOM escapes the angle brackets and keeps the apostrophe as it is.
    EXPECT_EQ(titleShown.captured(1), "The Book's &lt;Title&gt;");
    EXPECT_TRUE(book.contains("data-background=\"image(res/other/background.png)\"")) << book.toStdString();
    QString escapedText = TrickyText;
    // & is replaced first so that the entities added for < and > are not escaped a second time.
    // Quotes and the backslash stay unchanged inside text.
    escapedText.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    EXPECT_TRUE(book.contains(escapedText)) << book.toStdString();
    // data-loaded="true" directly after src shows that each picture finished loading.
    for (const char* picture : {"page_002.png", "page_003.png", "page_003_elem_1.png"})
        EXPECT_TRUE(book.contains(QString("src=\"files/res/pages/") + picture + "\" data-loaded=\"true\""))
            << picture << "\n"
            << book.toStdString();

    // The screenshot: the spread's pictures at the book's page size on the
    // book's background.
    TempFolder shots;
    const QString shot = shots.file("disk.png");
    const TBrowserRun screenshot = RunChromium(
        {"--virtual-time-budget=5000", "--window-size=1000,700", "--screenshot=" + shot}, fromDisk.toString());
    ASSERT_TRUE(screenshot.Finished) << screenshot.Err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << screenshot.Err.toStdString();
    const QRect left(0, 0, image.width() / 2, image.height());
    const QRect right(image.width() / 2, 0, image.width() / 2, image.height());
    const int quarterOfAHalf = (left.width() / 2) * (left.height() / 2) / 4;
    EXPECT_GT(PixelsLike(image, left, PageColours[1]), quarterOfAHalf);
    EXPECT_GT(PixelsLike(image, right, PageColours[2]), quarterOfAHalf);
    // Two pages of 400 x 560 fit into 1000 x 656 less the bar with room on
    // the sides, where the background shows.
    EXPECT_GT(PixelsLike(image, QRect(0, 0, 60, image.height() - 60), backgroundColour), 500);
}

// A published program extracts its publication into a private folder and
// hands its page to the desktop's browser, where the book shows.
TEST_F(ReaderTest, TheProgramOpensItsExtractedPublication)
{
    TPWProject project;
    project.tag_title = Title;
    std::unique_ptr<TMBook> book = ThreePageBook(FSources.path());
    // pkProgram publishes an executable named after the folder, here program/program.exe.
    ASSERT_NO_FATAL_FAILURE(PublishBookStandIn(ProgramDir, *book, FBookFolder.path() + "program", project, pkProgram));
    const QString program = FBookFolder.path() + "program/program.exe";
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    TempFolder temp;
    TempFolder bin;
    // Writes an executable named xdg-open into bin; the arguments it receives are read back later
    // from opened.args.
    test::WriteArgumentRecorder(bin.file("xdg-open"), bin.file("opened.args"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TMPDIR sends the extraction into temp, which the check below relies on. PATH puts bin first,
    // so the program calls the recorder rather than the desktop's own opener.
    environment.insert("TMPDIR", temp.path());
    environment.insert("PATH", bin.path() + ":" + environment.value("PATH"));
    run.setProcessEnvironment(environment);
    run.start(program, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QStringList opened = test::TakeRecordedArguments(bin.file("opened.args"));
    // Exactly one argument is expected: the extracted page as a file URL inside temp.
    ASSERT_EQ(opened.size(), 1);
    QUrl page(opened[0]);
    ASSERT_TRUE(page.isLocalFile()) << opened[0].toStdString();
    ASSERT_TRUE(page.toLocalFile().startsWith(temp.path())) << opened[0].toStdString();

    // Opens the extracted page itself at the second spread to show the book works from the
    // extracted files.
    page.setFragment("page=2");
    const TBrowserRun shown = RunChromium({"--virtual-time-budget=5000", "--dump-dom"}, page.toString());
    ASSERT_TRUE(shown.Finished) << shown.Err.toStdString();
    const QString element = BookElement(shown.Out);
    const QString opening = element.left(element.indexOf('>') + 1);
    // As in the disk test, only the opening tag of the book element is searched for these
    // attributes.
    for (const char* attribute : {"data-state=\"ready\"", "data-source=\"book\"",
                                  "data-book-file=\"files/js/bookdata.js\"", "data-page-count=\"3\""})
        EXPECT_TRUE(opening.contains(QString::fromUtf8(attribute))) << attribute << "\n" << opening.toStdString();
    for (const char* picture : {"page_002.png", "page_003.png"})
        EXPECT_TRUE(element.contains(QString("src=\"files/res/pages/") + picture + "\" data-loaded=\"true\""))
            << picture << "\n"
            << element.toStdString();
}

} // namespace
