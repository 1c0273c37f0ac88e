#pragma once

// Stand-ins for the desktop helpers: shell scripts that record their
// arguments, one a line, and end with a chosen exit code.

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace pw::test {

// Writes an executable script that records its arguments in recordFile
// (which appears complete in one step), prints output and exits.
inline void WriteArgumentRecorder(const QString& script, const QString& recordFile, int exitCode = 0,
                                  const QString& output = {})
{
    WriteFileBytes(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n"
                                          "printf '%2'\nexit %3\n")
                               .arg(recordFile, output)
                               .arg(exitCode)
                               .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recorded arguments, waiting up to five seconds for a program that
// was started without waiting; the record is removed. Empty when none came.
inline QStringList TakeRecordedArguments(const QString& recordFile)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(recordFile) && timer.elapsed() < 5000)
        QThread::msleep(10);
    QString text = QString::fromUtf8(ReadFileBytes(recordFile));
    QFile::remove(recordFile);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Runs the event loop, where programs started without waiting report,
// until done() holds or ms have passed; gives done().
inline bool ProcessEventsUntil(const std::function<bool()>& done, int ms = 10000)
{
    const QDeadlineTimer bound(ms);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for ms: long enough for a program that ended well to
// be reaped, so that a report it would have caused has come by then.
inline void ProcessEventsFor(int ms = 300)
{
    ProcessEventsUntil([] { return false; }, ms);
}

} // namespace pw::test
