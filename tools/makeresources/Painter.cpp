/*
 * Draws the tool's pictures with QPainter and turns them into file bytes. Every picture starts as
 * a transparent ARGB32 image from Blank. Panel paints a vertical gradient with an optional motif.
 * ButtonPicture paints a rounded face and lets DrawGlyph add the command's near-white glyph, and
 * BarPicture paints a shaded strip. IconFile packs any image into a one-image 32 x 32 ICO file,
 * and Encode writes a picture as PNG, JPEG or BMP bytes, returning an empty array when writing
 * fails.
 */
#include "Painter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace pw::res {

namespace {

// The transparent start means pixels that no shape covers keep zero alpha; only PNG and the icon
// keep that alpha, because Encode flattens the other formats onto white.
QImage Blank(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    return picture;
}

// Returns a triangle inside the box x, y, w, h; with right set its tip is at the middle of the
// right side, otherwise at the middle of the left side.
QPolygonF Triangle(double x, double y, double w, double h, bool right)
{
    return right ? QPolygonF({QPointF(x, y), QPointF(x + w, y + h / 2), QPointF(x, y + h)})
                 : QPolygonF({QPointF(x + w, y), QPointF(x, y + h / 2), QPointF(x + w, y + h)});
}

void DrawGlyph(QPainter& p, const QString& c, double s)
{
    const double m = s * 0.28; // margin
    const double w = s - 2 * m;
    const QColor ink(250, 250, 250);
    p.setBrush(ink);
    p.setPen(QPen(ink, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (c == "next" || c == "previous" || c == "play") {
        // The triangle is 0.7 w wide and starts 0.15 w in, so it sits centred; it points right
        // unless c is "previous".
        p.drawPolygon(Triangle(m + w * 0.15, m, w * 0.7, w, c != "previous"));
    } else if (c == "firstpage" || c == "lastpage") {
        const bool right = c == "lastpage";
        // The bar stands on the side the triangle points to: lastpage draws it at m + w, and
        // firstpage moves its triangle 0.2 w right so the bar at m stays clear.
        p.drawPolygon(Triangle(m + (right ? 0 : w * 0.2), m, w * 0.8, w, right));
        const double bar = right ? m + w : m;
        p.drawLine(QPointF(bar, m), QPointF(bar, m + w));
    } else if (c == "stop") {
        p.drawRect(QRectF(m + w * 0.1, m + w * 0.1, w * 0.8, w * 0.8));
    } else if (c == "zoomin" || c == "zoomout") {
        p.setBrush(Qt::NoBrush);
        // The lens has diameter 0.75 w and its centre at m + 0.375 w; the minus stroke runs from
        // 0.2 w to 0.55 w, symmetric about that centre, and zoomin crosses it with the matching
        // vertical stroke.
        p.drawEllipse(QRectF(m, m, w * 0.75, w * 0.75));
        p.drawLine(QPointF(m + w * 0.65, m + w * 0.65), QPointF(m + w, m + w));
        p.drawLine(QPointF(m + w * 0.2, m + w * 0.375), QPointF(m + w * 0.55, m + w * 0.375));
        if (c == "zoomin")
            p.drawLine(QPointF(m + w * 0.375, m + w * 0.2), QPointF(m + w * 0.375, m + w * 0.55));
    } else if (c == "search") {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(m, m, w * 0.7, w * 0.7));
        p.drawLine(QPointF(m + w * 0.6, m + w * 0.6), QPointF(m + w, m + w));
    } else if (c == "fullscreen" || c == "exitfullscreen") {
        p.setBrush(Qt::NoBrush);
        // exitfullscreen insets the square by 0.2 w on each side, giving a side of 0.6 w against
        // the full w of fullscreen.
        const double k = c == "fullscreen" ? 0.0 : 0.2;
        p.drawRect(QRectF(m + w * k, m + w * k, w * (1 - 2 * k), w * (1 - 2 * k)));
    } else if (c == "thumbnail") {
        // Four 0.4 w squares sit at offsets 0 and 0.55 w, leaving a 0.15 w gap and ending at 0.95
        // w.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRect(QRectF(m + i * w * 0.55, m + j * w * 0.55, w * 0.4, w * 0.4));
    } else if (c == "music" || c == "mute") {
        // Note head at the bottom left, then stem and flag; mute strikes it through from corner to
        // corner.
        p.drawEllipse(QRectF(m, m + w * 0.6, w * 0.4, w * 0.4));
        p.drawLine(QPointF(m + w * 0.4, m + w * 0.8), QPointF(m + w * 0.4, m));
        p.drawLine(QPointF(m + w * 0.4, m), QPointF(m + w, m + w * 0.2));
        if (c == "mute")
            p.drawLine(QPointF(m, m), QPointF(m + w, m + w));
    } else if (c == "download") {
        p.drawLine(QPointF(m + w / 2, m), QPointF(m + w / 2, m + w * 0.6));
        p.drawPolygon(QPolygonF(
            {QPointF(m + w * 0.2, m + w * 0.45), QPointF(m + w * 0.8, m + w * 0.45), QPointF(m + w / 2, m + w * 0.8)}));
        p.drawLine(QPointF(m, m + w), QPointF(m + w, m + w));
    } else if (c == "print") {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(m, m + w * 0.35, w, w * 0.4));
        p.drawRect(QRectF(m + w * 0.2, m, w * 0.6, w * 0.35));
        p.drawRect(QRectF(m + w * 0.2, m + w * 0.75, w * 0.6, w * 0.25));
    } else if (c == "toc") {
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(m, m + w * (0.15 + 0.35 * i)), QPointF(m + w, m + w * (0.15 + 0.35 * i)));
    } else if (c == "share") {
        // The left node a is joined to the two right nodes, and each node gets a circle of radius
        // 0.12 w.
        const QPointF a(m + w * 0.15, m + w / 2), b(m + w * 0.85, m + w * 0.1), d(m + w * 0.85, m + w * 0.9);
        p.drawLine(a, b);
        p.drawLine(a, d);
        for (const QPointF& q : {a, b, d})
            p.drawEllipse(q, w * 0.12, w * 0.12);
    } else if (c == "bookmarks") {
        p.drawPolygon(QPolygonF({QPointF(m + w * 0.2, m), QPointF(m + w * 0.8, m), QPointF(m + w * 0.8, m + w),
                                 QPointF(m + w / 2, m + w * 0.7), QPointF(m + w * 0.2, m + w)}));
    } else {
        // Any command without a branch gets a filled dot of radius w / 4 in the middle of the
        // square.
        p.drawEllipse(QPointF(s / 2, s / 2), w / 4, w / 4);
    }
}

} // namespace

QImage Panel(int width, int height, QColor top, QColor bottom, TMotif motif)
{
    QImage picture = Blank(width, height);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(picture.rect(), fill);

    // s is the shorter side so that motifs stay round and inside wide panels; the ink is white at
    // alpha 150 and the pen is max(1, s / 40) wide.
    const double s = std::min(width, height);
    const QPointF centre(width / 2.0, height / 2.0);
    const QColor ink(255, 255, 255, 150);
    p.setPen(QPen(ink, std::max(1.0, s / 40)));
    p.setBrush(Qt::NoBrush);
    switch (motif) {
    case TMotif::None:
        break;
    case TMotif::Circle:
        p.setBrush(ink);
        p.drawEllipse(centre, s * 0.3, s * 0.3);
        break;
    case TMotif::Frame:
        p.drawRoundedRect(QRectF(width * 0.1, height * 0.1, width * 0.8, height * 0.8), s / 20, s / 20);
        break;
    case TMotif::Stripes:
        // The diagonals rise one panel height over one panel height; starting at x = -height
        // covers the lower-left corner. The step is max(4, s / 8), e.g. 25 pixels on a 200 x 200
        // panel.
        for (int x = -height; x < width; x += std::max(4, static_cast<int>(s / 8)))
            p.drawLine(QPointF(x, height), QPointF(x + height, 0));
        break;
    case TMotif::Dots:
        p.setBrush(ink);
        // Eight dots 45 degrees apart on a circle of radius 0.3 s.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawEllipse(centre + QPointF(std::cos(a), std::sin(a)) * s * 0.3, s * 0.05, s * 0.05);
        }
        break;
    case TMotif::Book: {
        // Two facing pages, the shape of what the program makes.
        const QRectF left(width * 0.15, height * 0.2, width * 0.35, height * 0.6);
        const QRectF right(width * 0.5, height * 0.2, width * 0.35, height * 0.6);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRect(left);
        p.drawRect(right);
        break;
    }
    case TMotif::Star: {
        QPolygonF star;
        // Ten corners alternate between radius 0.35 s and 0.15 s, starting straight up at -π/2
        // because y grows downwards, so the five points are 72 degrees apart.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.15 : 0.35) * s;
            const double a = -M_PI / 2 + i * M_PI / 5;
            star << centre + QPointF(std::cos(a), std::sin(a)) * r;
        }
        p.setBrush(ink);
        p.drawPolygon(star);
        break;
    }
    }
    return picture;
}

QImage ButtonPicture(const QString& command, int size, QColor face)
{
    QImage picture = Blank(size, size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    // The face is inset one pixel with corner radius size / 5, e.g. 6 for a 30-pixel button; with
    // the pen off it has no outline.
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    DrawGlyph(p, command, size);
    return picture;
}

QImage BarPicture(int width, int height, QColor colour)
{
    QImage picture = Blank(width, height);
    QPainter p(&picture);
    QLinearGradient fill(0, 0, 0, height);
    // The gradient runs from 30 percent lighter to 20 percent darker than colour, with a 60
    // percent lighter line along the top row.
    fill.setColorAt(0, colour.lighter(130));
    fill.setColorAt(1, colour.darker(120));
    p.fillRect(picture.rect(), fill);
    p.setPen(colour.lighter(160));
    p.drawLine(0, 0, width, 0);
    return picture;
}

QByteArray IconFile(const QImage& source)
{
    const int n = 32;
    // scaled with its default mode ignores the aspect ratio, so any source becomes exactly 32 x
    // 32.
    const QImage picture = source.scaled(n, n).convertToFormat(QImage::Format_ARGB32);
    const int maskRow = 4; // 32 one-bit pixels, already a multiple of 4 bytes
    // A 40-byte bitmap header, 4096 bytes of BGRA pixels and 128 bytes of mask: 4264 bytes in all.
    const int imageBytes = 40 + n * n * 4 + n * maskRow;
    QByteArray out;
    auto u16 = [&out](int v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&u16](int v) {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    };
    // ICO header first: a reserved zero, type 1 for an icon and a count of one image, then the
    // 16-byte directory entry.
    u16(0);
    u16(1); // icon
    u16(1); // one image
    out.append(static_cast<char>(n));
    out.append(static_cast<char>(n));
    out.append('\0'); // no palette
    out.append('\0');
    u16(1);  // planes
    u16(32); // bits per pixel
    u32(imageBytes);
    // The image starts after the 6-byte header and the 16-byte entry.
    u32(22);
    // The image: a bitmap header whose height counts the mask too.
    u32(40);
    u32(n);
    // The height is doubled to 64 because an icon's bitmap covers both the colour rows and the
    // mask rows.
    u32(2 * n);
    u16(1);
    u16(32);
    u32(0);
    u32(n * n * 4 + n * maskRow);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // Rows go bottom to top, as a bitmap stores them, with each pixel as blue, green, red, alpha.
    for (int y = n - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < n; ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            out.append(static_cast<char>(qAlpha(line[x])));
        }
    }
    // The alpha channel decides; the mask is all "draw".
    out.append(QByteArray(n * maskRow, '\0'));
    return out;
}

QByteArray Encode(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format string picks the writer's encoder; quality 90 applies only to "jpg".
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "jpg")
        writer.setQuality(90);
    // JPEG and BMP have no transparency: flatten onto white first.
    QImage flat = picture;
    // Only PNG keeps alpha here; every other format gets the picture painted over opaque white, so
    // transparent corners turn white.
    if (QByteArray(format) != "png") {
        flat = QImage(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, picture);
    }
    // An empty result tells the caller that nothing was made.
    if (!writer.write(flat))
        return {};
    return bytes;
}

} // namespace pw::res
