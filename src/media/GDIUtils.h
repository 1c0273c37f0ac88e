#pragma once

// Picture sizes, scaling and re-encoding, shared by import, publishing and
// the windows. Failures write nothing and raise nothing; the results say
// whether a file was written.

#include <QImage>
#include <QSize>
#include <QString>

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

// Pictures with more pixels than this are not read: even decoded shrunk
// they would take too long, and the largest camera photos stay far below.
inline constexpr qint64 MaxPicturePixels = qint64(1) << 28;

// How reading a picture went.
enum class TPictureStatus {
    Complete,
    Partial,     // the file ends early or is damaged; the rest is filled in
    Empty,       // the file has no bytes
    NotAPicture, // no known picture format, or its header does not read
    TooLarge,    // above MaxPicturePixels, or more than can be decoded whole
    Damaged,     // the header reads but the picture does not decode
};

struct TPicture {
    QImage Image; // null unless Complete or Partial
    QSize StoredSize;
    TPictureStatus Status = TPictureStatus::NotAPicture;
};

// Reads a picture at the given size, or its own size when that is empty.
// Formats that can decode shrunk (JPEG, PNG) do so, so that a camera photo
// fitted to a page never needs its whole bitmap.
TPicture ReadPicture(const QString& fileName, const QSize& size = QSize());

// False when a JPEG or GIF file stops before its end marker; other formats
// report damage themselves by not decoding.
bool PictureLooksComplete(const QString& fileName);

// True when SaveBitmapByExtension has an encoder for the file's extension.
bool CanSaveByExtension(const QString& fileName);

} // namespace pw
