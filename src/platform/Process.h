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
// timeoutMs waits for ever. Standard input is closed.
TProcessResult RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                          int timeoutMs = -1);

// Starts a program without waiting; returns whether it started.
bool StartProgramDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// The processors this process may run on (fewer than the machine's when its
// affinity is narrowed, as taskset does); at least 1.
int UsableProcessorCount();

} // namespace pw
