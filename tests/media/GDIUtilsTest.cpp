/*
 * Tests the image helpers: box fitting, re-encoding by target extension, saving bitmaps, reading
 * pictures and reading image sizes. Each test works in its own TempFolder. Source pictures come
 * from Picture, which saves a flat-coloured RGB32 image, so any pixel of it, even after scaling,
 * must keep that colour. FormatOf asks Qt's image reader what a written file holds. The tests use
 * its empty answer as proof that no readable file was written.
 */
#include "media/GDIUtils.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::TempFolder;
using pw::test::WriteFileBytes;

namespace {

// Qt picks the encoder from the path's extension; the save result is checked, and the path is
// returned so the call can be used inline.
QString Picture(const QString& path, int width, int height, const QColor& colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

QByteArray FormatOf(const QString& path)
{
    // QImageReader gives an empty format for a missing or unreadable file.
    return QImageReader(path).format();
}

} // namespace

TEST(FitSizeTest, FillsTheBoxInOneDirection)
{
    struct TCase {
        int W, H, BW, BH, ExpectedW, ExpectedH;
    };
    // The scale is the smaller of BW/W and BH/H. For example, 3000x1500 in a 1400 square scales by
    // 1400/3000, giving 1400x700. A zero side in the size or in the box leaves the size unchanged.
    const TCase cases[] = {
        {3000, 1500, 1400, 1400, 1400, 700}, // wide
        {1500, 3000, 1400, 1400, 700, 1400}, // tall
        {100, 50, 1400, 1400, 1400, 700},    // scaled up
        {4, 3, 2, 2, 2, 2},                  // 1.5 rounds to 2
        {4, 5, 2, 2, 2, 2},                  // 2.5 rounds to 2
        {0, 0, 1400, 1400, 0, 0},            // no area: unchanged
        {0, 50, 1400, 1400, 0, 50},
        {100, 50, 0, 0, 100, 50},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitSize(c.W, c.H, c.BW, c.BH), QSize(c.ExpectedW, c.ExpectedH))
            << c.W << "x" << c.H << " in " << c.BW << "x" << c.BH;
}

TEST(ResizeImageFileTest, EncoderFollowsTheExtensionInAnyCase)
{
    TempFolder dir;
    const QString source = Picture(dir.file("source.png"), 300, 80);
    struct TCase {
        const char* Name;
        QByteArray Format; // empty: nothing may be written
    };
    // Extensions match in any letter case; jpe, webp, gif and a name without an extension must
    // make ResizeImageFile return false and write no file.
    const TCase cases[] = {
        {"a.JPG", "jpeg"}, {"b.jpeg", "jpeg"}, {"c.png", "png"},    {"d.Bmp", "bmp"}, {"e.TIF", "tiff"},
        {"f.jpe", {}},     {"g.webp", {}},     {"noextension", {}}, {"h.gif", {}}, // Qt reads GIF but has no encoder
                                                                                   // for it
    };
    for (const TCase& c : cases) {
        const QString target = dir.file(c.Name);
        // A zero box keeps the picture's size, so these cases test only which encoder is chosen;
        // the call returns true exactly when a format is expected.
        EXPECT_EQ(ResizeImageFile(source, target, 0, 0, 0), !c.Format.isEmpty()) << c.Name;
        EXPECT_EQ(FormatOf(target), c.Format) << c.Name;
        EXPECT_EQ(QFile::exists(target), !c.Format.isEmpty()) << c.Name;
        // CanSaveByExtension must agree with what ResizeImageFile actually did for the same name.
        EXPECT_EQ(CanSaveByExtension(target), !c.Format.isEmpty()) << c.Name;
    }
}

TEST(SaveBitmapByExtensionTest, TiffRoundTrips)
{
    TempFolder dir;
    QImage bitmap(64, 48, QImage::Format_RGB32);
    bitmap.fill(QColor(10, 150, 90));
    // One differing pixel shows that pixel values, not just the size, survive the TIFF round trip.
    bitmap.setPixelColor(5, 7, QColor(250, 20, 30));
    const QString file = dir.file("page.tif");
    ASSERT_TRUE(SaveBitmapByExtension(bitmap, file));
    EXPECT_EQ(FormatOf(file), QByteArray("tiff"));
    const TPicture read = ReadPicture(file);
    EXPECT_EQ(read.Status, TPictureStatus::Complete);
    ASSERT_EQ(read.Image.size(), QSize(64, 48));
    EXPECT_EQ(read.Image.pixelColor(5, 7), QColor(250, 20, 30));
    EXPECT_EQ(read.Image.pixelColor(40, 30), QColor(10, 150, 90));
    // And as a source of the re-encoding, shrunk.
    ASSERT_TRUE(ResizeImageFile(file, dir.file("small.tif"), 32, 32, 0));
    EXPECT_EQ(QImageReader(dir.file("small.tif")).size(), QSize(32, 24));
}

TEST(ResizeImageFileTest, SizesFollowTheBoxOrThePicture)
{
    TempFolder dir;
    const QString source = Picture(dir.file("logo.png"), 300, 80, QColor(200, 30, 30));
    struct TCase {
        int W, H, Interpolation;
        QSize Expected;
    };
    // 300x80 in a 150 square halves to 150x40; in a 600 square it doubles to 600x160; a zero box,
    // or one with a zero side, keeps 300x80.
    const TCase cases[] = {
        {150, 150, 0, QSize(150, 40)},
        {600, 600, 2, QSize(600, 160)},
        {0, 0, 1, QSize(300, 80)},
        {150, 0, 0, QSize(300, 80)}, // a box without an area keeps the picture's size
    };
    for (const TCase& c : cases) {
        // Every case overwrites the same target, so each check reads only the file just written.
        const QString target = dir.file("out.png");
        ASSERT_TRUE(ResizeImageFile(source, target, c.W, c.H, c.Interpolation));
        const QImage written(target);
        EXPECT_EQ(written.size(), c.Expected) << c.W << "x" << c.H;
        // The source is one flat colour, so the centre pixel must keep it whichever interpolation
        // is chosen.
        EXPECT_EQ(written.pixelColor(written.width() / 2, written.height() / 2), QColor(200, 30, 30));
    }
}

TEST(ResizeImageFileTest, UnreadableSourceWritesNothing)
{
    TempFolder dir;
    // A file that begins like a PNG but holds no image data.
    WriteFileBytes(dir.file("broken.png"), "\x89PNG\r\n\x1a\n and then nothing");
    EXPECT_FALSE(ResizeImageFile(dir.file("broken.png"), dir.file("out.jpg"), 10, 10, 0));
    EXPECT_FALSE(ResizeImageFile(dir.file("missing.png"), dir.file("out.jpg"), 10, 10, 0));
    // Neither failure may leave an output file behind.
    EXPECT_FALSE(QFile::exists(dir.file("out.jpg")));
}

TEST(GetImageSizeTest, ReadsThePictureAndRefusesOtherFiles)
{
    TempFolder dir;
    // The -1 values show whether a failed call touched the outputs.
    int width = -1, height = -1;
    ASSERT_TRUE(GetImageSize(Picture(dir.file("p.jpg"), 123, 45), width, height));
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 45);
    WriteFileBytes(dir.file("text.jpg"), "not a picture");
    width = height = -1;
    EXPECT_FALSE(GetImageSize(dir.file("text.jpg"), width, height));
    EXPECT_FALSE(GetImageSize(dir.file("missing.png"), width, height));
    // A failed read leaves the outputs as they were.
    EXPECT_EQ(width, -1);
}
