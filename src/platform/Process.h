#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace pw {

struct TProcessResult {
    bool Started = false;  // false: the program could not be started
    bool TimedOut = false; // killed after the time limit
    int ExitCode = -1;     // valid when started, not timed out and not crashed
    bool Crashed = false;
    QByteArray StdOut;
    QByteArray StdErr;
    QString ErrorText;     // why it did not start or finish, for the log
    bool NotFound = false; // StartProgramWatched: there is no such program
    int Signal = 0;        // StartProgramWatched: the signal that ended a crashed program
};

// Runs a program with an argument list, never through a shell, and waits
// for it. An empty workingFolder keeps the current one; a negative
// timeoutMs waits for ever. The program reads input on its standard input,
// which is closed after it (at once when input is empty); the bytes are
// written while waiting, so a program that does not read them cannot hold
// the caller up beyond the time limit.
TProcessResult RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                          int timeoutMs = -1, const QByteArray& input = {});

// Starts a program without waiting, in a session of its own that this
// process never ends: it may outlive the program. ended is called once,
// later, from the event loop: Started false when the program did not start
// (NotFound when there is no such program); ExitCode or Crashed when it
// ended within watchMs; TimedOut when it still ran then, and it is left
// alone. Gives whether it started. Main thread, with the application object.
bool StartProgramWatched(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         int watchMs, std::function<void(const TProcessResult&)> ended);

// What went wrong, as the end of a sentence about the program ("ended with
// error status 4", "did not start (Permission denied)"); empty when it
// ended with status 0 or was left running.
QString ProgramFailureText(const TProcessResult& result);

// The processors this process may run on (fewer than the machine's when its
// affinity is narrowed, as taskset does); at least 1.
int UsableProcessorCount();

} // namespace pw
