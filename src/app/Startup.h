#pragma once

#include <QString>
#include <QStringList>

namespace pw {

class TSingleInstance;

// The data code that marks a hand-over from a second start.
inline constexpr unsigned COPYDATA_COMMAND_LINE = 1688;

// The program's entry sequence; returns the process exit code.
int RunPagewrightStudio(int argc, char** argv);

// The part of the entry sequence that runs once the application object
// exists: the log block, the splash for splashMs, the main window and the
// message loop until the main window closes. instance, when given, starts
// taking hand-overs once the main window exists.
int RunAuthoringWindow(TSingleInstance* instance, int splashMs);

// Writes the block of facts about the machine that opens every log.
void LogSystemInfo();

// The parameters joined by blanks, trimmed.
QString HandOverText(const QStringList& parameters);

// Hands the parameters to the running instance listening on serverName;
// nothing is sent without parameters. True when it took them.
bool HandOverToRunningInstance(const QStringList& parameters, const QString& serverName);

// True when a window system is reachable (an X11 or Wayland display, or a
// platform chosen through QT_QPA_PLATFORM).
bool HasDisplay();

} // namespace pw
