#pragma once

// Page bitmaps come from a small pool of buffers that pages hand back when
// their last picture copy goes. A fresh buffer of a few megabytes costs a
// page fault for every 4 KiB the first time it is written (more than the
// drawing of a text page), and the allocator hands the first bitmaps back
// to the system, so without the pool the first pages of every run pay it.

#include <QImage>

#include <cstddef>

namespace pw::pdf {

// A white-filled-later bitmap of width x height in format (RGB32 or ARGB32
// kinds), null when there is no memory for it. The pixels are undefined.
QImage MakePageBitmap(int width, int height, QImage::Format format);

// Buffers kept for reuse, and their bytes; for tests.
std::size_t PageBitmapPoolCount();
std::size_t PageBitmapPoolBytes();

} // namespace pw::pdf
