#include "platform/Process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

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

namespace {

// How often a watched program is looked at while its end is awaited, and
// afterwards, when it only has to be reaped.
constexpr int WatchPollMs = 20;
constexpr int ReapPollMs = 1000;

// Hands the result to ended from the event loop, never from inside the
// watch, so that ended may open a modal box.
void Deliver(std::function<void(const TProcessResult&)>& ended, const TProcessResult& result)
{
    if (!ended)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [ended = std::move(ended), result] { ended(result); });
    ended = nullptr;
}

// Starts the program with stdin on /dev/null, in a session of its own and
// with SIGPIPE at its default, as a program started from a desktop would
// be. Gives the process id, or -1 with the errno in error.
pid_t Spawn(const QString& program, const QStringList& arguments, const QString& workingFolder, int& error)
{
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    error = posix_spawnp(&pid, texts.front().constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

bool StartProgramWatched(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         int watchMs, std::function<void(const TProcessResult&)> ended)
{
    int error = 0;
    const pid_t pid = program.isEmpty() ? -1 : Spawn(program, arguments, workingFolder, error);
    if (pid < 0) {
        TProcessResult result;
        result.ErrorText = QString::fromLocal8Bit(std::strerror(program.isEmpty() ? ENOENT : error));
        // ENOENT also comes from a working folder that is not there.
        result.NotFound =
            program.isEmpty() || (error == ENOENT && (workingFolder.isEmpty() || QFileInfo(workingFolder).isDir()));
        Deliver(ended, result);
        return false;
    }
    QElapsedTimer since;
    since.start();
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, since, watchMs, ended = std::move(ended)]() mutable {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        const int waitError = errno;
        if (got == 0 || (got < 0 && waitError == EINTR)) {
            if (ended && since.hasExpired(watchMs)) {
                TProcessResult result;
                result.Started = true;
                result.TimedOut = true;
                Deliver(ended, result);
                timer->setInterval(ReapPollMs);
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (!ended)
            return;
        TProcessResult result;
        result.Started = true;
        if (got < 0) {
            // Reaped by someone else: how it ended is not known.
            result.TimedOut = true;
            result.ErrorText = QString::fromLocal8Bit(std::strerror(waitError));
        } else if (WIFEXITED(status)) {
            result.ExitCode = WEXITSTATUS(status);
        } else {
            result.Crashed = true;
            result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        Deliver(ended, result);
    });
    timer->start(WatchPollMs);
    return true;
}

QString ProgramFailureText(const TProcessResult& result)
{
    if (!result.Started)
        return QStringLiteral("did not start (%1)").arg(result.ErrorText);
    if (result.TimedOut)
        return QString();
    if (result.Crashed)
        return QStringLiteral("was stopped by signal %1").arg(result.Signal);
    if (result.ExitCode != 0)
        return QStringLiteral("ended with error status %1").arg(result.ExitCode);
    return QString();
}

int UsableProcessorCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace pw
