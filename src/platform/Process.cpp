#include "platform/Process.h"

#include <QProcess>

#include <sched.h>

#include <algorithm>
#include <thread>

namespace pw {

TProcessResult RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          int timeoutMs, const QByteArray& input)
{
    TProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs < 0 ? -1 : qMax(timeoutMs, 1))) {
        result.ErrorText = process.errorString();
        return result;
    }
    result.Started = true;
    if (!input.isEmpty()) {
        // Buffered here and written by the waiting below as the pipe takes
        // it; the channel closes once the last byte is out. A program that
        // ends without reading it only breaks the pipe.
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeoutMs < 0 ? -1 : qMax(timeoutMs, 1))) {
        result.TimedOut = process.state() != QProcess::NotRunning;
        result.ErrorText = result.TimedOut ? QStringLiteral("time limit reached") : process.errorString();
        process.kill();
        process.waitForFinished(5000);
    } else {
        result.Crashed = process.exitStatus() == QProcess::CrashExit;
        if (result.Crashed)
            result.ErrorText = process.errorString();
        else
            result.ExitCode = process.exitCode();
    }
    result.StdOut = process.readAllStandardOutput();
    result.StdErr = process.readAllStandardError();
    return result;
}

bool StartProgramDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

int UsableProcessorCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace pw
