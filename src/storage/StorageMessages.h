#pragma once

#include "platform/WindowMessages.h"

namespace pw {

// Project opening (TProjectOpener).
inline constexpr unsigned WM_OPEN_PROGRESS = WM_USER + 600;
inline constexpr unsigned WM_OPEN_DONE = WM_USER + 601;
inline constexpr unsigned WM_OPEN_EXETITLE = WM_USER + 602;
// Project packing (TProjectSaver).
inline constexpr unsigned WM_PACK_PROGRESS = WM_USER + 2020;
inline constexpr unsigned WM_PACK_DONE = WM_USER + 2021;

} // namespace pw
