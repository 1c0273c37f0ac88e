/*
 * Reads, measures, scales and saves pictures through Qt's image plugins, and checks whether a JPEG
 * or GIF file reaches its end marker. ReadPicture sorts a file into empty, too large, damaged,
 * partial or complete, decoding at the wanted size. PictureLooksComplete walks the raw bytes to
 * tell a complete picture from a partial one. Saving picks Qt's writer from the file's extension
 * alone, and ResizeImageFile combines GetImageSize, FitSize, the reader and that writer.
 */
#include "media/GDIUtils.h"

#include "core/MediaUtils.h"

#include <QFile>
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

// Walks a JPEG's segments and entropy-coded data to its EOI marker.
bool JpegHasEnd(const QByteArray& data)
{
    const auto byte = [&data](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const qsizetype size = data.size();
    if (size < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 1 < size) {
        // Scan data, or stray bytes between segments that decoders skip too.
        if (byte(at) != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = byte(at + 1);
        // Stuffed zero, fill bytes and restart markers belong to the scan.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            // A fill byte steps only one, so the FF after it is read again as the start of a
            // marker.
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (at + 3 >= size)
            return false;
        // Segment lengths are big-endian and count their own two bytes: FF E0 00 10 at offset 2
        // moves the walk to 2 + 2 + 16 = 20.
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// Walks a GIF's blocks to its trailer.
bool GifHasEnd(const QByteArray& data)
{
    const auto byte = [&data](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const qsizetype size = data.size();
    // Flag 0x80 means a color table of 3 × 2^(n+1) bytes, where n is the low three bits: flags
    // 0x87 give 768.
    const auto colorTable = [&](unsigned flags) { return (flags & 0x80) ? qsizetype(3) << ((flags & 7) + 1) : 0; };
    const auto skipSubBlocks = [&](qsizetype at) {
        while (at < size && byte(at) != 0)
            at += 1 + byte(at);
        // Returns the position after the zero terminator, or size + 1 when the data runs out,
        // which ends the caller's loop with no trailer.
        return at < size ? at + 1 : size + 1;
    };
    if (size < 13 || !data.startsWith("GIF"))
        return false;
    // Skips the 13-byte signature and screen descriptor, whose byte 10 holds the flags of the
    // global table.
    qsizetype at = 13 + colorTable(byte(10));
    while (at < size) {
        switch (byte(at)) {
        case 0x3B:
            return true;
        case 0x21:
            at = skipSubBlocks(at + 2);
            break;
        case 0x2C:
            if (at + 10 >= size)
                return false;
            // An image descriptor is 10 bytes with its flags at offset 9. Any local table and one
            // code-size byte come before the data sub-blocks.
            at = skipSubBlocks(at + 10 + colorTable(byte(at + 9)) + 1);
            break;
        default:
            return false;
        }
    }
    return false;
}

} // namespace

TPicture ReadPicture(const QString& fileName, const QSize& size)
{
    TPicture picture;
    const QFileInfo info(fileName);
    if (info.isFile() && info.size() == 0) {
        picture.Status = TPictureStatus::Empty;
        return picture;
    }
    QImageReader reader(fileName);
    // Pictures are drawn as stored, the way the player shows them.
    reader.setAutoTransform(false);
    if (reader.format().isEmpty())
        return picture;
    picture.StoredSize = reader.size();
    const QSize stored = picture.StoredSize;
    // Checks the header's dimensions, so an oversized picture is refused before anything is
    // decoded.
    if (stored.isValid() && qint64(stored.width()) * stored.height() > MaxPicturePixels) {
        picture.Status = TPictureStatus::TooLarge;
        return picture;
    }
    const QSize target = size.isEmpty() ? stored : size;
    if (target.isValid() && target != stored)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        // Formats that cannot decode shrunk hit the reader's memory limit.
        const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
        const bool tooLarge = stored.isValid() && limit > 0 && qint64(stored.width()) * stored.height() * 4 > limit;
        picture.Status = tooLarge ? TPictureStatus::TooLarge : TPictureStatus::Damaged;
        return picture;
    }
    if (!picture.StoredSize.isValid())
        picture.StoredSize = image.size();
    // Formats that ignored the scaled size are scaled here without keeping the aspect ratio, so
    // the result has exactly the size asked for.
    if (!size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.Image = std::move(image);
    picture.Status = PictureLooksComplete(fileName) ? TPictureStatus::Complete : TPictureStatus::Partial;
    return picture;
}

bool PictureLooksComplete(const QString& fileName)
{
    // Decides by the file's content, not its extension; only JPEG and GIF get the end check.
    const QByteArray format = QImageReader::imageFormat(fileName);
    if (format != "jpeg" && format != "gif")
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    return format == "jpeg" ? JpegHasEnd(data) : GifHasEnd(data);
}

bool CanSaveByExtension(const QString& fileName)
{
    const QByteArray format = EncoderFor(fileName);
    return !format.isEmpty() && QImageWriter::supportedImageFormats().contains(format);
}

namespace {

QImage LoadPicture(const QString& fileName, const QSize& size = QSize())
{
    return ReadPicture(fileName, size).Image;
}

} // namespace

QSize FitSize(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return QSize(width, height);
    const double boxAspect = double(boxWidth) / double(boxHeight);
    const double aspect = double(width) / double(height);
    // The tighter side fills the box: 800×600 in 400×400 gives 400×300, and 600×800 gives 300×400.
    // Halves round to even.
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
    if (EncoderFor(destination).isEmpty())
        return false;
    QSize target;
    // The picture is fitted only when both bounds are positive. When one of them is zero, FitSize
    // hands back the stored size.
    if (width > 0 || height > 0) {
        int storedWidth = 0;
        int storedHeight = 0;
        if (!GetImageSize(source, storedWidth, storedHeight))
            return false;
        target = FitSize(storedWidth, storedHeight, width, height);
        if (target.width() <= 0 || target.height() <= 0)
            return false;
    }
    // Decoded at the target size already where the format allows it.
    const QImage picture = LoadPicture(source, target);
    if (picture.isNull())
        return false;
    target = picture.size();

    // Draws onto a transparent ARGB bitmap of the decoded size; interpolation 1 turns smoothing
    // off.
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
    // Some formats only know their size once decoded.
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
