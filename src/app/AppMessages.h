/*
 * Window message numbers posted while an update downloads, each a fixed offset above WM_USER.
 */
#pragma once

#include "platform/WindowMessages.h"

namespace pw {

// Update download.
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = WM_USER + 500;
inline constexpr unsigned WM_DOWNLOAD_DONE = WM_USER + 501;
inline constexpr unsigned WM_DOWNLOAD_FILE_START = WM_USER + 502;
inline constexpr unsigned WM_DOWNLOAD_FILE_DONE = WM_USER + 503;

} // namespace pw
