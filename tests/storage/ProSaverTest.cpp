/*
 * Tests packing a project with TProjectSaver and reopening it with TProjectOpener, in a temporary
 * program folder. The fixture writes both XMLs to the work folder and copies the project XML over
 * the target as its prefix, then packs. Every message posted through FPort is recorded in FSeen.
 * Opening first clears the work folder. Open then reads the XMLs at the container's tail, and
 * SplitAll writes each entry into the files folder and rewrites stored names as full paths. Later
 * tests feed crafted and damaged containers: nothing may be written outside the files folder, and
 * each failure must end in a StorageError.
 */
#include "storage/ProSaver.h"
#include "storage/StorageError.h"
#include "storage/TestBytes.h"

#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/StorageMessages.h"

#include "support/FuzzSeed.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::U32;
using pw::test::WriteFileBytes;

namespace {

// One posted message as the port delivered it; the defaulted == lets whole message sequences be
// compared with EXPECT_EQ.
struct TSeen {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    bool operator==(const TSeen&) const = default;
};

// Lets gtest print a mismatched message as {Msg,WParam,LParam}.
std::ostream& operator<<(std::ostream& os, const TSeen& s)
{
    return os << "{" << s.Msg << "," << s.WParam << "," << s.LParam << "}";
}

// A program folder of its own with a log, a work folder and the helpers to
// build a book, save it the way the main window does and open it again.
class ProjectFileTest : public ::testing::Test {
protected:
    // The program folder must point at the temporary folder before the log starts, so the log
    // lands in Log/log1.txt there; the one chapter makes Chapter() valid.
    void SetUp() override
    {
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        QDir().mkpath(GetFilesFolder(true));
        FBook.Chapters->Add();
    }
    // Ends the log before the program folder is reset, the reverse of SetUp.
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }

    QString P(const QString& rel) const { return FDir.file(rel); }
    // Plain concatenation, so rel must not start with a separator.
    QString W(const QString& rel) const { return GetWorkFolder(true) + rel; }
    // Stored names use backslashes; as the expected paths under Temp/files show, they end up as
    // nested folders.
    QString F(const QString& rel) const { return GetFilesFolder(true) + StoredNameToNative(rel); }
    // Re-reads the whole log each time, so a check sees everything logged since SetUp, including
    // earlier loop iterations.
    QString Log() const { return QString::fromUtf8(ReadFileBytes(P("Log/log1.txt"))); }

    // Writes the bytes under the temporary folder and returns the full path, ready to be used as a
    // source file name.
    QString File(const QString& rel, const QByteArray& bytes)
    {
        WriteFileBytes(P(rel), bytes);
        return P(rel);
    }
    TMChapter& Chapter() { return *FBook.Chapters->GetItem(0); }

    // The main window's order: both XMLs into the work folder, the project
    // XML copied over the target as its prefix, then packing.
    QString SaveProject(bool extras = false) { return SaveProject(FProject, FBook, extras); }
    QString SaveProject(TPWProject& fromProject, const TMBook& fromBook, bool extras = false)
    {
        fromProject.SaveToFile(W("proj.xml"));
        fromBook.SaveToFile(W("magproj.xml"));
        const QString target = P("out/book.pw");
        QDir().mkpath(P("out"));
        // QFile::copy does not overwrite, so the old target must go first.
        QFile::remove(target);
        // The saver appends after whatever the target already holds, so this copy becomes the
        // container's prefix.
        QFile::copy(W("proj.xml"), target);
        TProjectSaver saver(&FPort);
        saver.SetFileName(target);
        saver.LoadXmlFiles(W("proj.xml"), W("magproj.xml"));
        // Both calls return 1 on success; SaveWithExtras also packs the player files.
        EXPECT_EQ(extras ? saver.SaveWithExtras() : saver.Save(), 1);
        QFile::remove(W("proj.xml"));
        QFile::remove(W("magproj.xml"));
        return target;
    }

    // A fresh work folder, as at program start, then the whole open.
    std::unique_ptr<TProjectOpener> OpenProject(const QString& fileName)
    {
        // With the work folder gone, every restored file must come from the container.
        QDir(GetWorkFolder(true)).removeRecursively();
        QDir().mkpath(GetFilesFolder(true));
        // Drops the packing messages, so FSeen holds only what the open posts.
        FSeen.clear();
        auto opener = std::make_unique<TProjectOpener>(&FPort);
        opener->Open(fileName);
        // Open reads the XMLs; SplitAll writes the entries out and rewrites the stored names.
        opener->SplitAll();
        return opener;
    }

    TempFolder FDir;
    TMBook FBook;
    TPWProject FProject;
    std::vector<TSeen> FSeen;
    // Declared after FSeen, so the vector exists before any message reaches the handler.
    TMessagePort FPort{[this](TMessage& m) { FSeen.push_back({m.Msg, m.WParam, m.LParam}); }};
};

// Every file under root, relative, sorted.
std::set<QString> FilesUnder(const QString& root)
{
    std::set<QString> files;
    // Hidden files count too; the set keeps the names sorted and unique.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

} // namespace

TEST_F(ProjectFileTest, PackThenOpenRestoresEveryFileUnderItsStoredName)
{
    // Program resources: a button set and a navigation bar set.
    File("res/navbtn/blue/info.ini", "[info]\r\nfirstpage=first.png\r\nnext=next.png\r\nsearch=find.png\r\n");
    File("res/navbtn/blue/first.png", "FIRST");
    File("res/navbtn/blue/next.png", "NEXT");
    File("res/navbar/dark/info.ini", "[info]\r\nname=dark\r\n");
    File("res/navbar/dark/top.png", "TOP");
    File("res/navbar/dark/bottom.png", "BOTTOM");
    // Sets are chosen by folder name; find.png, named in the button info, is never created and
    // nothing is restored for it.
    FProject.navbtn->name = "blue";
    FProject.navbar->name = "dark";
    FProject.navbar->topfile = "top.png";
    FProject.navbar->bottomfile = "bottom.png";
    FProject.exetitle = "My book";

    // Work files and the author's own files.
    WriteFileBytes(F("book.swf"), "PRELOADER");
    // The bytes restored as book.swf come from book.swf in the files folder; no spin.swf is ever
    // written.
    FProject.preloader->filename = "res\\preloader\\spin.swf";
    WriteFileBytes(F("res\\other\\search.txt"), "SEARCH");
    WriteFileBytes(F("res\\other\\toc.xml"), "<toc/>");
    // Book names may use either separator; both files come back under their backslash names.
    FBook.searchindex = "res/other/search.txt";
    FProject.toc->filename = "res\\other\\toc.xml";
    // Absolute sources are restored under fixed names: the background keeps its .JPG case, the
    // logo comes back as logo.png.
    FProject.background->filename = File("src/sky.JPG", "BACKGROUND");
    FProject.logo->filename = File("src/logo.PNG", "LOGO");
    Chapter().bgsound = File("src/music.mp3", "MUSIC");
    FBook.download = File("src/whole.pdf", "WHOLEBOOK");

    // The first element gives page_001 names, and later file elements add _elem_<index>, so the
    // clip is elem_1 and the video elem_2; the text element has no file.
    TMPage* page1 = Chapter().Pages->Add();
    auto* picture = page1->elem->AddNewOf<TMImg>();
    picture->SetSrc(File("src/p1.jpg", "PAGE1"));
    picture->thumb = File("src/p1_t.jpg", "THUMB1");
    auto* clip = page1->elem->AddNewOf<TMImg>();
    clip->SetSrc(File("src/clip.swf", "CLIP"));
    clip->thumb = File("src/clip_t.jpg", "CLIPTHUMB");
    auto* video = page1->elem->AddNewOf<TMVid>();
    video->SetSrc(File("src/v.mp4", "VIDEO"));
    video->preview = File("src/v.jpg", "PREVIEW");
    page1->elem->AddNewOf<TMTxt>()->content = "hello";
    // print reuses the picture's source and is restored to the same page file.
    page1->print = picture->Src();
    page1->searchtxt = File("src/p1.txt", "TEXT1");
    page1->download = File("src/p1.pdf", "PDF1");

    TMPage* page2 = Chapter().Pages->Add();
    auto* online = page2->elem->AddNewOf<TMImg>();
    // A web address stays as it is, and its thumbnail is neither packed nor logged; the zero-byte
    // empty.png fails to merge and is logged.
    online->SetSrc("http://example.com/a.jpg");
    online->thumb = File("src/online_t.jpg", "ONLINETHUMB");
    auto* empty = page2->elem->AddNewOf<TMImg>();
    empty->SetSrc(File("src/empty.png", ""));

    const QString target = SaveProject();
    // Keeps the packed bytes as a seed for the project opener fuzz target.
    test::WriteFuzzSeed("storage", "fuzz_project_opener", "project_full.pw", ReadFileBytes(target).toStdString());

    // Nine progress steps come before the pages, then one per page (two here, up to 11), then the
    // done message.
    const std::vector<TSeen> packing = {{WM_PACK_PROGRESS, 1, 0},  {WM_PACK_PROGRESS, 2, 0},  {WM_PACK_PROGRESS, 3, 0},
                                        {WM_PACK_PROGRESS, 4, 0},  {WM_PACK_PROGRESS, 5, 0},  {WM_PACK_PROGRESS, 6, 0},
                                        {WM_PACK_PROGRESS, 7, 0},  {WM_PACK_PROGRESS, 8, 0},  {WM_PACK_PROGRESS, 9, 0},
                                        {WM_PACK_PROGRESS, 10, 0}, {WM_PACK_PROGRESS, 11, 0}, {WM_PACK_DONE, 9, 0}};
    EXPECT_EQ(FSeen, packing);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Failed to merge file: \"" + P("src/empty.png") + "\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("online_t.jpg"));

    auto opener = OpenProject(target);
    // WParam over LParam is the progress out of 100; the exe title is posted first.
    const std::vector<TSeen> opening = {{WM_OPEN_EXETITLE, 0, 0},     {WM_OPEN_PROGRESS, 5, 100},
                                        {WM_OPEN_PROGRESS, 10, 100},  {WM_OPEN_PROGRESS, 55, 100},
                                        {WM_OPEN_PROGRESS, 100, 100}, {WM_OPEN_DONE, 0, 0}};
    EXPECT_EQ(FSeen, opening);

    struct Restored {
        const char* stored;
        QByteArray bytes;
    };
    for (const Restored& r : {
             Restored{"res\\other\\background.JPG", "BACKGROUND"},
             Restored{"res\\navbtn\\info.ini", ReadFileBytes(P("res/navbtn/blue/info.ini"))},
             Restored{"res\\navbtn\\first.png", "FIRST"},
             Restored{"res\\navbtn\\next.png", "NEXT"},
             Restored{"res\\navbar\\info.ini", ReadFileBytes(P("res/navbar/dark/info.ini"))},
             Restored{"res\\navbar\\top.png", "TOP"},
             Restored{"res\\navbar\\bottom.png", "BOTTOM"},
             Restored{"book.swf", "PRELOADER"},
             Restored{"res\\other\\logo.png", "LOGO"},
             Restored{"res\\other\\search.txt", "SEARCH"},
             Restored{"res\\other\\toc.xml", "<toc/>"},
             Restored{"res\\sounds\\bg.mp3", "MUSIC"},
             Restored{"res\\downloads\\whole.pdf", "WHOLEBOOK"},
             Restored{"res\\pages\\page_001.jpg", "PAGE1"},
             Restored{"res\\pages\\thumb_001.jpg", "THUMB1"},
             Restored{"res\\pages\\page_001_elem_1.swf", "CLIP"},
             Restored{"res\\pages\\thumb_001_elem_1.jpg", "CLIPTHUMB"},
             Restored{"res\\pages\\page_001_elem_2.mp4", "VIDEO"},
             Restored{"res\\pages\\preview_001_elem_2.jpg", "PREVIEW"},
             Restored{"res\\pages\\search_001.txt", "TEXT1"},
             Restored{"res\\downloads\\page_001.pdf", "PDF1"},
         }) {
        SCOPED_TRACE(r.stored);
        ASSERT_TRUE(QFile::exists(F(r.stored)));
        EXPECT_EQ(ReadFileBytes(F(r.stored)), r.bytes);
    }
    // Nothing else came out: no online thumbnail, no empty file.
    EXPECT_EQ(FilesUnder(GetFilesFolder(true)).size(), 21u);

    const TMBook& opened = *opener->Book();
    const TMPage& p1 = *opened.Chapters->GetItem(0)->Pages->GetItem(0);
    const auto* e0 = dynamic_cast<const TMImg*>(p1.elem->GetItem(0));
    ASSERT_NE(e0, nullptr);
    // After SplitAll every stored name is a full path in the files folder.
    EXPECT_EQ(e0->Src(), F("res\\pages\\page_001.jpg"));
    EXPECT_EQ(e0->thumb, F("res\\pages\\thumb_001.jpg"));
    EXPECT_EQ(p1.print, F("res\\pages\\page_001.jpg"));
    EXPECT_EQ(p1.searchtxt, F("res\\pages\\search_001.txt"));
    EXPECT_EQ(p1.download, F("res\\downloads\\page_001.pdf"));
    EXPECT_EQ(dynamic_cast<const TMVid*>(p1.elem->GetItem(2))->preview, F("res\\pages\\preview_001_elem_2.jpg"));
    EXPECT_EQ(opened.download, F("res\\downloads\\whole.pdf"));
    const auto* web = dynamic_cast<const TMImg*>(opened.Chapters->GetItem(0)->Pages->GetItem(1)->elem->GetItem(0));
    EXPECT_EQ(web->Src(), "http://example.com/a.jpg");
    // Entries that were never packed keep position 0.
    EXPECT_EQ(web->pos_, 0u);
    EXPECT_EQ(web->pos_thumb_, 0u);
    EXPECT_EQ(opener->Project()->background->filename, F("res\\other\\background.JPG"));
    EXPECT_EQ(opener->Project()->exetitle, "My book");
    // The page has four elements; the log names element 3 of the 4.
    EXPECT_TRUE(Log().contains("Finish Split Page[0].Elem3/4"));
}

TEST_F(ProjectFileTest, ByteLayoutOfASmallProject)
{
    File("res/navbtn/set/info.ini", "[info]\nprevious=prev.png\n");
    File("res/navbtn/set/prev.png", "PV");
    FProject.navbtn->name = "set";
    FProject.background->filename = File("src/bg.gif", "BG!");
    Chapter().Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(File("src/a.jpg", "JPEG"));

    const QString target = SaveProject();
    test::WriteFuzzSeed("storage", "fuzz_project_opener", "project_small.pw", ReadFileBytes(target).toStdString());
    // Open without SplitAll leaves the stored names and positions as the file holds them, which
    // the layout check needs.
    TProjectOpener opener;
    opener.Open(target);
    const TPWProject& saved = *opener.Project();
    const TMBook& savedBook = *opener.Book();

    // Saving the unchanged FProject again gives the same bytes that were copied as the target's
    // prefix.
    FProject.SaveToFile(P("prefix.xml"));
    const QByteArray prefix = ReadFileBytes(P("prefix.xml"));
    const QByteArray info = "[info]\nprevious=prev.png\n";
    QByteArray expected = prefix;
    expected += "BG!" + U32(3);
    // A position points just past an entry's count word, and its size includes that word: 3 + 4 =
    // 7.
    const quint32 bgPos = expected.size();
    const quint32 groupStart = expected.size();
    // Each group item is its bytes, a 32-bit index (2 here) and its length; the set's info.ini
    // follows as a plain entry and closes the group.
    expected += "PV" + U32(2) + U32(2) + info + U32(info.size());
    // A group's position is its end, and its size spans every item.
    const quint32 groupEnd = expected.size();
    expected += "JPEG" + U32(4);
    const quint32 pagePos = expected.size();
    // The tail XMLs carry the positions the saver filled in, so they are serialized from the
    // opened objects, not from FBook and FProject.
    const QByteArray bookXml = savedBook.SaveToBytes(bsmProject);
    expected += bookXml + U32(bookXml.size());
    QByteArray projectXml;
    {
        QBuffer b(&projectXml);
        b.open(QIODevice::WriteOnly);
        saved.SaveToStream(b);
    }
    expected += projectXml + U32(projectXml.size());

    EXPECT_EQ(ReadFileBytes(target), expected);
    // The background's pos_ is signed, hence the cast.
    EXPECT_EQ(saved.background->pos_, static_cast<int32_t>(bgPos));
    EXPECT_EQ(saved.background->size_, 7u);
    EXPECT_EQ(saved.navbtn->pos_, groupEnd);
    EXPECT_EQ(saved.navbtn->size_, groupEnd - groupStart);
    const auto* element =
        dynamic_cast<const TMImg*>(savedBook.Chapters->GetItem(0)->Pages->GetItem(0)->elem->GetItem(0));
    EXPECT_EQ(element->pos_, pagePos);
    EXPECT_EQ(element->size_, 8u);
    // Before SplitAll the source is still the stored relative name.
    EXPECT_EQ(element->Src(), "res\\pages\\page_001.jpg");
}

TEST_F(ProjectFileTest, PageNumbersHaveAtLeastThreeDigits)
{
    // 1000 pages, so the last page number needs four digits.
    for (int i = 0; i < 1000; ++i)
        Chapter().Pages->Add();
    const QString src = File("src/x.png", "X");
    for (int index : {0, 11, 999})
        Chapter().Pages->GetItem(index)->elem->AddNewOf<TMImg>()->SetSrc(src);

    SaveProject();
    // Every page posts progress, even one without files; the 1000th page reports 9 + 1000 = 1009
    // at index 1008.
    EXPECT_EQ(FSeen.size(), 9u + 1000u + 1u);
    EXPECT_EQ(FSeen[9 + 999], (TSeen{WM_PACK_PROGRESS, 1009, 0}));

    TProjectOpener opener;
    opener.Open(P("out/book.pw"));
    const TMPages& pages = *opener.Book()->Chapters->GetItem(0)->Pages;
    const auto srcOf = [&](int index) {
        return static_cast<const TBasicVisualPageFileElement*>(pages.GetItem(index)->elem->GetItem(0))->Src();
    };
    // Numbers are 1-based and padded to three digits: index 11 gives 012, index 999 gives 1000
    // unpadded.
    EXPECT_EQ(srcOf(0), "res\\pages\\page_001.png");
    EXPECT_EQ(srcOf(11), "res\\pages\\page_012.png");
    EXPECT_EQ(srcOf(999), "res\\pages\\page_1000.png");
}

TEST_F(ProjectFileTest, ExtrasAddThePlayerFilesAndDropDownloadsWhenTheButtonIsOff)
{
    // framework.swf comes from the program's res/files, the other player files from the files
    // folder; videoskin.swf is missing and is only logged.
    File("res/files/framework.swf", "FRAMEWORK");
    WriteFileBytes(F("res\\other\\mag.swf"), "MAG");
    WriteFileBytes(F("res\\other\\toolbar.swf"), "TOOLBAR");
    WriteFileBytes(F("res\\other\\input.png"), "INPUT");
    WriteFileBytes(F("res\\other\\thumb.swf"), "THUMBSWF");
    FBook.download = File("src/whole.pdf", "WHOLE");
    Chapter().Pages->Add()->download = File("src/p1.pdf", "PDF1");
    // With the button's download off, neither the book's nor the page's download is packed.
    FProject.navbtn->download = false;

    const QString target = SaveProject(true);
    EXPECT_TRUE(Log().contains("videoskin dont exist: \"" + P("res/other/videoskin.swf") + "\""));
    TProjectOpener opener;
    opener.Open(target);
    const TPWProject& saved = *opener.Project();
    const QByteArray bytes = ReadFileBytes(target);
    // pos is the entry's end and size includes the count word: for FRAMEWORK, size 13 gives 9
    // bytes starting at pos - 13.
    const auto entry = [&](quint32 pos, quint32 size) { return bytes.mid(pos - size, size - 4); };
    EXPECT_EQ(entry(saved.pos_bookinfo_, saved.size_bookinfo_), "FRAMEWORK");
    EXPECT_EQ(entry(saved.pos_mag_, saved.size_mag_), "MAG");
    EXPECT_EQ(entry(saved.pos_toolbar_, saved.size_toolbar_), "TOOLBAR");
    EXPECT_EQ(entry(saved.pos_input_, saved.size_input_), "INPUT");
    // The missing video skin keeps position 0.
    EXPECT_EQ(saved.pos_vs_, 0u);
    EXPECT_EQ(entry(saved.pos_thumbswf_, saved.size_thumbswf_), "THUMBSWF");
    EXPECT_EQ(opener.Book()->pos_download_, 0u);
    const TMPage& page = *opener.Book()->Chapters->GetItem(0)->Pages->GetItem(0);
    EXPECT_EQ(page.pos_download_, 0u);
    // Nothing was packed for the page download, so it keeps its source path.
    EXPECT_EQ(page.download, P("src/p1.pdf"));
    EXPECT_FALSE(bytes.contains("WHOLE"));
    EXPECT_FALSE(bytes.contains("PDF1"));
}

TEST_F(ProjectFileTest, StalePositionsAreClearedBeforePacking)
{
    // Positions from an earlier open, for files that are gone now.
    FProject.logo->filename = P("src/gone.png");
    // Nonzero positions as if from an earlier open, though no container holds these files.
    FProject.logo->pos_ = 40;
    FProject.logo->size_ = 12;
    TMPage* page = Chapter().Pages->Add();
    auto* element = page->elem->AddNewOf<TMImg>();
    element->SetSrc(P("src/gone.jpg"));
    element->pos_ = 30;
    element->size_ = 10;

    TProjectOpener opener;
    opener.Open(SaveProject());
    // Missing files get position and size 0 instead of their old values, and each is logged; the
    // element keeps its name.
    EXPECT_EQ(opener.Project()->logo->pos_, 0u);
    EXPECT_EQ(opener.Project()->logo->size_, 0u);
    const auto* saved =
        dynamic_cast<const TMImg*>(opener.Book()->Chapters->GetItem(0)->Pages->GetItem(0)->elem->GetItem(0));
    EXPECT_EQ(saved->pos_, 0u);
    EXPECT_EQ(saved->Src(), P("src/gone.jpg"));
    EXPECT_TRUE(Log().contains("elem.src dont exist: \"" + P("src/gone.jpg") + "\""));
    EXPECT_TRUE(Log().contains("logo dont exist: \"" + P("src/gone.png") + "\""));
}

TEST_F(ProjectFileTest, FailedSaveKeepsThePreviousFile)
{
    const QString target = File("out/old.pw", "OLD PROJECT");
    FProject.SaveToFile(W("proj.xml"));
    FBook.SaveToFile(W("magproj.xml"));
    {
        // There is no prefix file and the target does not exist, so Save throws and names the
        // target instead of creating it.
        TProjectSaver saver;
        saver.SetFileName(P("out/missing.pw"));
        saver.LoadXmlFiles(W("proj.xml"), W("magproj.xml"));
        try {
            saver.Save();
            FAIL() << "saved without a target";
        } catch (const StorageError& e) {
            EXPECT_EQ(QString(e.what()), "File not found: \"" + P("out/missing.pw") + "\"");
        }
    }
    TProjectSaver saver;
    saver.SetFileName(target);
    // A prefix file that does not exist makes Save throw while the old target keeps its bytes;
    // out/ afterwards holds only old.pw, so no partial file remains.
    saver.SetPrefixFile(P("out/no-prefix.xml"));
    saver.LoadXmlFiles(W("proj.xml"), W("magproj.xml"));
    EXPECT_THROW(saver.Save(), StorageError);
    EXPECT_EQ(ReadFileBytes(target), "OLD PROJECT");
    EXPECT_EQ(FilesUnder(P("out")), (std::set<QString>{"old.pw"}));
}

TEST_F(ProjectFileTest, APrefixFileLetsTheTargetBeNew)
{
    Chapter().Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(File("src/a.jpg", "JPEG"));
    FProject.SaveToFile(W("proj.xml"));
    FBook.SaveToFile(W("magproj.xml"));
    const QString target = P("out/new.pw");
    ASSERT_TRUE(QDir().mkpath(P("out")));
    TProjectSaver saver;
    saver.SetFileName(target);
    // With a prefix file the target need not exist; the result still starts with the prefix's
    // bytes.
    saver.SetPrefixFile(W("proj.xml"));
    saver.LoadXmlFiles(W("proj.xml"), W("magproj.xml"));
    EXPECT_EQ(saver.Save(), 1);
    EXPECT_TRUE(ReadFileBytes(target).startsWith(ReadFileBytes(W("proj.xml"))));
    EXPECT_EQ(FilesUnder(P("out")), (std::set<QString>{"new.pw"}));
    TProjectOpener opener;
    opener.Open(target);
    EXPECT_EQ(opener.Book()->Chapters->GetItem(0)->Pages->Count(), 1);
}

TEST_F(ProjectFileTest, CancellingStopsBeforeThePages)
{
    Chapter().Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(File("src/a.jpg", "JPEG"));
    const QString target = SaveProject();
    QDir(GetWorkFolder(true)).removeRecursively();
    FSeen.clear();
    TProjectOpener opener(&FPort);
    // Cancels at the first progress message; Open and SplitAll post nothing after it.
    FPort.SetHandler([&](TMessage& m) {
        FSeen.push_back({m.Msg, m.WParam, m.LParam});
        if (m.Msg == WM_OPEN_PROGRESS)
            opener.SetCancelled(true);
    });
    opener.Open(target);
    opener.SplitAll();
    EXPECT_EQ(FSeen, (std::vector<TSeen>{{WM_OPEN_EXETITLE, 0, 0}, {WM_OPEN_PROGRESS, 5, 100}}));
    // No page file is written once cancelled.
    EXPECT_FALSE(QFile::exists(F("res\\pages\\page_001.jpg")));
    // The caller keeps the cancelled project: the page's name must not
    // stay as the file wrote it.
    const auto* element =
        dynamic_cast<const TMImg*>(opener.Book()->Chapters->GetItem(0)->Pages->GetItem(0)->elem->GetItem(0));
    EXPECT_TRUE(element->Src().isEmpty());
}

// ---- Damaged and hostile files ------------------------------------------------

namespace {

// Serializes a fresh project after fill changes it, giving the tail project XML of a crafted
// container.
QByteArray ProjectXml(const std::function<void(TPWProject&)>& fill)
{
    TPWProject project;
    fill(project);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    project.SaveToStream(b);
    return bytes;
}

QByteArray BookXml(const std::function<void(TMBook&)>& fill)
{
    // One chapter with one page, so fill can reach page 0 directly.
    TMBook book;
    book.Chapters->Add()->Pages->Add();
    fill(book);
    return book.SaveToBytes(bsmProject);
}

// entries + book XML + its length + project XML + its length.
QByteArray Container(const QByteArray& entries, const QByteArray& bookXml, const QByteArray& projectXml)
{
    // Each length follows its XML, so the opener finds the project length in the last four bytes
    // and works backward from there.
    return entries + bookXml + U32(bookXml.size()) + projectXml + U32(projectXml.size());
}

} // namespace

TEST_F(ProjectFileTest, HostileNamesWriteNothingOutsideTheFilesFolder)
{
    // Offsets of the entries below: "EVIL" ends at 8, the button group at 47.
    const QByteArray info = "[info]\nfirstpage=..\\..\\..\\x.png\nnext=/tmp/abs.png\n";
    // An 8-byte entry ending at 8; the logo, download and search names all point at it.
    QByteArray entries = "EVIL" + U32(4);
    const quint32 groupStart = entries.size();
    // Two group items, "AA" with index 0 and "BB" with index 3, each of length 2, then an info
    // file naming pictures outside the set's folder.
    entries += "AA" + U32(0) + U32(2) + "BB" + U32(3) + U32(2) + info + U32(info.size());
    const quint32 groupEnd = entries.size();

    const QByteArray projectXml = ProjectXml([&](TPWProject& p) {
        p.navbtn->pos_ = groupEnd;
        p.navbtn->size_ = groupEnd - groupStart;
        // The logo is restored under its fixed name logo.png, whatever the stored name.
        p.logo->filename = "x.png";
        p.logo->pos_ = 8;
        p.logo->size_ = 8;
    });
    const QByteArray bookXml = BookXml([](TMBook& b) {
        // Only the base name of the book download is kept: it comes out as
        // res/downloads/evil-download.pdf.
        b.download = "/etc/evil-download.pdf";
        b.pos_download_ = 8;
        b.size_download_ = 8;
        TMPage& page = *b.Chapters->GetItem(0)->Pages->GetItem(0);
        // This name and the ones below are absolute or climb out, so each is refused and cleared.
        page.searchtxt = "..\\..\\..\\..\\escaped.txt";
        page.pos_search_ = 8;
        page.size_search_ = 8;
        page.print = "C:\\Windows\\print.jpg";
        auto* e = page.elem->AddNewOf<TMImg>();
        e->SetSrc("/tmp/absolute-evil.jpg");
        e->pos_ = 8;
        e->size_ = 8;
        e->thumb = "res\\pages\\..\\..\\..\\up.jpg";
        e->pos_thumb_ = 8;
        e->size_thumb_ = 8;
    });
    const QString target = File("in/hostile.pw", Container(entries, bookXml, projectXml));
    test::WriteFuzzSeed("storage", "fuzz_project_opener", "project_hostile.pw", ReadFileBytes(target).toStdString());
    // Takes in the whole temporary folder, so the check below sees anything opening added, inside
    // or outside the files folder.
    const std::set<QString> before = FilesUnder(FDir.path());

    auto opener = OpenProject(target);

    std::set<QString> added;
    for (const QString& f : FilesUnder(FDir.path()))
        if (!before.count(f))
            added.insert(f);
    // Only the info file, the logo and the book download come out; neither group picture is
    // written.
    EXPECT_EQ(added, (std::set<QString>{"Temp/files/res/navbtn/info.ini", "Temp/files/res/other/logo.png",
                                        "Temp/files/res/downloads/evil-download.pdf"}));
    EXPECT_EQ(ReadFileBytes(F("res\\downloads\\evil-download.pdf")), "EVIL");
    EXPECT_FALSE(QFile::exists("/tmp/absolute-evil.jpg"));
    const QString log = Log();
    EXPECT_TRUE(log.contains("Skipped a navigation picture that is no plain file name: \"..\\..\\..\\x.png\""));
    EXPECT_TRUE(log.contains("Skipped a navigation picture that is no plain file name: \"/tmp/abs.png\""));
    EXPECT_TRUE(log.contains("Skipped a file whose name leaves the work folder: \"/tmp/absolute-evil.jpg\""));
    EXPECT_TRUE(log.contains("Skipped a file whose name leaves the work folder: \"C:\\Windows\\print.jpg\""));
    const TMPage& page = *opener->Book()->Chapters->GetItem(0)->Pages->GetItem(0);
    // Refused names are cleared, so saving the project again packs nothing they name.
    EXPECT_TRUE(page.searchtxt.isEmpty());
    EXPECT_TRUE(page.print.isEmpty());
    // The crafted element is the last one on the page.
    const auto* element = dynamic_cast<const TMImg*>(page.elem->GetItem(page.elem->Count() - 1));
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->Src().isEmpty());
    EXPECT_TRUE(element->thumb.isEmpty());
}

TEST_F(ProjectFileTest, DamagedFilesEndWithAnError)
{
    // Valid XMLs, reused by each case that damages only the other one.
    const QByteArray bookXml = BookXml([](TMBook&) {});
    const QByteArray projectXml = ProjectXml([](TPWProject&) {});
    const auto withBook = [&](const std::function<void(TMBook&)>& fill) {
        // "DATA" plus its count word is a valid 8-byte entry ending at 8.
        return Container("DATA" + U32(4), BookXml(fill), projectXml);
    };
    const auto withProject = [&](const std::function<void(TPWProject&)>& fill) {
        return Container("DATA" + U32(4), bookXml, ProjectXml(fill));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool failsOnOpen;
    };
    // Cases marked true break the container's tail, so Open itself throws; the rest open and then
    // fail in SplitAll on one bad entry reference.
    const Case cases[] = {
        {"empty", "", true},
        {"too short", "ab", true},
        {"project length past the start", "xyz" + U32(0x7FFFFFFF), true},
        {"book length past the start", "abc" + U32(50) + projectXml + U32(projectXml.size()), true},
        {"not XML", Container("", "no xml at all", "<<<"), true},
        {"element size past the end", withBook([](TMBook& b) {
             auto* e = b.Chapters->GetItem(0)->Pages->GetItem(0)->elem->AddNewOf<TMImg>();
             e->SetSrc("res\\pages\\a.jpg");
             // The range runs past the end of the file.
             e->pos_ = 0xFFFFFFF0;
             e->size_ = 16;
         }),
         false},
        {"element size larger than its position", withBook([](TMBook& b) {
             auto* e = b.Chapters->GetItem(0)->Pages->GetItem(0)->elem->AddNewOf<TMImg>();
             e->SetSrc("res\\pages\\a.jpg");
             // Size 9 at position 8 would start at -1.
             e->pos_ = 8;
             e->size_ = 9;
         }),
         false},
        {"size below a count word", withBook([](TMBook& b) {
             b.Chapters->GetItem(0)->Pages->GetItem(0)->searchtxt = "res\\pages\\s.txt";
             b.Chapters->GetItem(0)->Pages->GetItem(0)->pos_search_ = 8;
             // Size 2 cannot hold the 4-byte count word.
             b.Chapters->GetItem(0)->Pages->GetItem(0)->size_search_ = 2;
         }),
         false},
        {"background count past the start", withProject([](TPWProject& p) {
             p.background->filename = "a.jpg";
             // Size 8 at position 4 would start 4 bytes before the file.
             p.background->pos_ = 4;
             p.background->size_ = 8;
         }),
         false},
        {"group larger than the file", withProject([](TPWProject& p) {
             p.navbtn->pos_ = 8;
             p.navbtn->size_ = 100;
         }),
         false},
        {"negative navigation bar position", withProject([](TPWProject& p) {
             // A negative position is refused, not wrapped around.
             p.navbar->pos_ = -8;
             p.navbar->size_ = 8;
         }),
         false},
        {"one entry restored over and over",
         Container(QByteArray(65536, 'x') + U32(65536), BookXml([](TMBook& b) {
                       TMPage& page = *b.Chapters->GetItem(0)->Pages->GetItem(0);
                       for (int i = 0; i < 100; ++i) {
                           auto* e = page.elem->AddNewOf<TMImg>();
                           e->SetSrc("res\\pages\\a.jpg");
                           // A valid 64 KiB entry (end 65540, size 65540) named by 100 elements
                           // still makes SplitAll throw.
                           e->pos_ = 65540;
                           e->size_ = 65540;
                       }
                   }),
                   projectXml),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = File("in/damaged.pw", c.bytes);
        // Each case starts from an empty work folder.
        QDir(GetWorkFolder(true)).removeRecursively();
        TProjectOpener opener;
        if (c.failsOnOpen) {
            EXPECT_THROW(opener.Open(target), StorageError);
            // SplitAll after a failed Open throws too, and no book is kept.
            EXPECT_THROW(opener.SplitAll(), StorageError) << "went on with a half-read project";
            EXPECT_EQ(opener.Book(), nullptr);
            continue;
        }
        ASSERT_NO_THROW(opener.Open(target));
        EXPECT_THROW(opener.SplitAll(), StorageError);
    }
    // The log builds up across all cases, so both phrases are checked once at the end.
    EXPECT_TRUE(Log().contains("Failed to SplitProj"));
    EXPECT_TRUE(Log().contains("Failed to SplitMagProj"));
}

TEST_F(ProjectFileTest, AFullDiskEndsTheOpenWithAnError)
{
    Chapter().Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(File("src/a.jpg", "JPEG"));
    const QString target = SaveProject();
    QDir(GetWorkFolder(true)).removeRecursively();
    QDir().mkpath(F("res\\pages"));
    // Writing the page follows the link to /dev/full, where every write fails with no space left;
    // the error must name the file.
    ASSERT_TRUE(QFile::link("/dev/full", F("res\\pages\\page_001.jpg")));
    TProjectOpener opener;
    opener.Open(target);
    try {
        opener.SplitAll();
        FAIL() << "a page that could not be written went unnoticed";
    } catch (const StorageError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("Cannot write \"" + F("res\\pages\\page_001.jpg") + "\": "))
            << e.what();
    }
}

TEST_F(ProjectFileTest, NavigationNamesFromAProjectNeverPackFilesFromElsewhere)
{
    // A hostile project can name a set or a picture outside the set's folder;
    // saving it again must not carry such files along.
    File("secret.txt", "SECRET");
    File("res/navbtn/set/info.ini", "[info]\nprevious=..\\..\\..\\secret.txt\nnext=next.png\n");
    File("res/navbtn/set/next.png", "NX");
    File("res/navbar/info.ini", "[info]\n");
    FProject.navbtn->name = "set";
    // ".." as a bar set name and a climbing picture name are both refused at save time.
    FProject.navbar->name = "..";
    FProject.navbar->topfile = "..\\..\\secret.txt";

    const QByteArray packed = ReadFileBytes(SaveProject());
    EXPECT_FALSE(packed.contains("SECRET"));
    // The valid picture of the button set is still packed.
    EXPECT_TRUE(packed.contains("NX"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Skipped a navigation picture that is no plain file name: ")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Skipped a navigation set whose name is no plain folder name: ..")));
}

TEST_F(ProjectFileTest, NavigationBarWithoutAnInfoFileStillOpens)
{
    // The opener finds a group by the info file at its end; pictures packed
    // without one must not leave a position that points into them.
    struct Case {
        const char* name;
        bool emptyInfo;
    };
    // Log() builds up over the loop, so the missing-info case must run first: its check expects no
    // merge failure yet.
    for (const Case c : {Case{"missing info.ini", false}, Case{"empty info.ini", true}}) {
        SCOPED_TRACE(c.name);
        // Removes the previous iteration's set, including its info.ini.
        QDir(P("res/navbar")).removeRecursively();
        File("res/navbar/bare/top.png", "TOP");
        File("res/navbar/bare/bottom.png", "BOTTOM");
        if (c.emptyInfo)
            File("res/navbar/bare/info.ini", "");
        FProject.navbar->name = "bare";
        FProject.navbar->topfile = "top.png";
        FProject.navbar->bottomfile = "bottom.png";
        FProject.logo->filename = File("src/logo.png", "LOGO");

        auto opener = OpenProject(SaveProject());
        // Without an info entry to end the group, the bar keeps position 0 and its pictures are
        // not restored, while the logo is.
        EXPECT_EQ(opener->Project()->navbar->pos_, 0);
        EXPECT_FALSE(QFile::exists(F("res\\navbar\\top.png")));
        EXPECT_EQ(ReadFileBytes(F("res\\other\\logo.png")), "LOGO");
        // A zero-byte info.ini fails to merge like any empty file; a missing one is not reported.
        EXPECT_EQ(Log().contains("Failed to merge file: \"" + P("res/navbar/bare/info.ini") + "\""), c.emptyInfo);
    }
}

TEST_F(ProjectFileTest, SavingAnOpenedProjectPacksNoFileFromElsewhere)
{
    // Files of the opening machine that a crafted project names: absolute
    // names, names that climb from the files folder, and names whose stored
    // position is 0 (nothing was stored for them).
    const QString outside = P("outside/");
    const QString up = QStringLiteral("..\\..\\outside\\");
    for (const char* name :
         {"bg.jpg", "bgsrc.jpg", "logo.png", "toc.xml", "search.txt", "pre.swf", "layout.swf", "whole.pdf", "sound.mp3",
          "page.txt", "page.pdf", "thumb.jpg", "video.mp4", "preview.jpg", "webthumb.jpg", "other.mp3", "other.jpg"})
        File(QStringLiteral("outside/") + name, QByteArray("OUTSIDE-") + name);

    // The only valid entry: 8 bytes plus its count word, so position 12 with size 12 starts at 0.
    const QByteArray entries = "GOODPAGE" + U32(8);
    const QByteArray projectXml = ProjectXml([&](TPWProject& p) {
        p.background->filename = outside + "bg.jpg";
        p.background->filenamesrc = outside + "bgsrc.jpg";
        p.logo->filename = outside + "logo.png";
        p.toc->filename = up + "toc.xml";
        p.preloader->filename = up + "pre.swf";
        p.layoutfile = up + "layout.swf";
    });
    const QByteArray bookXml = BookXml([&](TMBook& b) {
        b.searchindex = up + "search.txt";
        b.download = outside + "whole.pdf";
        TMChapter& chapter = *b.Chapters->GetItem(0);
        chapter.bgsound = outside + "sound.mp3";
        TMPage& page = *chapter.Pages->GetItem(0);
        page.searchtxt = outside + "page.txt";
        page.download = outside + "page.pdf";
        auto* good = page.elem->AddNewOf<TMImg>();
        good->SetSrc("res\\pages\\page_001.jpg");
        good->pos_ = 12;
        good->size_ = 12;
        good->thumb = outside + "thumb.jpg";
        auto* video = page.elem->AddNewOf<TMVid>();
        video->SetSrc(outside + "video.mp4");
        video->preview = outside + "preview.jpg";
        auto* web = page.elem->AddNewOf<TMImg>();
        web->SetSrc("rtmp://media.example/clip.flv");
        web->thumb = outside + "webthumb.jpg";
        TMChapter& other = *b.Chapters->Add();
        other.bgsound = outside + "other.mp3";
        other.Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(outside + "other.jpg");
    });
    // Opening clears every name that is absolute, climbs out or has no stored position; only the
    // restored page and the web address are kept.
    auto opener = OpenProject(File("in/crafted.pw", Container(entries, bookXml, projectXml)));

    TPWProject& p = *opener->Project();
    TMBook& b = *opener->Book();
    TMPage& page = *b.Chapters->GetItem(0)->Pages->GetItem(0);
    const auto fileElement = [&](int index) {
        return static_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(index));
    };
    struct Field {
        const char* name;
        QString value;
        QString expected;
    };
    for (const Field& f : {
             Field{"background", p.background->filename, ""},
             Field{"background source", p.background->filenamesrc, ""},
             Field{"logo", p.logo->filename, ""},
             Field{"contents", p.toc->filename, ""},
             Field{"preloader", p.preloader->filename, ""},
             Field{"layout", p.layoutfile, ""},
             Field{"search index", b.searchindex, ""},
             Field{"book download", b.download, ""},
             Field{"background sound", b.Chapters->GetItem(0)->bgsound, ""},
             Field{"page search text", page.searchtxt, ""},
             Field{"page download", page.download, ""},
             Field{"restored page file", fileElement(0)->Src(), F("res\\pages\\page_001.jpg")},
             Field{"thumbnail", fileElement(0)->thumb, ""},
             Field{"video", fileElement(1)->Src(), ""},
             Field{"video preview", static_cast<TMVid*>(fileElement(1))->preview, ""},
             Field{"web address", fileElement(2)->Src(), "rtmp://media.example/clip.flv"},
             Field{"thumbnail of a web address", fileElement(2)->thumb, ""},
             Field{"sound of another chapter", b.Chapters->GetItem(1)->bgsound, ""},
             Field{"page of another chapter",
                   static_cast<TMImg*>(b.Chapters->GetItem(1)->Pages->GetItem(0)->elem->GetItem(0))->Src(), ""},
         }) {
        EXPECT_EQ(f.value, f.expected) << f.name;
    }

    // Saving the opened objects packs the restored page but none of the outside files.
    const QByteArray saved = ReadFileBytes(SaveProject(p, b));
    EXPECT_TRUE(saved.contains("GOODPAGE"));
    EXPECT_FALSE(saved.contains("OUTSIDE-"));
}

TEST_F(ProjectFileTest, NamesJoinedOntoTheFilesFolderStayInside)
{
    File("outside/toc.xml", "OUTSIDE-TOC");
    File("outside/search.txt", "OUTSIDE-SEARCH");
    // Names climbing out with either separator are skipped at save and logged as written, while
    // the logo is still packed.
    FProject.toc->filename = "..\\..\\outside\\toc.xml";
    FBook.searchindex = "../../outside/search.txt";
    FProject.logo->filename = File("src/logo.png", "LOGO");

    const QByteArray saved = ReadFileBytes(SaveProject());
    EXPECT_FALSE(saved.contains("OUTSIDE-"));
    EXPECT_TRUE(saved.contains("LOGO"));
    EXPECT_TRUE(Log().contains("Skipped a file whose name leaves the work folder: \"..\\..\\outside\\toc.xml\""));
    EXPECT_TRUE(Log().contains("Skipped a file whose name leaves the work folder: \"../../outside/search.txt\""));
}
