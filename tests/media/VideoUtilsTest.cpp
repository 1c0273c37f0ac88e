/*
 * Tests the video helpers on small clips that the ffmpeg program builds at run time; fixture tests
 * are skipped when ffmpeg is absent. The fixture sets the program folder to a temporary folder
 * before starting the log, so Log reads what the code under test wrote there. TearDown closes the
 * log before clearing that setting. In a ramp video each frame is a distinct flat grey, so the
 * grey of a thumbnail shows which frame it came from.
 */
#include "media/VideoUtils.h"

#include "core/MorLog.h"
#include "platform/Paths.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// Frame n of a ramp video is a flat grey of luma n * 25.
constexpr int LumaStep = 25;

// Runs the ffmpeg program to make a fixture; false when it is missing or fails.
bool Ffmpeg(const QStringList& args)
{
    // An empty result means ffmpeg was not found, and the helper reports failure without starting
    // a process.
    const QString program = QStandardPaths::findExecutable("ffmpeg");
    if (program.isEmpty())
        return false;
    QProcess process;
    // -v error keeps ffmpeg quiet, and -y lets it overwrite an existing output.
    process.start(program, QStringList{"-v", "error", "-y"} + args);
    // Waits up to 60 seconds; a timeout, a crash or a nonzero exit code each count as failure.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool RampVideo(const QString& path, int frames)
{
    // Builds a 64x48 clip at 10 frames per second whose luma is the frame number N times LumaStep,
    // with neutral chroma; mpeg4 at quality 1 keeps the greys close to those values.
    return Ffmpeg({"-f", "lavfi", "-i",
                   QString("color=c=black:s=64x48:r=10:d=%1,format=yuv420p,geq=lum='N*%2':cb=128:cr=128")
                       .arg(frames)
                       .arg(LumaStep),
                   "-frames:v", QString::number(frames), "-c:v", "mpeg4", "-q:v", "1", path});
}

// The grey that limited-range luma n * 25 becomes in RGB.
int GreyOfFrame(int n)
{
    // Maps limited-range luma, with 16 as black and 235 as white, to 0..255. Frame 6 has luma 150,
    // so (150 - 16) * 255 / 219 ≈ 156.03 rounds to 156.
    return int(std::lround((n * LumaStep - 16) * 255.0 / 219.0));
}

class VideoUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            GTEST_SKIP() << "the ffmpeg program makes the video fixtures; packages.txt lists it";
        // The program folder is set first so that the log opens under FDir, where Log reads it.
        SetProgramFolder(FDir.path());
        MorLogInitialization();
    }
    void TearDown() override
    {
        // The log is closed before the program folder setting is cleared.
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.file("Log/log1.txt"))); }

    TempFolder FDir;
};

} // namespace

TEST(IsFlashVideoTest, TheExtensionsThePlayerPlays)
{
    // Extensions match in any letter case, and a dot in a folder name does not count.
    for (const char* name : {"a.flv", "b.F4V", "c.Mp4", "/x.y/clip.mp4"})
        EXPECT_TRUE(IsFlashVideo(name)) << name;
    // "mp4" has no extension and "c.mp4.txt" ends in txt, so neither counts, and neither does an
    // empty name.
    for (const char* name : {"a.avi", "b.mov", "mp4", "c.mp4.txt", ""})
        EXPECT_FALSE(IsFlashVideo(name)) << name;
}

TEST_F(VideoUtilsTest, ThumbnailIsTheSeventhFrameWhenFiveAreSkipped)
{
    ASSERT_TRUE(RampVideo(FDir.file("ramp.mp4"), 10));
    // A result of 1 means a thumbnail was written; skipping 5 frames must give frame index 6.
    ASSERT_EQ(VideoThumbnail(FDir.file("ramp.mp4"), FDir.file("thumb.jpg"), 5), 1);
    const QImage thumb(FDir.file("thumb.jpg"));
    ASSERT_EQ(thumb.size(), QSize(64, 48));
    // The tolerance of 8 grey levels absorbs the loss from JPEG and mpeg4 coding.
    EXPECT_NEAR(qGray(thumb.pixel(32, 24)), GreyOfFrame(6), 8);
    // No BMP may be left next to the requested JPEG.
    EXPECT_FALSE(QFile::exists(FDir.file("thumb.bmp")));
}

TEST_F(VideoUtilsTest, ShortVideoGivesItsLastFrame)
{
    ASSERT_TRUE(RampVideo(FDir.file("short.mp4"), 3));
    // Only 3 frames exist, so skipping 5 runs past the end, and the last frame, index 2, is
    // expected.
    ASSERT_EQ(VideoThumbnail(FDir.file("short.mp4"), FDir.file("thumb.png"), 5), 1);
    const QImage thumb(FDir.file("thumb.png"));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_NEAR(qGray(thumb.pixel(32, 24)), GreyOfFrame(2), 8);
}

TEST_F(VideoUtilsTest, NoThumbnailWithoutAVideo)
{
    // Not a player video, a damaged one, and one that holds only sound.
    ASSERT_TRUE(RampVideo(FDir.file("ramp.avi"), 3));
    // The avi file is not a player extension, so VideoThumbnail returns 0 even though the clip
    // itself is valid.
    EXPECT_EQ(VideoThumbnail(FDir.file("ramp.avi"), FDir.file("a.jpg"), 5), 0);
    // 3000 copies of one byte under an mp4 name.
    WriteFileBytes(FDir.file("broken.mp4"), QByteArray(3000, '\x17'));
    EXPECT_EQ(VideoThumbnail(FDir.file("broken.mp4"), FDir.file("b.jpg"), 5), 0);
    // Failing to load the damaged file must write this error line to the log.
    EXPECT_TRUE(Log().contains("[Error]: ***File load error: ")) << Log().toStdString();
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "aac", FDir.file("sound.mp4")}));
    // An mp4 that holds only sound yields no thumbnail.
    EXPECT_EQ(VideoThumbnail(FDir.file("sound.mp4"), FDir.file("c.jpg"), 5), 0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_FALSE(QFile::exists(FDir.file(name))) << name;
}

TEST_F(VideoUtilsTest, VideoSizeOrFourByThree)
{
    ASSERT_TRUE(Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=96x54:rate=10", "-frames:v", "4", "-c:v", "flv", FDir.file("test.flv")}));
    WriteFileBytes(FDir.file("broken.mp4"), "not a video at all");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "aac", FDir.file("sound.mp4")}));
    struct TCase {
        const char* Name;
        int W, H;
    };
    for (const TCase& c :
         {TCase{"test.flv", 96, 54}, TCase{"broken.mp4", 4, 3}, TCase{"sound.mp4", 4, 3}, TCase{"missing.mp4", 4, 3}}) {
        int width = 0, height = 0;
        // For a damaged file, a sound-only file or a missing file, GetVideoSize must give 4 by 3.
        GetVideoSize(FDir.file(c.Name), width, height);
        EXPECT_EQ(width, c.W) << c.Name;
        EXPECT_EQ(height, c.H) << c.Name;
    }
}
