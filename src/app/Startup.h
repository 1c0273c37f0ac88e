#pragma once

namespace pw {

// The program's entry sequence; returns the process exit code.
int RunPagewrightStudio(int argc, char** argv);

// Writes the block of facts about the machine that opens every log.
void LogSystemInfo();

// True when a window system is reachable (an X11 or Wayland display, or a
// platform chosen through QT_QPA_PLATFORM).
bool HasDisplay();

} // namespace pw
