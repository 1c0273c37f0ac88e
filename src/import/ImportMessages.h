#pragma once

#include "platform/WindowMessages.h"

namespace pw {

// PDF import.
inline constexpr unsigned WM_PDF_SWF_PROGRESS = WM_USER + 1000;
inline constexpr unsigned WM_PDF_SWF_DONE = WM_USER + 1001;
// Data: the page file's path; WParam 0 for the SWF format, else JPEG.
inline constexpr unsigned WM_PDF_PAGE_IMAGE = WM_USER + 1002;
inline constexpr unsigned WM_PDF_TEXT_PROGRESS = WM_USER + 1003;
inline constexpr unsigned WM_PDF_IMAGES_DONE = WM_USER + 1004;
inline constexpr unsigned WM_PDF_SPLIT_PROGRESS = WM_USER + 1005;
inline constexpr unsigned WM_PDF_SPLIT_DONE = WM_USER + 1006;
// Media import.
inline constexpr unsigned WM_IMPORT_PROGRESS = WM_USER + 2010;
inline constexpr unsigned WM_IMPORT_DONE = WM_USER + 2011;
inline constexpr unsigned WM_IMPORT_CANCEL = WM_USER + 2012;
// Data: the thumbnail path and the caption, as a QStringList.
inline constexpr unsigned WM_IMPORT_PAGE_ADDED = WM_USER + 2013;
// The import worker's own hand-over of a finished page to the main thread.
inline constexpr unsigned WM_IMPORT_COMMIT_PAGE = WM_USER + 2014;
// A file that was not imported, or only in part (WParam 1). Data: the
// source path and why, as a QStringList.
inline constexpr unsigned WM_IMPORT_PROBLEM = WM_USER + 2015;

} // namespace pw
