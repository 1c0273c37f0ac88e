#include "pdf/render/PDFPageBitmapPool.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace pw::pdf {
namespace {

TEST(PageBitmapPool, ABufferReturnsWhenItsLastPictureGoesAndServesTheNextPage)
{
    const uchar* first = nullptr;
    const uchar* second = nullptr;
    {
        QImage page = MakePageBitmap(300, 200, QImage::Format_RGB32);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.bytesPerLine(), 1200);
        page.fill(Qt::white);
        first = page.constBits();
        QImage copy = page; // a copy keeps the buffer
        page = QImage();
        EXPECT_EQ(copy.pixel(299, 199), qRgb(255, 255, 255));
        QImage other = MakePageBitmap(300, 200, QImage::Format_RGB32);
        second = other.constBits();
        EXPECT_NE(second, first) << "a buffer still in use is not handed out";
        // Writing to a shared copy detaches it; the other keeps its pixels.
        QImage shared = copy;
        shared.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 255, 255));
    }
    const QImage next = MakePageBitmap(300, 200, QImage::Format_RGB32);
    // Both buffers came back; the next page of that size takes one of them.
    EXPECT_TRUE(next.constBits() == first || next.constBits() == second);

    // The pool keeps a bounded number of buffers.
    {
        std::vector<QImage> pages;
        for (int i = 0; i < 20; ++i)
            pages.push_back(MakePageBitmap(64 + i, 64, QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_LE(PageBitmapPoolCount(), 8u);
    EXPECT_TRUE(MakePageBitmap(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(MakePageBitmap(1 << 30, 1 << 30, QImage::Format_RGB32).isNull());
}

} // namespace
} // namespace pw::pdf
