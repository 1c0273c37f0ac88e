/*
 * Drives TImportThread end to end. Each test writes picture, video, SWF or damaged files into a
 * temporary program folder and runs one import per Import call, each on a fresh thread. It then
 * checks the chapter's pages, the copied files, the project's page size, the table of contents and
 * the messages the thread posted. Both message ports append to the one FSeen list, so its order is
 * the order in which page, progress, problem and done messages arrived. SetUp must run before
 * Import, because it creates the only chapter and points the program folder at the temporary one.
 */
#include "import/uImportThread.h"

#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "media/GDIUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "storage/uSWFStreamReader.h"
#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::RunFFmpeg;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// An uncompressed SWF whose stage is width x height pixels, with one End tag.
QByteArray MakeSWF(int width, int height)
{
    // The stage is written as a rect: a 5-bit field width, then four values of that width in
    // twips, 20 to a pixel. 16 bits keep any stage up to 1638 pixels within the signed range.
    const int nbits = 16;
    const int values[4] = {0, width * 20, 0, height * 20};
    QByteArray rect;
    quint32 acc = 0;
    int used = 0;
    // Appends the low bits of value, most significant first, and emits a byte each time eight bits
    // have gathered. For 100 x 100, the 5 + 4 x 16 = 69 bits give eight full bytes and leave 5
    // bits in acc.
    auto put = [&](quint32 value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc = (acc << 1) | ((value >> b) & 1u);
            if (++used == 8) {
                rect.append(static_cast<char>(acc));
                acc = 0;
                used = 0;
            }
        }
    };
    put(nbits, 5);
    for (int v : values)
        put(static_cast<quint32>(v), nbits);
    // Pads the last partial byte with zero bits (3 of them in the 69-bit case), so the rect takes
    // 9 bytes.
    if (used > 0)
        put(0, 8 - used);
    QByteArray body = rect + QByteArray("\x00\x0c\x01\x00\x00\x00", 6);
    // The length counts the 8-byte header as well: 8 + 9 + 6 = 23 for any stage whose rect packs
    // into 9 bytes.
    const quint32 length = 8 + body.size();
    QByteArray swf("FWS\x0a", 4);
    // The length is stored lowest byte first.
    for (int i = 0; i < 4; ++i)
        swf.append(static_cast<char>((length >> (8 * i)) & 0xff));
    return swf + body;
}

// Writes a solid-colour picture in the given Qt format. ASSERT_TRUE records a fatal failure but
// only returns from this helper, so the caller carries on after a failed save.
void WritePicture(const QString& file, int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

// Bitwise CRC as PNG chunks carry it: it starts and ends with every bit inverted and shifts right.
// The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, which selects
// the XOR without a branch.
quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, the order PNG uses for lengths and sizes; for example, 300 gives 00
// 00 01 2C.
QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

// A PNG that only declares its size: what a reader sees before it decodes.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // Each chunk is its data length, its type, its data and then the CRC of type plus data, so a
    // reader that checks CRCs accepts the chunk.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return BigEndian(data.size()) + type + data + BigEndian(Crc32(type + data));
    };
    // IHDR holds width and height as big-endian words, followed by five fixed bytes.
    const QByteArray ihdr = BigEndian(width) + BigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // IDAT carries only two bytes, far too few for 20000 x 20000 pixels. A reader learns the size
    // from IHDR, but it has no picture to decode.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray("\x78\x9c", 2)) +
           chunk("IEND", {});
}

// One message as a port received it. Data is kept as a string list, which holds the texts of
// page-added and problem messages.
struct TSeen {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    QStringList Texts;
};

class ImportThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log() reads from FDir and the page editor SWF is written below it. TearDown sets the
        // program folder back to an empty path.
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        // The file starts as 100 x 100, so the 800 x 1000 and 1600 x 1000 stages checked later
        // show that the import resized it.
        WriteFileBytes(FDir.file("res/other/PageEditor.swf"), MakeSWF(100, 100));
        // Pages() reads chapter 0, so the book needs this one chapter before any import.
        FBook.Chapters->Add();
        // After recording a message, the main port also runs FOnPageAdded. This lets a test act on
        // a page while the import thread is still working.
        FMainPort = std::make_unique<TMessagePort>([this](TMessage& m) {
            FSeen.push_back({m.Msg, m.WParam, m.LParam, m.Data.toStringList()});
            if (FOnPageAdded)
                FOnPageAdded();
        });
        FProgressPort = std::make_unique<TMessagePort>([this](TMessage& m) {
            FSeen.push_back({m.Msg, m.WParam, m.LParam, m.Data.toStringList()});
        });
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the log is finalized before the program folder is
        // cleared.
        MorLogFinalization();
        SetProgramFolder(QString());
    }

    void Import(const QStringList& files)
    {
        // Each call makes a new thread, so two Import calls in one test add to the same book and
        // project. Assigning to FThread destroys the previous thread object.
        FThread = std::make_unique<TImportThread>(FProgressPort.get(), FBook, FProject, files, FMainPort.get());
        FThread->start();
        // ASSERT_TRUE only ends Import. The test body goes on, and a thread that never finished
        // shows up through later failures.
        ASSERT_TRUE(WaitForThread(FThread.get()));
    }
    TMPages& Pages() { return *FBook.Chapters->GetItem(0)->Pages; }
    // Chapter items are stored as base pointers, and the cast assumes each one is a TMPage.
    TMPage& PageAt(int i) { return *static_cast<TMPage*>(Pages().GetItem(i)); }
    QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.file("Log/log1.txt"))); }
    QString Source(const QString& name) const { return FDir.file("in/" + name); }
    // Reads the table of contents the import wrote and returns (page, value) string pairs in file
    // order. If the file fails to load, this records a failure and returns an empty list.
    std::vector<std::pair<QString, QString>> TocItems()
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(GetTocFile(true).toStdString().c_str()));
        std::vector<std::pair<QString, QString>> items;
        for (pugi::xml_node item : doc.child("toc").children("item"))
            items.emplace_back(item.attribute("page").value(), item.attribute("value").value());
        return items;
    }

    TempFolder FDir;
    TMBook FBook;
    TPWProject FProject;
    std::unique_ptr<TMessagePort> FMainPort;
    std::unique_ptr<TMessagePort> FProgressPort;
    std::unique_ptr<TImportThread> FThread;
    std::vector<TSeen> FSeen;
    std::function<void()> FOnPageAdded;
};

// QImageReader reports the stored size from the file's header.
QSize SizeOf(const QString& file)
{
    return QImageReader(file).size();
}

TEST_F(ImportThreadTest, EveryKindOfFileBecomesAPage)
{
    // Sources go into in/ under FDir, apart from the pages folder that the copies land in.
    QDir().mkpath(FDir.file("in"));
    WritePicture(Source("first.jpg"), 800, 1000, "JPEG");
    WritePicture(Source("second.png"), 300, 200, "PNG");
    WritePicture(Source("third.bmp"), 200, 100, "BMP");
    ASSERT_TRUE(RunFFmpeg({"-i", "testsrc=size=64x48:rate=5", "-t", "0.6", Source("moving.gif")}));
    WritePicture(Source("large.png"), 3000, 1500, "PNG");
    WriteFileBytes(Source("movie.swf"), MakeSWF(550, 400));
    ASSERT_TRUE(
        RunFFmpeg({"-i", "testsrc=size=320x240:rate=25", "-t", "1", "-pix_fmt", "yuv420p", Source("clip.mp4")}));
    ASSERT_TRUE(RunFFmpeg({"-i", "testsrc=size=160x120:rate=25", "-t", "1", Source("clip.flv")}));
    // The file begins like a JPEG and then holds only filler, so it is recognised as a picture but
    // cannot be decoded.
    WriteFileBytes(Source("broken.jpg"), QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10) + QByteArray(40, 'x'));
    const QStringList names{"first.jpg", "second.png", "third.bmp", "moving.gif", "large.png",
                            "movie.swf", "clip.mp4",   "clip.flv",  "broken.jpg"};
    QStringList files;
    for (const QString& name : names)
        files << Source(name);

    Import(files);

    // The broken picture is skipped with a log line; the others are pages.
    ASSERT_EQ(Pages().Count(), 8);
    EXPECT_TRUE(Log().contains("skipped:" + Source("broken.jpg"))) << Log().toStdString();
    // The page size comes from the first file, first.jpg at 800 x 1000, even though a later file
    // is larger.
    EXPECT_EQ(FProject.pagewidth, 800);
    EXPECT_EQ(FProject.pageheight, 1000);
    int w = 0, h = 0;
    ASSERT_TRUE(GetSWFSize(GetPageEditorFile(true), w, h).Ok);
    EXPECT_EQ(QSize(w, h), QSize(800, 1000));
    ASSERT_TRUE(GetSWFSize(GetPageEditorSingleFile(true), w, h).Ok);
    // The single-page editor is twice the page width: 2 x 800 = 1600.
    EXPECT_EQ(QSize(w, h), QSize(1600, 1000));

    struct TExpect {
        QString Name;
        QString Extension;
        QSize Stored; // the media size the element was fitted from
        bool Video;
        bool Movie;
    };
    // Stored is the size of the copy, not of the source. third.bmp is now a JPEG. large.png at
    // 3000 x 1500 was fitted to 1400 wide and 1500 x 1400 / 3000 = 700 high. The others keep their
    // own size.
    const TExpect expected[] = {
        {"first", ".jpg", {800, 1000}, false, false}, {"second", ".png", {300, 200}, false, false},
        {"third", ".jpg", {200, 100}, false, false},  {"moving", ".gif", {64, 48}, false, false},
        {"large", ".png", {1400, 700}, false, false}, {"movie", ".swf", {550, 400}, false, true},
        {"clip", ".mp4", {320, 240}, true, false},    {"clip", ".flv", {160, 120}, true, false},
    };
    const QString pagesFolder = GetPagesFolder(true);
    for (int i = 0; i < 8; ++i) {
        const TExpect& e = expected[i];
        SCOPED_TRACE(e.Name.toStdString() + e.Extension.toStdString());
        TMPage& page = PageAt(i);
        ASSERT_EQ(page.elem->Count(), 1);
        auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(0));
        ASSERT_NE(element, nullptr);
        const QFileInfo copy(element->Src());
        EXPECT_EQ(copy.path() + "/", pagesFolder);
        // A copy is named after its source, then an underscore, a braced upper-case GUID and the
        // extension of the stored format.
        EXPECT_TRUE(QRegularExpression("^" + e.Name + "_\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}" +
                                       QRegularExpression::escape(e.Extension) + "$")
                        .match(copy.fileName())
                        .hasMatch())
            << copy.fileName().toStdString();
        EXPECT_TRUE(copy.exists());

        // The element fills the box that the stored size fits into on the 800 x 1000 page. Its
        // original size is that fitted size, not the media size.
        const QRect box = FitIntoBox(e.Stored.width(), e.Stored.height(), 800, 1000);
        EXPECT_EQ(QRect(element->left, element->top, element->width, element->height), box);
        EXPECT_EQ(element->orgwd, box.width());
        EXPECT_EQ(element->orght, box.height());

        // The JPEG beside a copy shares its base name; for example, clip_{…}.mp4 has clip_{…}.jpg
        // in the same folder.
        const QString jpegBeside = copy.path() + "/" + copy.completeBaseName() + ".jpg";
        // A video's thumbnail, preview and print are all that JPEG frame, which has the video's
        // own size.
        if (e.Video) {
            auto* video = dynamic_cast<TMVid*>(element);
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(element->thumb, jpegBeside);
            EXPECT_EQ(video->preview, jpegBeside);
            EXPECT_EQ(page.print, jpegBeside);
            EXPECT_EQ(SizeOf(jpegBeside), e.Stored);
        } else if (e.Movie) {
            EXPECT_NE(dynamic_cast<TMImg*>(element), nullptr);
            EXPECT_EQ(element->thumb, jpegBeside);
            EXPECT_EQ(page.print, element->Src());
            // The placeholder keeps the stage's proportions.
            EXPECT_EQ(SizeOf(jpegBeside), FitSize(550, 400, 353, 297));
        } else {
            // For a picture, the copy serves as thumbnail and print, with no extra file.
            EXPECT_NE(dynamic_cast<TMImg*>(element), nullptr);
            EXPECT_EQ(element->thumb, element->Src());
            EXPECT_EQ(page.print, element->Src());
            EXPECT_EQ(SizeOf(element->Src()), e.Stored);
        }
    }
    // Pictures that need no change keep their bytes; a BMP is a JPEG now.
    EXPECT_EQ(ReadFileBytes(PageAt(0).print), ReadFileBytes(Source("first.jpg")));
    EXPECT_EQ(ReadFileBytes(PageAt(3).print), ReadFileBytes(Source("moving.gif")));
    EXPECT_TRUE(ReadFileBytes(PageAt(2).print).startsWith("\xff\xd8"));
    // The SWF placeholder is noted in the log.
    EXPECT_TRUE(Log().contains("placeholder"));

    // Entries are numbered from 1 in page order and titled by the source's base name, so both
    // clips are called "clip".
    const auto toc = TocItems();
    ASSERT_EQ(toc.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(toc[i].first, QString::number(i + 1));
        EXPECT_EQ(toc[i].second, expected[i].Name);
    }

    // One page message then one progress message per page, why the skipped
    // file was skipped and its progress, and the end.
    ASSERT_EQ(FSeen.size(), 8u * 2 + 1 + 1 + 1);
    // Index 2i is page i's page-added message, carrying its thumbnail and name. Index 2i + 1 is
    // its progress message: WParam i and LParam 9, the file count including the skipped file.
    // Index 16 is the problem, 17 the progress for the ninth file and 18 the done message.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(FSeen[2 * i].Msg, WM_IMPORT_PAGE_ADDED);
        const auto* element = static_cast<TBasicVisualPageFileElement*>(PageAt(i).elem->GetItem(0));
        EXPECT_EQ(FSeen[2 * i].Texts, (QStringList{element->thumb, expected[i].Name}));
        EXPECT_EQ(FSeen[2 * i + 1].Msg, WM_IMPORT_PROGRESS);
        EXPECT_EQ(FSeen[2 * i + 1].WParam, static_cast<std::uintptr_t>(i));
        EXPECT_EQ(FSeen[2 * i + 1].LParam, 9);
    }
    EXPECT_EQ(FSeen[16].Msg, WM_IMPORT_PROBLEM);
    // WParam 0 marks a file that gave no page. A file imported only in part is reported with 1, as
    // the reporting test below checks.
    EXPECT_EQ(FSeen[16].WParam, 0u);
    EXPECT_EQ(FSeen[16].Texts,
              (QStringList{Source("broken.jpg"), QStringLiteral("the picture is damaged and cannot be read")}));
    EXPECT_EQ(FSeen[17].Msg, WM_IMPORT_PROGRESS);
    EXPECT_EQ(FSeen[17].WParam, 8u);
    EXPECT_EQ(FSeen[18].Msg, WM_IMPORT_DONE);
}

// Camera photos are decoded straight at the page size, and a fitted GIF,
// which has no encoder, is written as PNG under a PNG name.
TEST_F(ImportThreadTest, LargePicturesBecomePagesFittedTo1400)
{
    QDir().mkpath(FDir.file("in"));
    // 7360 x 4912 fits to 1400 x 934, since 4912 x 1400 / 7360 = 934.3 gives 934.
    WritePicture(Source("camera.jpg"), 7360, 4912, "JPEG");
    ASSERT_TRUE(RunFFmpeg({"-i", "testsrc=size=3000x1500:rate=1", "-frames:v", "1", Source("wide.gif")}));
    const struct {
        const char* Name;
        const char* Extension;
        const char* Format;
        QSize Size;
    } table[] = {
        {"camera.jpg", ".jpg", "jpeg", {1400, 934}},
        {"wide.gif", ".png", "png", {1400, 700}},
    };
    // The rows import one after another into the same book. before marks where this row's page
    // lands, and FSeen is cleared so it holds only this run's messages.
    for (const auto& row : table) {
        SCOPED_TRACE(row.Name);
        const int before = Pages().Count();
        FSeen.clear();
        Import({Source(row.Name)});
        ASSERT_EQ(Pages().Count(), before + 1);
        const QString print = PageAt(before).print;
        EXPECT_TRUE(print.endsWith(row.Extension)) << print.toStdString();
        // imageFormat looks at the content, so this checks that the fitted GIF really is stored as
        // PNG, not only named so.
        EXPECT_EQ(QImageReader::imageFormat(print), QByteArray(row.Format));
        EXPECT_EQ(SizeOf(print), row.Size);
        for (const TSeen& seen : FSeen)
            EXPECT_NE(seen.Msg, WM_IMPORT_PROBLEM) << seen.Texts.join('|').toStdString();
    }
}

// Every file that is not imported, or only in part, is reported with why;
// a picture that decodes only in part is still a page.
TEST_F(ImportThreadTest, FilesThatCannotBeImportedAreReported)
{
    QDir().mkpath(FDir.file("in"));
    WriteFileBytes(Source("empty.jpg"), QByteArray());
    WriteFileBytes(Source("notes.mp4"), "these are notes, not a video");
    WriteFileBytes(Source("huge.png"), PngHeader(20000, 20000));
    WriteFileBytes(Source("broken.jpg"), QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10) + QByteArray(40, 'x'));
    // A busy pattern spreads the compressed data through the whole JPEG, so the first 60% of its
    // bytes still holds part of the picture.
    QImage noise(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x + y * 3) % 256));
    ASSERT_TRUE(noise.save(Source("whole.jpg"), "JPEG"));
    const QByteArray jpeg = ReadFileBytes(Source("whole.jpg"));
    WriteFileBytes(Source("cut.jpg"), jpeg.left(jpeg.size() * 6 / 10));
    ASSERT_TRUE(RunFFmpeg({"-i", "testsrc=size=320x240:rate=1", "-frames:v", "1", Source("whole.gif")}));
    const QByteArray gif = ReadFileBytes(Source("whole.gif"));
    WriteFileBytes(Source("cut.gif"), gif.left(gif.size() * 6 / 10));
    WritePicture(Source("good.png"), 100, 50, "PNG");

    const struct {
        const char* Name;
        const char* Reason; // empty: imported without a word
        bool Imported;
    } table[] = {
        {"empty.jpg", "the file is empty", false},
        {"notes.mp4", "the video cannot be read", false},
        {"huge.png", "the picture is too large (20000 \u00D7 20000 pixels)", false},
        {"broken.jpg", "the picture is damaged and cannot be read", false},
        {"cut.jpg", "only part of the picture could be read", true},
        {"cut.gif", "only part of the picture could be read", true},
        {"whole.jpg", "", true},
        {"whole.gif", "", true},
        {"good.png", "", true},
    };
    QStringList files;
    for (const auto& row : table)
        files << Source(row.Name);
    Import(files);

    // Problems are keyed by source file name; a second problem for the same name would replace the
    // first.
    std::map<QString, TSeen> problems;
    for (const TSeen& seen : FSeen)
        if (seen.Msg == WM_IMPORT_PROBLEM)
            problems[QFileInfo(seen.Texts.value(0)).fileName()] = seen;
    // Rebuilds each page's source name from its copy; for example, cut_{GUID}.jpg gives "cut" +
    // "." + "jpg".
    QStringList pages;
    for (int i = 0; i < Pages().Count(); ++i)
        pages << QFileInfo(PageAt(i).print).completeBaseName().section('_', 0, 0) + "." +
                     QFileInfo(PageAt(i).print).suffix();
    for (const auto& row : table) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(pages.contains(row.Name), row.Imported);
        const auto found = problems.find(row.Name);
        if (QByteArray(row.Reason).isEmpty()) {
            EXPECT_EQ(found, problems.end());
            continue;
        }
        ASSERT_NE(found, problems.end());
        EXPECT_EQ(found->second.Texts.value(1), QString::fromUtf8(row.Reason));
        // WParam 1 means the file still became a page; 0 means it did not.
        EXPECT_EQ(found->second.WParam, row.Imported ? 1u : 0u);
    }
    // Six rows give a reason, so no other file may be reported.
    EXPECT_EQ(problems.size(), 6u);
}

TEST_F(ImportThreadTest, LaterImportsKeepThePageSizeAndNumberAfterTheBook)
{
    QDir().mkpath(FDir.file("in"));
    WritePicture(Source("a.png"), 400, 300, "PNG");
    WritePicture(Source("b.png"), 100, 900, "PNG");
    Import({Source("a.png")});
    // The second run lists b before a. The page size stays at 400 x 300 from the first import, and
    // numbering continues after the book's one page.
    Import({Source("b.png"), Source("a.png")});
    ASSERT_EQ(Pages().Count(), 3);
    EXPECT_EQ(FProject.pagewidth, 400);
    EXPECT_EQ(FProject.pageheight, 300);
    auto* first = static_cast<TBasicVisualPageFileElement*>(PageAt(0).elem->GetItem(0));
    auto* third = static_cast<TBasicVisualPageFileElement*>(PageAt(2).elem->GetItem(0));
    EXPECT_NE(first->Src(), third->Src()); // each import its own GUID
    const auto toc = TocItems();
    ASSERT_EQ(toc.size(), 3u);
    // b becomes book page 2 and the second copy of a becomes page 3.
    EXPECT_EQ(toc[1], std::make_pair(QString("2"), QString("b")));
    EXPECT_EQ(toc[2], std::make_pair(QString("3"), QString("a")));
}

TEST_F(ImportThreadTest, FilesOfNoKnownKindAreSkippedAndTheImportGoesOn)
{
    QDir().mkpath(FDir.file("in"));
    WriteFileBytes(Source("notes.txt"), "plain text");
    // Only the first 12 bytes of an MP4 file, with no media after them.
    WriteFileBytes(Source("short.mp4"), QByteArray("\0\0\0\x18"
                                                   "ftypmp42",
                                                   12));
    WritePicture(Source("b.png"), 100, 50, "PNG");
    Import({Source("notes.txt"), Source("short.mp4"), Source("b.png")});
    ASSERT_EQ(Pages().Count(), 1);
    EXPECT_EQ(FProject.pagewidth, 100);
    EXPECT_TRUE(Log().contains("skipped:" + Source("notes.txt")));
    EXPECT_TRUE(Log().contains("skipped:" + Source("short.mp4")));
    // Skipped files leave no copy behind: the pages folder holds only b.png's copy.
    EXPECT_EQ(QDir(GetPagesFolder(true)).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(TocItems().size(), 1u);
}

TEST_F(ImportThreadTest, UnreadableFirstPictureGivesTheDefaultPageSize)
{
    // The project has no width, and the book's only page prints a file holding just the PNG
    // signature and zeros.
    FProject.pagewidth = 0;
    TMPage* page = Pages().Add();
    page->print = FDir.file("broken.png");
    WriteFileBytes(page->print, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20, '\0'));
    // With an empty file list the thread is never started; only SetPageSizeFromFirstPage runs, on
    // this thread.
    TImportThread importer(FProgressPort.get(), FBook, FProject, {}, FMainPort.get());
    importer.SetPageSizeFromFirstPage();
    // The unreadable first page yields 464 x 600.
    EXPECT_EQ(FProject.pagewidth, 464);
    EXPECT_EQ(FProject.pageheight, 600);
}

TEST_F(ImportThreadTest, CancelFinishesTheCurrentFileAndAddsNoMore)
{
    QDir().mkpath(FDir.file("in"));
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << Source(QString("p%1.png").arg(i));
        WritePicture(files.last(), 50 + i, 40, "PNG");
    }
    int added = 0;
    // Runs for each page-added message. The third asks the thread to stop while that file is still
    // being handled.
    FOnPageAdded = [&] {
        if (++added == 3)
            FThread->RequestStop();
    };
    Import(files);
    // The third file still becomes a page and enters the table of contents; no fourth file is
    // added.
    EXPECT_EQ(Pages().Count(), 3);
    EXPECT_EQ(TocItems().size(), 3u);
    ASSERT_FALSE(FSeen.empty());
    EXPECT_EQ(FSeen.back().Msg, WM_IMPORT_DONE);
    int progress = 0;
    for (const TSeen& s : FSeen)
        if (s.Msg == WM_IMPORT_PROGRESS) {
            // Progress went out only for files 0 and 1, so none was sent for the third once the
            // stop was requested. The run still ends with a done message.
            EXPECT_LT(s.WParam, 2u);
            ++progress;
        }
    EXPECT_EQ(progress, 2);
}

} // namespace
