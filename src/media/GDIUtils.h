#pragma once

// Picture sizes, scaling and re-encoding, shared by import, publishing and
// the windows. Failures write nothing and raise nothing; the results say
// whether a file was written.

#include <QSize>
#include <QString>

class QImage;

namespace pw {

// The aspect-preserving size that fills the box in one direction, scaling
// up or down; halves round to even. A size or box without an area gives
// the size unchanged.
QSize FitSize(int width, int height, int boxWidth, int boxHeight);

// Saves with the encoder of the file's extension (".png", ".jpg", ".jpeg",
// ".gif", ".bmp", ".tif", any letter case). False for any other extension,
// for an encoder this system lacks, or when the file cannot be written.
bool SaveBitmapByExtension(const QImage& bitmap, const QString& fileName);

// Interpolation of ResizeImageFile: 0 default, 1 low quality, 2 high
// quality; other values act as 0.
// Re-encodes source to destination; with a width or height above 0 the
// picture is fitted to that box (FitSize), else it keeps its size.
bool ResizeImageFile(const QString& source, const QString& destination, int width, int height, int interpolation);

// False (sizes untouched) when the file is no readable picture.
bool GetImageSize(const QString& fileName, int& width, int& height);

} // namespace pw
