#pragma once

// Size and thumbnail of a video through the system's FFmpeg libraries.

#include <QString>

namespace pw {

// True for ".flv", ".f4v" and ".mp4" in any letter case: the videos that
// the player plays.
bool IsFlashVideo(const QString& fileName);

// Decodes framesToSkip + 1 frames and one more, and writes that frame to
// pictureFile (its extension picks the encoder); a shorter video gives its
// last decoded frame. 1 when the video was opened and holds a video
// stream, else 0 (logged).
int VideoThumbnail(const QString& videoFile, const QString& pictureFile, int framesToSkip);

// The size of the first video stream; 4 x 3 when the file cannot be opened
// or holds none.
void GetVideoSize(const QString& videoFile, int& width, int& height);

} // namespace pw
