#pragma once

#include "platform/WindowMessages.h"

namespace pw {

inline constexpr unsigned WM_PUBLISH_PROGRESS = WM_USER + 2000;
inline constexpr unsigned WM_PUBLISH_DONE = WM_USER + 2001;
inline constexpr unsigned WM_PUBLISH_CANCELLED = WM_USER + 2002;

} // namespace pw
