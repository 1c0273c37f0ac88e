#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pw {

struct TProcessResult {
    bool Started = false;  // false: the program could not be started
    bool TimedOut = false; // killed after the time limit
    int ExitCode = -1;     // valid when started, not timed out and not crashed
    bool Crashed = false;
    QByteArray StdOut;
    QByteArray StdErr;
    QString ErrorText; // why it did not start or finish, for the log
};

// Runs a program with an argument list, never through a shell, and waits
// for it. An empty workingFolder keeps the current one; a negative
// timeoutMs waits for ever. The program reads input on its standard input,
// which is closed after it (at once when input is empty); the bytes are
// written while waiting, so a program that does not read them cannot hold
// the caller up beyond the time limit.
TProcessResult RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                          int timeoutMs = -1, const QByteArray& input = {});

// Starts a program without waiting; returns whether it started.
bool StartProgramDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// The processors this process may run on (fewer than the machine's when its
// affinity is narrowed, as taskset does); at least 1.
int UsableProcessorCount();

} // namespace pw
