#include "media/GDIUtils.h"

#include "core/MediaUtils.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <array>

namespace pw {

namespace {

struct TEncoderRow {
    const char* Extension;
    const char* Format; // Qt's name of the writer
};

constexpr std::array<TEncoderRow, 6> Encoders{{
    {"png", "png"},
    {"jpg", "jpeg"},
    {"jpeg", "jpeg"},
    {"gif", "gif"},
    {"bmp", "bmp"},
    {"tif", "tiff"},
}};

QByteArray EncoderFor(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    for (const TEncoderRow& row : Encoders)
        if (extension == QLatin1String(row.Extension))
            return QByteArray(row.Format);
    return {};
}

QImage LoadPicture(const QString& fileName)
{
    QImageReader reader(fileName);
    // Pictures are drawn as stored, the way the player shows them.
    reader.setAutoTransform(false);
    return reader.read();
}

} // namespace

QSize FitSize(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return QSize(width, height);
    const double boxAspect = double(boxWidth) / double(boxHeight);
    const double aspect = double(width) / double(height);
    if (boxAspect < aspect)
        return QSize(boxWidth, RoundHalfEven(double(height) * boxWidth / width));
    return QSize(RoundHalfEven(double(width) * boxHeight / height), boxHeight);
}

bool SaveBitmapByExtension(const QImage& bitmap, const QString& fileName)
{
    const QByteArray format = EncoderFor(fileName);
    if (format.isEmpty() || bitmap.isNull())
        return false;
    QImageWriter writer(fileName, format);
    if (!writer.canWrite())
        return false;
    return writer.write(bitmap);
}

bool ResizeImageFile(const QString& source, const QString& destination, int width, int height, int interpolation)
{
    const QImage picture = LoadPicture(source);
    if (picture.isNull() || EncoderFor(destination).isEmpty())
        return false;
    QSize target = picture.size();
    if (width > 0 || height > 0)
        target = FitSize(picture.width(), picture.height(), width, height);
    if (target.width() <= 0 || target.height() <= 0)
        return false;

    QImage bitmap(target, QImage::Format_ARGB32);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != 1);
        painter.drawImage(QRect(QPoint(0, 0), target), picture);
    }
    return SaveBitmapByExtension(bitmap, destination);
}

bool GetImageSize(const QString& fileName, int& width, int& height)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only know their size once decoded.
        const QImage picture = reader.read();
        if (picture.isNull())
            return false;
        size = picture.size();
    }
    width = size.width();
    height = size.height();
    return true;
}

} // namespace pw
