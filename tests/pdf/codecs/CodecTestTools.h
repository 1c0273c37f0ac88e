#pragma once

// Running the command-line tools that make fixtures or serve as oracles.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

namespace pw::test {

inline QString FindTool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs program with args; false (and the tool's complaint in error) when it fails.
inline bool RunTool(const QString& program, const QStringList& args, std::string* error = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool finished = process.waitForFinished(60000);
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && error)
        *error = process.readAllStandardError().toStdString() + process.readAllStandardOutput().toStdString();
    return ok;
}

} // namespace pw::test
