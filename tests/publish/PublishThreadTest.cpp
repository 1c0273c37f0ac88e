/*
 * Runs the publish thread end to end against a temporary program folder, work folder and output
 * folder, then checks the files it leaves and the window messages it sends. The PublishTest
 * fixture copies the built resources into its own program folder and builds a three-page book and
 * a project. It also installs a message port that records every message and answers the
 * clear-folder question with FAnswer. Publish runs one TPublishThread to completion and keeps a
 * copy of its book. Tests then compare FSeen with an expected progress sequence and inspect the
 * published files, the merged data movie and the filled page template.
 */
#include "publish/uPublishThread.h"

#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "publish/PublishMessages.h"
#include "storage/StorageMessages.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// Build-time folder of the compiled program. Resources and executables are copied from here by
// appending relative names, so it ends with a separator.
const QString BuiltProgram = QStringLiteral(PW_PROGRAM_DIR);
// Default folder name handed to the thread. D() builds paths under it, and the packaged outputs
// take it as their base name, such as magazine.zip or magazine.exe.
const QString Name = QStringLiteral("magazine");

// One recorded window message with its two parameters. The defaulted equality lets whole vectors
// of them be compared with EXPECT_EQ.
struct TSeen {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    bool operator==(const TSeen&) const = default;
};

// Lets gtest print TSeen values as {msg,wparam,lparam} when a vector comparison fails.
std::ostream& operator<<(std::ostream& os, const TSeen& s)
{
    return os << "{" << s.Msg << "," << s.WParam << "," << s.LParam << "}";
}

// Every file under root, relative, with its bytes.
std::map<QString, QByteArray> FilesUnder(const QString& root)
{
    std::map<QString, QByteArray> files;
    // Hidden files are included so nothing written into a folder escapes the comparisons. Keys are
    // relative to root with forward slashes, which is how the expected name sets spell them.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = ReadFileBytes(path);
    }
    return files;
}

// Only the relative names from FilesUnder, for comparing a folder's layout without its contents.
std::set<QString> NamesUnder(const QString& root)
{
    std::set<QString> names;
    for (const auto& [name, bytes] : FilesUnder(root))
        names.insert(name);
    return names;
}

// Writes a solid RGB32 picture of the given size, creating its folder first. The encoder follows
// the path's extension, so .jpg and .png callers get different formats. Failures are non-fatal, so
// the caller carries on.
QImage Picture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 200));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    EXPECT_TRUE(image.save(path));
    return image;
}

// The progress messages of one kind of publish, and the pack messages
// between them.
std::vector<TSeen> Progress(int total, std::initializer_list<int> steps)
{
    std::vector<TSeen> seen;
    // Each step becomes {WM_PUBLISH_PROGRESS, step, total}. For example, Progress(13, {1, 2})
    // yields {…,1,13} then {…,2,13}. Callers append any pack messages and the final message
    // themselves.
    for (int step : steps)
        seen.push_back({WM_PUBLISH_PROGRESS, std::uintptr_t(step), total});
    return seen;
}

// The eighteen button pictures a publish with the "rounded" set is expected to leave in
// res/navbtn.
const std::set<QString> NavButtons = {"btn_firstpage.png", "btn_lastpage.png",   "btn_previous.png",
                                      "btn_next.png",      "btn_play.png",       "btn_stop.png",
                                      "btn_thumbnail.png", "btn_fullscreen.png", "btn_exitfullscreen.png",
                                      "btn_music.png",     "btn_mute.png",       "btn_download.png",
                                      "btn_print.png",     "btn_toc.png",        "btn_zoomin.png",
                                      "btn_zoomout.png",   "btn_share.png",      "btn_bookmarks.png"};

// The files of a published "files" folder for the book of PublishTest.
std::set<QString> PublishedFiles(const QString& prefix)
{
    // Each name follows from the book built in MakeBook. page_NNN is a page's main picture or
    // video, and _elem_N is a further element of a page. preview_ is the video's preview,
    // download_001 is the first page's download, and book.pdf is the whole-book download.
    std::set<QString> names;
    for (const char* name : {"js/expressInstall.swf",
                             "js/swfaddress.js",
                             "js/swfobject.js",
                             "js/reader.js",
                             "js/bookdata.js",
                             "res/pages/page_001.jpg",
                             "res/pages/page_002.mp4",
                             "res/pages/preview_002_elem_0.jpg",
                             "res/pages/page_002.jpg",
                             "res/pages/page_003.png",
                             "res/pages/page_003_elem_1.png",
                             "res/downloads/download_001.pdf",
                             "res/downloads/book.pdf",
                             "res/sounds/bg.mp3",
                             "res/navbar/top.jpg",
                             "res/navbar/bottom.jpg",
                             "res/other/videoskin.swf",
                             "res/other/background.jpg",
                             "res/other/logo.png",
                             "res/other/toc.xml",
                             "res/other/search.txt",
                             "res/other/toolbar.swf",
                             "res/other/mag.swf",
                             "res/other/loading.swf",
                             "res/other/input.png"})
        names.insert(prefix + name);
    // The prefix also goes before the button names, so passing "files/" gives paths relative to
    // the publish folder.
    for (const QString& button : NavButtons)
        names.insert(prefix + "res/navbtn/" + button);
    return names;
}

// A program folder of its own with the built resources, archiver and
// player, a work folder holding a small book, and the window port that
// records what the publish thread reports.
class PublishTest : public ::testing::Test {
protected:
    // Order matters here. The resources are copied before SetProgramFolder points the program at
    // FDir. Logging starts after that, and Log() reads its file from FDir's Log folder.
    void SetUp() override
    {
        // Only these folders are copied, so the fixture's program folder holds what a publish
        // reads plus the one button set and one bar set the project picks.
        for (const char* folder : {"res/files", "res/other", "res/navbtn/rounded", "res/navbar/dark"})
            ASSERT_TRUE(CopyFolderTree(BuiltProgram + folder, P(folder)));
        // The archiver and player are copied too, so tests can replace or inspect them without
        // touching the build output.
        for (const char* program : {"morz.dll", "PagewrightPlayer.exe"})
            ASSERT_TRUE(QFile::copy(BuiltProgram + program, P(program)));
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        ASSERT_TRUE(QDir().mkpath(FOutput.path()));
        MakeWorkFolder();
        MakeBook();
        // The handler records every message in arrival order. For WM_PUBLISH_ASK_CLEAR it stores
        // the question and returns FAnswer as the message result. For WM_PUBLISH_CANCELLED it
        // keeps the reason text.
        FPort = std::make_unique<TMessagePort>([this](TMessage& m) {
            FSeen.push_back({m.Msg, m.WParam, m.LParam});
            if (m.Msg == WM_PUBLISH_ASK_CLEAR) {
                FQuestion = m.Data.toString();
                m.Result = FAnswer;
            }
            if (m.Msg == WM_PUBLISH_CANCELLED)
                FCancelText = m.Data.toString();
        });
    }
    void TearDown() override
    {
        // The port goes first, so the handler, which captures this, can no longer run during the
        // rest of teardown. Logging stops before the program folder is reset.
        FPort.reset();
        MorLogFinalization();
        SetProgramFolder(QString());
    }

    // P names a file in the fixture's program folder, W one in the work folder, and D one inside
    // the publish folder Name under FOutput. D() with no argument is the publish folder itself,
    // ending in "/".
    QString P(const QString& rel) const { return FDir.file(rel); }
    QString W(const QString& rel) const { return GetWorkFolder(true) + rel; }
    QString D(const QString& rel = QString()) const { return FOutput.path() + Name + "/" + rel; }
    QString Log() const { return QString::fromUtf8(ReadFileBytes(P("Log/log1.txt"))); }

    // Both helpers create the target's folder first. A failed copy is fatal and names the source,
    // but a fatal failure only returns from the helper, so callers check with
    // ASSERT_NO_FATAL_FAILURE when it matters.
    void Copy(const QString& source, const QString& target)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }
    void Write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        WriteFileBytes(path, bytes);
    }

    // As the main window leaves it: the page template, the player movies and
    // scripts, the other files and the button and bar pictures of the sets.
    void MakeWorkFolder()
    {
        Copy(P("res/files/index.html"), W("index.html"));
        Copy(P("res/files/book.swf"), W("files/book.swf"));
        Copy(P("res/files/framework.swf"), W("files/framework.swf"));
        for (const char* name : {"expressInstall.swf", "swfaddress.js", "swfobject.js"})
            Copy(P(QString("res/files/js/") + name), W(QString("files/js/") + name));
        // These bytes are not a movie. The folder test expects the published mag.swf to be the
        // shipped movie with the book XML appended, so this file must be replaced rather than
        // copied.
        Write(W("files/res/other/mag.swf"), "the work folder's data movie");
        for (const char* name : {"toolbar.swf", "loading.swf", "toc.xml", "search.txt"})
            Write(W(QString("files/res/other/") + name), QByteArray("work ") + name);
        Copy(P("res/other/input.png"), W("files/res/other/input.png"));
        // Copies every btn_*.png of the "rounded" set, which is the set FProject.navbtn names in
        // MakeBook.
        const QDir buttons(P("res/navbtn/rounded"));
        for (const QString& name : buttons.entryList({"btn_*.png"}, QDir::Files))
            Copy(buttons.filePath(name), W("files/res/navbtn/" + name));
        for (const char* name : {"top.jpg", "bottom.jpg"})
            Copy(P(QString("res/navbar/dark/") + name), W(QString("files/res/navbar/") + name));
    }

    // Three pages: a picture page with a text, a link picture and a page
    // download; a video page; a page of two pictures with a web download.
    void MakeBook()
    {
        const QString pages = W("files/res/pages/");
        Picture(pages + "p1.jpg", 40, 60);
        Picture(pages + "p3.png", 40, 60);
        Picture(pages + "star.png", 10, 10);
        Picture(pages + "clip_preview.jpg", 32, 24);
        Picture(pages + "clip_print.jpg", 32, 24);
        // A real ten-frame 64x48 clip is made when ffmpeg is found on the PATH. Otherwise the file
        // below is written with plain bytes, and page_002.mp4 is still expected in the output.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QProcess make;
        if (!ffmpeg.isEmpty()) {
            make.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v",
                                "10", "-c:v", "mpeg4", pages + "clip.mp4"});
            make.waitForFinished(60000);
        }
        if (!QFile::exists(pages + "clip.mp4"))
            Write(pages + "clip.mp4", "video bytes");
        Write(pages + "p1.txt", "First page\r\ntext");
        Write(W("files/res/downloads/p1.pdf"), "%PDF page 1");
        Write(W("files/res/downloads/whole.pdf"), "%PDF whole book");
        Write(W("files/res/sounds/music.mp3"), "ID3 background sound");
        // Large enough to be scaled down. The folder test expects 3000x1000 to become 2048x683,
        // which keeps the ratio: 1000 × 2048 / 3000 ≈ 682.7, rounded to 683.
        Picture(W("files/res/other/bg_source.jpg"), 3000, 1000);
        // The 150x150 logo box set below must shrink this 300x80 picture to 150x40, keeping its
        // ratio.
        Picture(W("files/res/other/logo_source.png"), 300, 80);

        // Book paths are absolute work-folder paths. The published XML is expected to hold
        // relative ones and no work-folder path at all.
        FBook.download = W("files/res/downloads/whole.pdf");
        TMChapter* chapter = FBook.Chapters->Add();
        chapter->bgsound = W("files/res/sounds/music.mp3");
        TMPage* first = chapter->Pages->Add();
        first->elem->AddNewOf<TMImg>()->SetSrc(pages + "p1.jpg");
        first->elem->AddNewOf<TMTxt>()->content = "Hello <reader>";
        // A remote picture. The published XML is expected to keep this URL unchanged, and no file
        // is copied for it.
        first->elem->AddNewOf<TMImg>()->SetSrc("http://www.example.com/linked.png");
        first->print = pages + "p1.jpg";
        first->searchtxt = pages + "p1.txt";
        first->download = W("files/res/downloads/p1.pdf");
        TMPage* second = chapter->Pages->Add();
        auto* video = second->elem->AddNewOf<TMVid>();
        video->SetSrc(pages + "clip.mp4");
        video->preview = pages + "clip_preview.jpg";
        second->print = pages + "clip_print.jpg";
        TMPage* third = chapter->Pages->Add();
        third->elem->AddNewOf<TMImg>()->SetSrc(pages + "p3.png");
        third->elem->AddNewOf<TMImg>()->SetSrc(pages + "star.png");
        // A web download, expected unchanged in the published XML.
        third->download = "http://www.example.com/third.pdf";

        FProject.navbtn->name = "rounded";
        FProject.navbtn->download = true;
        FProject.navbar->topfile = "top.jpg";
        FProject.navbar->bottomfile = "..\\..\\bottom.jpg"; // only its file name counts
        FProject.background->usefile = true;
        FProject.background->filename = W("files/res/other/bg_source.jpg");
        FProject.logo->usefile = true;
        FProject.logo->filename = W("files/res/other/logo_source.png");
        FProject.logo->width = 150;
        FProject.logo->height = 150;
        // Characters needing HTML escaping, checked in the page template test.
        FProject.tag_title = "Tom & Jerry's <book>";
        FProject.tag_keywords = "cats, \"mice\"";
    }

    // Publishes on the thread and handles the window's messages meanwhile.
    void Publish(int kind, const QString& name = Name)
    {
        // Clears the record of any earlier publish in the same test, so FSeen holds only this run.
        FSeen.clear();
        // The thread is joined within two minutes or the test stops. The object is destroyed when
        // this method returns.
        TPublishThread thread(FPort.get(), FProject, FBook, FOutput.path(), name, kind);
        thread.start();
        ASSERT_TRUE(WaitForThread(&thread, 120000));
        // Handles events still queued for this thread, so every message is in FSeen before it is
        // compared.
        QCoreApplication::sendPostedEvents();
        // Copies the thread's book before the thread object goes out of scope at the end of this
        // method.
        FPublished = std::make_unique<TMBook>();
        FPublished->Assign(thread.Book());
    }

    // Appends the final message, WM_PUBLISH_DONE unless another is given, with zero parameters.
    std::vector<TSeen> Expected(std::vector<TSeen> progress, unsigned last = WM_PUBLISH_DONE) const
    {
        progress.push_back({last, 0, 0});
        return progress;
    }

    // The book XML that the merged data movie of a files folder carries.
    QByteArray MergedXml(const QString& filesFolder) const
    {
        // A merged movie is expected to hold, in order: the shipped bytes, a 4-byte big-endian
        // copy of the shipped size, the XML, and a 4-byte big-endian XML length. A 100-byte
        // shipped movie with 50 bytes of XML gives 100 + 4 + 50 + 4 = 158 bytes, with the XML at
        // offset 104.
        const QByteArray shipped = ReadFileBytes(P("res/other/mag.swf"));
        const QByteArray merged = ReadFileBytes(filesFolder + "res/other/mag.swf");
        EXPECT_EQ(merged.left(shipped.size()), shipped);
        // Too short to hold both length fields, so it returns empty rather than reading past the
        // end.
        if (merged.size() < shipped.size() + 8)
            return {};
        EXPECT_EQ(qFromBigEndian<quint32>(merged.constData() + shipped.size()), quint32(shipped.size()));
        // The trailing length locates the XML. The size check then proves nothing else sits
        // between the parts.
        const quint32 length = qFromBigEndian<quint32>(merged.constData() + merged.size() - 4);
        EXPECT_EQ(shipped.size() + 4 + qsizetype(length) + 4, merged.size());
        return merged.mid(shipped.size() + 4, length);
    }

    // FDir is the program folder and FOutput the root the publish folder is made under. FBook and
    // FProject are filled by MakeBook and handed to the thread by Publish.
    TempFolder FDir;
    TempFolder FOutput;
    TMBook FBook;
    TPWProject FProject;
    std::unique_ptr<TMessagePort> FPort;
    std::vector<TSeen> FSeen;
    // Reply to the clear-folder question. It is IDCANCEL by default, so a run that meets a
    // non-empty publish folder without setting it is cancelled.
    std::intptr_t FAnswer = IDCANCEL;
    QString FQuestion;
    QString FCancelText;
    // Copy of the book as the thread left it, replaced by each Publish.
    std::unique_ptr<TMBook> FPublished;
};

} // namespace

// Covers the expected step totals for a three-page book per publish kind, and the folder names
// that count as plain. Leading or inner dots are allowed. Empty or blank names, ".", "..", any
// slash or backslash, and absolute or upward paths are refused.
TEST(PublishThreadTotalsTest, StepTotalsAndPlainNames)
{
    EXPECT_EQ(TPublishThread::StepTotal(pkFolder, 3), 13);
    EXPECT_EQ(TPublishThread::StepTotal(pkZip, 3), 14);
    EXPECT_EQ(TPublishThread::StepTotal(pkProgram, 3), 25);
    EXPECT_EQ(TPublishThread::StepTotal(pkMacBundle, 3), 13);
    for (const char* name : {"magazine", "My Book 2", ".hidden", "a..b"})
        EXPECT_TRUE(TPublishThread::IsPlainFolderName(name)) << name;
    for (const char* name : {"", "  ", ".", "..", "a/b", "a\\b", "/abs", "../up"})
        EXPECT_FALSE(TPublishThread::IsPlainFolderName(name)) << name;
}

TEST_F(PublishTest, FolderPublicationLaysOutTheBook)
{
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    // Progress runs 1 to 11 and then jumps to 13 of 13. Step 12 is never reported for a folder
    // publish.
    EXPECT_EQ(FSeen, Expected(Progress(13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13})));

    std::set<QString> expected = PublishedFiles("files/");
    expected.insert({"index.html", "files/book.swf", "files/framework.swf"});
    EXPECT_EQ(NamesUnder(D()), expected);

    // Copies are byte for byte; pictures that fit are not re-encoded.
    EXPECT_EQ(ReadFileBytes(D("files/res/pages/page_001.jpg")), ReadFileBytes(W("files/res/pages/p1.jpg")));
    EXPECT_EQ(ReadFileBytes(D("files/res/pages/page_002.jpg")), ReadFileBytes(W("files/res/pages/clip_print.jpg")));
    EXPECT_EQ(ReadFileBytes(D("files/res/downloads/book.pdf")), "%PDF whole book");
    EXPECT_EQ(ReadFileBytes(D("files/res/sounds/bg.mp3")), "ID3 background sound");
    EXPECT_EQ(ReadFileBytes(D("files/js/reader.js")), ReadFileBytes(P("res/files/js/reader.js")));
    EXPECT_EQ(QImage(D("files/res/other/background.jpg")).size(), QSize(2048, 683));
    EXPECT_EQ(QImage(D("files/res/other/logo.png")).size(), QSize(150, 40));
    EXPECT_EQ(ReadFileBytes(D("files/res/other/toc.xml")), "work toc.xml");

    // The second merge replaced the work folder's data movie.
    const QString xml = QString::fromUtf8(MergedXml(D("files/")));
    // Separators differ by field. Element sources are expected with "/", while print pictures and
    // downloads use "\\". The search text keeps its "files/" prefix, and the text element is
    // XML-escaped.
    for (const char* text :
         {"res/pages/page_001.jpg", "http://www.example.com/linked.png", "res/pages/page_002.mp4",
          "res/pages/preview_002_elem_0.jpg", "res/pages/page_003_elem_1.png", "res\\pages\\page_002.jpg",
          "res\\downloads\\download_001.pdf", "res\\downloads\\download_002\"", "http://www.example.com/third.pdf",
          "res\\downloads\\book.pdf", "res/sounds/bg.mp3", "files/res/pages/p1.txt", "Hello &lt;reader"})
        EXPECT_TRUE(xml.contains(text)) << text << "\n" << xml.toStdString();
    // No absolute work-folder path may remain in the published XML.
    EXPECT_FALSE(xml.contains(GetWorkFolder(true))) << xml.toStdString();

    const TMPages& pages = *FPublished->Chapters->GetItem(0)->Pages;
    // The second page had no download in MakeBook, yet the published book is expected to name
    // download_002 without an extension.
    EXPECT_EQ(pages.GetItem(1)->download, "res\\downloads\\download_002");
    EXPECT_EQ(pages.GetItem(0)->searchtxt, "files/res/pages/p1.txt");
    // The caller's book is left as it was.
    EXPECT_EQ(static_cast<TMImg*>(FBook.Chapters->GetItem(0)->Pages->GetItem(0)->elem->GetItem(0))->Src(),
              W("files/res/pages/p1.jpg"));
}

TEST_F(PublishTest, PageTemplateIsFilledAndEscaped)
{
    const QByteArray shipped = ReadFileBytes(P("res/files/index.html"));
    // The analytics section as shipped, markers included. 15 is the length of "<!-- ga end -->",
    // so gaEnd points just past it. Line endings are normalised for the later comparison.
    const qsizetype gaStart = shipped.indexOf("<!-- ga -->");
    const qsizetype gaEnd = shipped.indexOf("<!-- ga end -->") + 15;
    ASSERT_GT(gaStart, 0);
    const QByteArray section = shipped.mid(gaStart, gaEnd - gaStart).replace("\r\n", "\n");

    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    QByteArray html = ReadFileBytes(D("index.html"));
    EXPECT_TRUE(html.contains("<title>Tom &amp; Jerry&#39;s &lt;book&gt;</title>")) << html.toStdString();
    EXPECT_TRUE(html.contains("content=\"cats, &quot;mice&quot;\""));
    EXPECT_TRUE(html.contains("Pagewright Studio"));
    EXPECT_FALSE(html.contains("###"));
    EXPECT_FALSE(html.contains("<!-- ga"));
    EXPECT_FALSE(html.contains("UA-xxxx-yy"));
    // Every newline must be part of a CRLF pair.
    EXPECT_EQ(html.count("\r\n"), html.count("\n"));

    // The publish folder still holds the first run's output, so the thread asks about clearing,
    // and IDYES lets it proceed. The account is given with surrounding spaces, and the trimmed
    // account is expected in the page.
    FAnswer = IDYES;
    FProject.gaaccount = " UA-1234-56 ";
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    html = ReadFileBytes(D("index.html")).replace("\r\n", "\n");
    // The filled section must equal the shipped one with only the account replaced.
    EXPECT_TRUE(html.contains(QByteArray(section).replace("UA-xxxx-yy", "UA-1234-56"))) << html.toStdString();

    // An account that is more than letters, digits and "-" is not written.
    FProject.gaaccount = "UA-1\"</script><script>alert(1)//";
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    html = ReadFileBytes(D("index.html"));
    EXPECT_FALSE(html.contains("<!-- ga"));
    EXPECT_FALSE(html.contains("alert"));
    EXPECT_TRUE(Log().contains("Ignored an analytics account"));
}

TEST_F(PublishTest, ZipPublicationKeepsOnlyTheArchive)
{
    // An archive from an earlier run already sits in the publish folder, so the thread asks about
    // clearing first. Answering No continues without clearing.
    Write(D("magazine.zip"), "an old archive");
    FAnswer = IDNO;
    ASSERT_NO_FATAL_FAILURE(Publish(pkZip));
    // The question comes before any progress. The zip kind then reports 1 to 11, 13 and 14 of 14.
    std::vector<TSeen> messages{{WM_PUBLISH_ASK_CLEAR, 0, 0}};
    for (const TSeen& step : Progress(14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}))
        messages.push_back(step);
    EXPECT_EQ(FSeen, Expected(messages));
    // The old archive was removed first, so it is not packed into the new one.
    EXPECT_EQ(NamesUnder(D()), std::set<QString>{"magazine.zip"});

    QProcess unzip;
    // Lists the archive's member names one per line using the unzip tool, which must be on the
    // PATH.
    unzip.start("unzip", {"-Z1", D("magazine.zip")});
    ASSERT_TRUE(unzip.waitForFinished());
    std::set<QString> members;
    for (const QString& line : QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        members.insert(line);
    std::set<QString> expected = PublishedFiles("files/");
    expected.insert({"index.html", "files/book.swf", "files/framework.swf"});
    EXPECT_EQ(members, expected);
}

TEST_F(PublishTest, FailingArchiverKeepsTheFolder)
{
    // The archiver is replaced by a shell script that exits with code 3, so packing fails after
    // step 13.
    QFile::remove(P("morz.dll"));
    Write(P("morz.dll"), "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(P("morz.dll"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(Publish(pkZip));
    // Step 14 is never reported, and the run ends with WM_PUBLISH_CANCELLED instead of DONE.
    EXPECT_EQ(FSeen, Expected(Progress(14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}), WM_PUBLISH_CANCELLED));
    EXPECT_TRUE(QFile::exists(D("index.html")));
    EXPECT_TRUE(QFile::exists(D("files/res/pages/page_001.jpg")));
    // The folder publication stays in place, but no archive is left.
    EXPECT_FALSE(QFile::exists(D("magazine.zip")));
    EXPECT_TRUE(FCancelText.contains("exit code 3")) << FCancelText.toStdString();
    EXPECT_TRUE(Log().contains("exit code 3"));
}

TEST_F(PublishTest, ProgramIsThePlayerWithTheFolderPublicationAndLeavesTheWorkFolderAlone)
{
    // Snapshot of every work-folder file with its bytes, compared after the publish.
    const auto workBefore = FilesUnder(GetWorkFolder(true));
    ASSERT_NO_FATAL_FAILURE(Publish(pkProgram));
    std::set<QString> published = PublishedFiles("files/");
    published.insert({"index.html", "files/book.swf", "files/framework.swf"});
    std::vector<TSeen> expected = Progress(25, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13});
    // Between steps 13 and 25 the packer sends ten WM_PACK_PROGRESS messages with wparam 1 to 10.
    // It then sends WM_PACK_DONE carrying the number of files packed, which must equal the size of
    // the folder publication's file set.
    for (unsigned tenth = 1; tenth <= 10; ++tenth)
        expected.push_back({WM_PACK_PROGRESS, tenth, 0});
    expected.push_back({WM_PACK_DONE, published.size(), 0});
    expected.push_back({WM_PUBLISH_PROGRESS, 25, 25});
    EXPECT_EQ(FSeen, Expected(expected));

    EXPECT_EQ(NamesUnder(D()), std::set<QString>{"magazine.exe"});
    EXPECT_TRUE(FilesUnder(GetWorkFolder(true)) == workBefore) << "the work folder changed";
    const QByteArray player = ReadFileBytes(P("PagewrightPlayer.exe"));
    const QByteArray program = ReadFileBytes(D("magazine.exe"));
    // The program is the player's bytes followed by the packed publication.
    ASSERT_GT(program.size(), player.size());
    EXPECT_EQ(program.left(player.size()), player);
    EXPECT_TRUE(QFileInfo(D("magazine.exe")).isExecutable());

    // It carries the same publication as a folder publish: the page, the
    // reader and its data, with the published names.
    QProcess extract;
    // Runs the produced program to unpack what it carries; this must end with exit code 0.
    extract.start(D("magazine.exe"), {"--extract", FOutput.path() + "extracted"});
    ASSERT_TRUE(extract.waitForFinished(60000));
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
    const auto fromProgram = FilesUnder(FOutput.path() + "extracted");
    std::set<QString> names;
    for (const auto& [name, bytes] : fromProgram)
        names.insert(name);
    EXPECT_EQ(names, published);
    // The publish folder now holds magazine.exe, so IDYES lets the folder publish clear it first.
    // Its files are then compared byte for byte with those the program carried.
    FAnswer = IDYES;
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    const auto fromFolder = FilesUnder(D());
    EXPECT_EQ(fromFolder.size(), published.size());
    for (const auto& [name, bytes] : fromFolder)
        EXPECT_TRUE(fromProgram.count(name) && fromProgram.at(name) == bytes) << name.toStdString();
    const QString xml = QString::fromUtf8(MergedXml(FOutput.path() + "extracted/files/"));
    EXPECT_TRUE(xml.contains("res/pages/page_002.mp4")) << xml.toStdString();
}

TEST_F(PublishTest, MacBundleHoldsTheMovies)
{
    ASSERT_NO_FATAL_FAILURE(Publish(pkMacBundle));
    // A Mac bundle reports the same 13 steps as a folder publish.
    EXPECT_EQ(FSeen, Expected(Progress(13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13})));
    std::set<QString> expected = PublishedFiles("files/");
    // Every file of the shipped app bundle is expected under magazine.app, plus the two movies
    // under Contents/Resources/files. The files folder sits beside the bundle, with no index.html.
    for (const QString& name : NamesUnder(P("res/files/pagewright.app")))
        expected.insert("magazine.app/" + name);
    expected.insert(
        {"magazine.app/Contents/Resources/files/movie.swf", "magazine.app/Contents/Resources/files/framework.swf"});
    EXPECT_EQ(NamesUnder(D()), expected);
    EXPECT_FALSE(ReadFileBytes(D("magazine.app/Contents/Resources/files/movie.swf")).isEmpty());
}

TEST_F(PublishTest, NamesThatAreNoPlainFolderAreRefused)
{
    // Files outside the publish folder, including the nested a/b folder that "a/b" would name,
    // must survive every refused name.
    Write(FOutput.file("keep.txt"), "keep");
    Write(FOutput.file("a/b/old.txt"), "old");
    const auto before = FilesUnder(FOutput.path());
    const auto workBefore = FilesUnder(GetWorkFolder(true));
    for (const char* name : {"..", ".", "a/b", "a\\b", "", "../x"}) {
        // IDYES would clear the folder if the question were asked, so an empty FQuestion after
        // each run shows the name was refused before any question.
        FAnswer = IDYES;
        ASSERT_NO_FATAL_FAILURE(Publish(pkFolder, name));
        EXPECT_EQ(FSeen, (std::vector<TSeen>{{WM_PUBLISH_CANCELLED, 0, 0}})) << name;
        EXPECT_TRUE(FCancelText.contains("plain folder name")) << name;
        EXPECT_TRUE(FQuestion.isEmpty()) << name;
    }
    EXPECT_TRUE(FilesUnder(FOutput.path()) == before);
    EXPECT_TRUE(FilesUnder(GetWorkFolder(true)) == workBefore);
}

TEST_F(PublishTest, NonEmptyFolderQuestion)
{
    // Two leftovers are planted: one name the publish never writes and one it does, so each
    // answer's effect on both can be seen.
    Write(D("old.txt"), "old");
    Write(D("files/res/downloads/download_001.pdf"), "an older download");

    // With Cancel, nothing is cleared or written, and only the question and the cancel message are
    // sent.
    FAnswer = IDCANCEL;
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    EXPECT_EQ(FQuestion, "\"" + D() +
                             "\" is not empty, do you want to clear it?\r\n click \"Yes\" to clear the folder; "
                             "click \"No\" to continue; click \"Cancel\" to cancel publishing.");
    EXPECT_EQ(FSeen, (std::vector<TSeen>{{WM_PUBLISH_ASK_CLEAR, 0, 0}, {WM_PUBLISH_CANCELLED, 0, 0}}));
    EXPECT_EQ(NamesUnder(D()), (std::set<QString>{"old.txt", "files/res/downloads/download_001.pdf"}));
    EXPECT_TRUE(Log().contains("Cancel to clear output folder."));

    // With No, the publish goes ahead without clearing. old.txt stays, and the existing
    // download_001.pdf is not overwritten.
    FAnswer = IDNO;
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    EXPECT_EQ(FSeen.back().Msg, WM_PUBLISH_DONE);
    EXPECT_TRUE(QFile::exists(D("old.txt")));
    EXPECT_EQ(ReadFileBytes(D("files/res/downloads/download_001.pdf")), "an older download");

    // With Yes, the folder is cleared first, removing old.txt, and the download is written fresh
    // from the work folder.
    FAnswer = IDYES;
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    EXPECT_EQ(FSeen.back().Msg, WM_PUBLISH_DONE);
    EXPECT_FALSE(QFile::exists(D("old.txt")));
    EXPECT_EQ(ReadFileBytes(D("files/res/downloads/download_001.pdf")), "%PDF page 1");
}

TEST_F(PublishTest, PublishFolderThatLeadsElsewhereIsNeverCleared)
{
    TempFolder elsewhere;
    Write(elsewhere.file("precious.txt"), "precious");
    // Makes the publish folder a symbolic link to another temporary folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), FOutput.path() + Name));
    FAnswer = IDYES;
    ASSERT_NO_FATAL_FAILURE(Publish(pkFolder));
    // The publish is refused before the question, even with IDYES ready, and the linked folder's
    // file survives.
    EXPECT_EQ(FSeen, (std::vector<TSeen>{{WM_PUBLISH_CANCELLED, 0, 0}}));
    EXPECT_TRUE(FCancelText.contains("not a folder directly inside")) << FCancelText.toStdString();
    EXPECT_EQ(NamesUnder(elsewhere.path()), std::set<QString>{"precious.txt"});
}
