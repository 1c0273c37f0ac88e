#pragma once

// The pictures of the program folder: plain shapes in a few quiet colours,
// drawn without text so that they look the same on every machine.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace pw::res {

enum class TMotif { None, Circle, Frame, Stripes, Dots, Book, Star };

// A soft vertical gradient from top to bottom with a motif in the middle.
QImage Panel(int width, int height, QColor top, QColor bottom, TMotif motif = TMotif::None);

// A toolbar button: a rounded square with the glyph of its command
// ("next", "zoomin", ...); unknown commands get a dot.
QImage ButtonPicture(const QString& command, int size, QColor face);

// A horizontal bar picture for the navigation bars.
QImage BarPicture(int width, int height, QColor colour);

// A 32 x 32 icon file (one 32-bit image with its mask).
QByteArray IconFile(const QImage& picture);

// The encoded bytes of a picture in "png", "jpg" or "bmp".
QByteArray Encode(const QImage& picture, const char* format);

} // namespace pw::res
