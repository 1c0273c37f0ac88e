#pragma once

namespace pw {

// The program's entry sequence; returns the process exit code.
int RunPagewrightStudio(int argc, char** argv);

// True when a window system is reachable (an X11 or Wayland display, or a
// platform chosen through QT_QPA_PLATFORM).
bool HasDisplay();

} // namespace pw
