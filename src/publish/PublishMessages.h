#pragma once

#include "platform/WindowMessages.h"

namespace pw {

inline constexpr unsigned WM_PUBLISH_PROGRESS = WM_USER + 2000;
inline constexpr unsigned WM_PUBLISH_DONE = WM_USER + 2001;
// Data, when set, is the text of the error that ended the publish.
inline constexpr unsigned WM_PUBLISH_CANCELLED = WM_USER + 2002;
// Sent by the publish thread, which waits for the answer: Data is the
// question about a publish folder that is not empty; the handler shows it
// with Yes, No and Cancel and sets Result to one of the answers below.
inline constexpr unsigned WM_PUBLISH_ASK_CLEAR = WM_USER + 2003;

inline constexpr std::intptr_t IDCANCEL = 2;
inline constexpr std::intptr_t IDYES = 6;
inline constexpr std::intptr_t IDNO = 7;

} // namespace pw
