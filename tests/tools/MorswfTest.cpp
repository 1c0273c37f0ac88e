// The PDF-to-SWF converter run as the PDF import runs it, on PDF files the
// test writes; the movies are read back with the storage's SWF reader and
// their page picture with djpeg.

#include "storage/uSWFStreamReader.h"

#include "pdf/document/PDFTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// PW_PROGRAM_DIR is fixed at build time; SetUp asserts that the file exists, so every test fails
// first when the converter was not built.
const QString Converter = QStringLiteral(PW_PROGRAM_DIR "morswf.dll");

struct TRun {
    // -1 stays when the process crashed or did not finish, because RunProgram then returns a
    // default TRun; no case expects it.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// input goes to the program's standard input, which is then closed.
TRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    // Waits without a time limit, so a hanging converter hangs the test.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The import's command line for one page (rasterize option 0).
QStringList Command(const QString& pdf, const QString& out, int page, int quality = 85,
                    const QString& password = QString())
{
    QStringList args{"-q", "-t", "-f", "-T", "9", "-j" + QString::number(quality)};
    // An empty password adds no -P at all, which is how the first wrong-password case runs the
    // converter with no password.
    if (!password.isEmpty())
        args << "-P" << password;
    return args << "-s"
                << "internallinkfunction=true"
                << "-G"
                << "-p" << QString::number(page) << "-f" << pdf << out;
}

// Page 1: 200 x 100 points, white with a blue-grey box round its centre.
// Page 2: 300.5 x 150 points, all red.
QByteArray TwoPageFile()
{
    pw::test::TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R >>");
    // Page 2's 300.5-point width gives 6010 twips at 20 twips per point and 601 pixels at the
    // bitmap's 2 pixels per point; the fill in object 6 is 301 wide so that it covers the whole
    // page.
    file.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300.5 150] /Contents 6 0 R >>");
    // The fill colour 0.2 0.4 0.8 times 255 gives the expected centre pixel 51, 102, 204.
    file.Stream(5, "0.2 0.4 0.8 rg 50 25 100 50 re f");
    file.Stream(6, "1 0 0 rg 0 0 301 150 re f");
    file.Finish("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return QByteArray::fromStdString(file.Bytes);
}

struct TTag {
    int Code = -1;
    QByteArray Body;
};

// The tags after the movie's header.
std::vector<TTag> Tags(const QByteArray& body)
{
    std::vector<TTag> tags;
    qsizetype at = 0;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(body[i]); };
    while (at + 2 <= body.size()) {
        // The low 6 bits of the little-endian header give the length and the upper 10 bits the
        // code: header bytes 40 00 are code 1 with length 0.
        const int header = byte(at) | (byte(at + 1) << 8);
        at += 2;
        qsizetype length = header & 0x3F;
        // A length field of 63 means that a 32-bit length follows.
        if (length == 0x3F) {
            if (at + 4 > body.size())
                break;
            length = qsizetype(byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) | (uint32_t(byte(at + 3)) << 24));
            at += 4;
        }
        // A tag running past the data ends the scan; the tags read so far are returned.
        if (at + length > body.size())
            break;
        tags.push_back({header >> 6, body.mid(at, length)});
        at += length;
        // Code 0 ends the movie, so nothing after it is read.
        if (tags.back().Code == 0)
            break;
    }
    return tags;
}

struct TPicture {
    int Width = 0;
    int Height = 0;
    QByteArray Pixels;
};

TPicture Djpeg(const QString& jpeg)
{
    QProcess process;
    process.start("djpeg", {"-pnm", jpeg});
    process.waitForFinished(-1);
    const QByteArray ppm = process.readAllStandardOutput();
    TPicture picture;
    int maxValue = 0, consumed = 0;
    // %n records where the maximum value ends, and the +1 skips the single whitespace before the
    // RGB bytes. If djpeg fails, the picture stays 0 x 0 with no pixels.
    if (std::sscanf(ppm.constData(), "P6 %d %d %d%n", &picture.Width, &picture.Height, &maxValue, &consumed) == 3)
        picture.Pixels = ppm.mid(consumed + 1);
    return picture;
}

class MorswfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp skips the test body, so a missing converter is reported once per
        // test and not as a cascade.
        ASSERT_TRUE(QFile::exists(Converter));
        FPdf = FDir.file("book.pdf");
        WriteFileBytes(FPdf, TwoPageFile());
    }
    // The two-page file encrypted with AES-128, user password password,
    // owner password "owner"; qpdf's password mode "auto" stores a password
    // in PDFDocEncoding, "bytes" as its UTF-8 bytes.
    QString Locked(const QString& password, const QString& mode = "auto")
    {
        const QString locked = FDir.file("locked.pdf");
        QProcess qpdf;
        qpdf.start("qpdf", {"--password-mode=" + mode, "--encrypt", password, "owner", "128", "--use-aes=y", "--", FPdf,
                            locked});
        // EXPECT and not ASSERT, because this function returns a value; callers check HasFailure()
        // right after.
        EXPECT_TRUE(qpdf.waitForFinished(-1));
        EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardError().toStdString();
        return locked;
    }

    TempFolder FDir;
    QString FPdf;
};

// A turned or cropped page's stage is the page as drawn, so that its bitmap
// fills the stage without being stretched; a page too large for a bitmap at
// the converter's resolution keeps its stage, its bitmap drawn smaller.
TEST_F(MorswfTest, TheStageFollowsThePagesRotationAndCropBox)
{
    struct TCase {
        const char* Entries;
        int32_t TwipsWidth, TwipsHeight;
    };
    // A 200 x 100 point page turned 90 degrees is 100 x 200 points, or 2000 x 4000 twips. The crop
    // box leaves 100 x 100 points, or 2000 x 2000.
    const TCase cases[] = {
        {"/MediaBox [0 0 200 100] /Rotate 90", 2000, 4000},
        {"/MediaBox [0 0 200 100] /Rotate 270", 2000, 4000},
        {"/MediaBox [0 0 200 100] /Rotate 180", 4000, 2000},
        {"/MediaBox [0 0 200 100] /CropBox [20 0 120 100]", 2000, 2000},
        // Wider than a bitmap's side may be at 144 dpi, and thin, so that it renders quickly.
        {"/MediaBox [0 0 14400 40]", 288000, 800},
        {"/MediaBox [0 0 14400 40] /Rotate 90", 800, 288000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entries);
        pw::test::TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        file.Object(3, std::string("<< /Type /Page /Parent 2 0 R ") + c.Entries + " /Contents 4 0 R >>");
        file.Stream(4, "0.2 0.4 0.8 rg 50 25 100 50 re f");
        file.Finish("/Root 1 0 R");
        const QString pdf = FDir.file("turned.pdf");
        WriteFileBytes(pdf, QByteArray::fromStdString(file.Bytes));
        const QString out = FDir.file("turned.swf");
        const TRun run = RunProgram(Converter, Command(pdf, out, 1));
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        pw::TSWFStreamReader movie(out);
        ASSERT_TRUE(movie.IsValid());
        EXPECT_EQ(movie.FrameRect().Right - movie.FrameRect().Left, c.TwipsWidth);
        EXPECT_EQ(movie.FrameRect().Bottom - movie.FrameRect().Top, c.TwipsHeight);
        const QString jpeg = FDir.file("turned.jpg");
        // Tag 1 is the bitmap, as in the tag order checked below; mid(2) drops its two-byte
        // character id and leaves the JPEG data.
        WriteFileBytes(jpeg, Tags(movie.Body())[1].Body.mid(2));
        const TPicture picture = Djpeg(jpeg);
        // At 20 twips per point and 2 pixels per point, each pixel is 10 twips: 2000 twips give
        // 200 pixels. Above 20000 twips (2000 pixels), the bitmap is expected to shrink while
        // keeping the page's proportions within 2 %.
        if (std::max(c.TwipsWidth, c.TwipsHeight) <= 20000) {
            EXPECT_EQ(picture.Width * 10, c.TwipsWidth);
            EXPECT_EQ(picture.Height * 10, c.TwipsHeight);
        } else {
            EXPECT_LT(picture.Width * 10, c.TwipsWidth);
            EXPECT_LT(picture.Height * 10, c.TwipsHeight);
            EXPECT_NEAR(double(picture.Width) / picture.Height, double(c.TwipsWidth) / c.TwipsHeight,
                        0.02 * c.TwipsWidth / c.TwipsHeight);
        }
    }
}

TEST_F(MorswfTest, TheMovieIsThePageAsABitmapOnAStageOfThePageSize)
{
    struct TCase {
        int Page;
        int32_t TwipsWidth, TwipsHeight;
        int PixelsWidth, PixelsHeight;
        int CentreR, CentreG, CentreB;
    };
    const TCase cases[] = {
        {1, 4000, 2000, 400, 200, 51, 102, 204},
        {2, 6010, 3000, 601, 300, 255, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.Page));
        const QString out = FDir.file(QString("book_%1.swf").arg(c.Page));
        const TRun run = RunProgram(Converter, Command(FPdf, out, c.Page));
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty() && run.Err.isEmpty()) << "-q keeps a good run silent";

        pw::TSWFStreamReader movie(out);
        ASSERT_TRUE(movie.IsValid());
        EXPECT_EQ(movie.Signature(), "FWS");
        EXPECT_EQ(movie.Version(), 10);
        // The length stored in the header must equal the size of the file on disk.
        EXPECT_EQ(movie.FileLength(), uint32_t(QFileInfo(out).size()));
        EXPECT_EQ(movie.FrameRect().Right - movie.FrameRect().Left, c.TwipsWidth);
        EXPECT_EQ(movie.FrameRect().Bottom - movie.FrameRect().Top, c.TwipsHeight);
        EXPECT_EQ(movie.FrameCount(), 1);
        int width = 0, height = 0;
        ASSERT_TRUE(pw::GetSWFSize(out, width, height).Ok);
        // GetSWFSize gives twips divided by 20: 4000 x 2000 twips give 200 x 100.
        EXPECT_EQ(width, c.TwipsWidth / 20);
        EXPECT_EQ(height, c.TwipsHeight / 20);

        // Background, bitmap, the shape it fills, its placing, one frame, the end.
        const std::vector<TTag> tags = Tags(movie.Body());
        std::vector<int> codes;
        for (const TTag& tag : tags)
            codes.push_back(tag.Code);
        ASSERT_EQ(codes, (std::vector<int>{9, 21, 2, 26, 1, 0}));
        // The bitmap (after its character id) is the page at twice the stage's resolution.
        const QString jpeg = FDir.file("bitmap.jpg");
        WriteFileBytes(jpeg, tags[1].Body.mid(2));
        const TPicture picture = Djpeg(jpeg);
        ASSERT_EQ(picture.Width, c.PixelsWidth);
        ASSERT_EQ(picture.Height, c.PixelsHeight);
        // The pixel at row Height/2 and column Width/2, with 3 bytes per pixel: for 400 x 200 that
        // is (100 * 400 + 200) * 3 = 120600.
        const auto* centre = reinterpret_cast<const unsigned char*>(picture.Pixels.constData()) +
                             (qsizetype(picture.Height / 2) * picture.Width + picture.Width / 2) * 3;
        // The tolerance of 10 absorbs JPEG's colour error.
        EXPECT_NEAR(centre[0], c.CentreR, 10);
        EXPECT_NEAR(centre[1], c.CentreG, 10);
        EXPECT_NEAR(centre[2], c.CentreB, 10);
        // The shape uses that bitmap (character 1) as its one fill, and is what is placed.
        EXPECT_EQ(tags[2].Body.mid(0, 2), QByteArray("\x02\x00", 2));
        EXPECT_EQ(tags[3].Body, QByteArray("\x02\x01\x00\x02\x00", 5));
    }
}

TEST_F(MorswfTest, TheJPEGQualityFollowsJ)
{
    const auto bitmapSize = [&](int quality) {
        const QString out = FDir.file(QString("q%1.swf").arg(quality));
        EXPECT_EQ(RunProgram(Converter, Command(FPdf, out, 1, quality)).ExitCode, 0);
        return QFileInfo(out).size();
    };
    // The movie's file size stands in for the bitmap's, since the JPEG is nearly all of the movie.
    EXPECT_LT(bitmapSize(10), bitmapSize(95));
}

TEST_F(MorswfTest, APasswordIsItsOwnArgumentAndNeverShown)
{
    // A password with blanks, quotes and what looks like an option.
    const QString password = "x -p 9 \"y\"";
    const QString locked = Locked(password);
    ASSERT_FALSE(HasFailure());

    const QString out = FDir.file("locked.swf");
    // A wrong one that starts like an option is still only a password.
    for (const QString& wrong : {QString(), QString("wrong"), QString("-p 7")}) {
        SCOPED_TRACE(wrong.toStdString());
        const TRun run = RunProgram(Converter, Command(locked, out, 1, 85, wrong));
        // The test expects exit code 3 for a missing or wrong password and an error message either
        // way.
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_FALSE(run.Err.isEmpty());
        // The empty case is skipped because every string contains the empty string.
        if (!wrong.isEmpty()) {
            EXPECT_FALSE(run.Err.contains(wrong));
        }
        EXPECT_FALSE(QFile::exists(out));
    }
    for (const QString& right : {password, QString("owner")}) {
        const TRun run = RunProgram(Converter, Command(locked, out, 2, 85, right));
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        int width = 0, height = 0;
        EXPECT_TRUE(pw::GetSWFSize(out, width, height).Ok);
        // 300.5 points are 6010 twips, and 6010 / 20 gives 300 in GetSWFSize; the owner password
        // opens the file just as the user password does.
        EXPECT_EQ(width, 300);
        QFile::remove(out);
    }
}

TEST_F(MorswfTest, APasswordOnStandardInputOpensTheFileAsMinusPDoes)
{
    const QString password = "x -p 9 \"y\"";
    const QString locked = Locked(password);
    ASSERT_FALSE(HasFailure());
    const QByteArray bytes = password.toUtf8();
    const QString out = FDir.file("locked.swf");
    QStringList args = Command(locked, out, 2);
    // Inserted before "-s", among the options and ahead of the file names.
    args.insert(args.indexOf("-s"), "--password-stdin");
    struct TCase {
        const char* Name;
        QByteArray Input;
        int ExitCode;
    };
    const TCase cases[] = {
        {"with a line feed", bytes + "\n", 0},
        {"without one", bytes, 0},
        {"the owner's", "owner\n", 0},
        // Only one line feed is dropped: the second is part of the password.
        {"two line feeds", bytes + "\n\n", 3},
        {"a carriage return too", bytes + "\r\n", 3},
        {"wrong", "wrong\n", 3},
        {"empty", "", 3},
        {"a line feed only", "\n", 3},
        {"longer than a password can be", QByteArray(70000, 'p'), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = RunProgram(Converter, args, c.Input);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        // A movie must exist exactly when the run succeeded.
        EXPECT_EQ(QFile::exists(out), c.ExitCode == 0);
        if (c.ExitCode == 0) {
            int width = 0, height = 0;
            EXPECT_TRUE(pw::GetSWFSize(out, width, height).Ok);
            EXPECT_EQ(width, 300);
        } else {
            EXPECT_TRUE(run.Err.startsWith("morswf.dll: ")) << run.Err.toStdString();
            // Checks that the text read from standard input is never echoed in the error.
            EXPECT_FALSE(run.Err.contains("wrong"));
        }
        EXPECT_FALSE(run.Err.contains(password));
        QFile::remove(out);
    }
}

TEST_F(MorswfTest, AnAccentedPasswordOnStandardInputOpensTheFileInEitherForm)
{
    // Each mode stores the same password in a different form, yet the same UTF-8 bytes on standard
    // input must open both.
    for (const QString mode : {"auto", "bytes"}) {
        SCOPED_TRACE(mode.toStdString());
        const QString locked = Locked(QString::fromUtf8("\xC3\xA9"), mode);
        ASSERT_FALSE(HasFailure());
        const QString out = FDir.file("accented.swf");
        QStringList args = Command(locked, out, 1);
        args.insert(args.indexOf("-s"), "--password-stdin");
        const TRun run = RunProgram(Converter, args, "\xC3\xA9\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
        // A password differing from the right one only in its last byte must fail with 3.
        EXPECT_EQ(RunProgram(Converter, args, "\xC3\xA8\n").ExitCode, 3);
        QFile::remove(out);
    }
}

TEST_F(MorswfTest, BadInputEndsWithAnErrorAndNoMovie)
{
    QByteArray damaged = TwoPageFile();
    // Cutting the file to its first third leaves a PDF that cannot be read.
    damaged.truncate(damaged.size() / 3);
    WriteFileBytes(FDir.file("damaged.pdf"), damaged);
    WriteFileBytes(FDir.file("noise.pdf"), "%PDF-1.4\nnothing here\n");
    const QString out = FDir.file("out.swf");
    struct TCase {
        const char* Name;
        QStringList Args;
        int ExitCode;
    };
    // The expected codes are 2 for an input that cannot be read or parsed, 4 for a page past the
    // end, 1 for usage errors and 6 for an output that cannot be written.
    const TCase cases[] = {
        {"damaged", Command(FDir.file("damaged.pdf"), out, 1), 2},
        {"noise", Command(FDir.file("noise.pdf"), out, 1), 2},
        {"missing", Command(FDir.file("missing.pdf"), out, 1), 2},
        {"a folder", Command(FDir.path(), out, 1), 2},
        {"page 3 of 2", Command(FPdf, out, 3), 4},
        {"page 0", Command(FPdf, out, 0), 1},
        {"quality 0", Command(FPdf, out, 1, 0), 1},
        {"quality 101", Command(FPdf, out, 1, 101), 1},
        {"no page", {"-q", FPdf, out}, 1},
        {"page not a number", {"-p", "1x", FPdf, out}, 1},
        {"no output", {"-p", "1", FPdf}, 1},
        {"three files", {"-p", "1", FPdf, out, out}, 1},
        {"unknown option", {"-p", "1", "-z", FPdf, out}, 1},
        {"-P without a value", {"-p", "1", FPdf, out, "-P"}, 1},
        {"-P and --password-stdin", {"-P", "x", "--password-stdin", "-p", "1", FPdf, out}, 1},
        {"--password-stdin and -P", {"--password-stdin", "-P", "x", "-p", "1", FPdf, out}, 1},
        {"no such folder", Command(FPdf, FDir.file("none/out.swf"), 1), 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = RunProgram(Converter, c.Args);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Err.startsWith("morswf.dll: ")) << run.Err.toStdString();
        // Usage errors show how to give the password.
        EXPECT_EQ(run.Err.contains("--password-stdin  read the password from standard input"), c.ExitCode == 1);
        EXPECT_FALSE(QFile::exists(out));
    }
    // The converter must not create a missing output folder.
    EXPECT_FALSE(QFile::exists(FDir.file("none")));
    // Nothing else was left in the folder: no half-written movie under another name.
    const QStringList left = QDir(FDir.path()).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{"book.pdf", "damaged.pdf", "noise.pdf"}));
}

} // namespace
