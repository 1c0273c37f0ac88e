#pragma once

#include <QString>

#include <memory>

namespace pw {

// The program's text log: one line per call, opened, appended to and
// closed each time so that every line is on disk at once. Safe to call
// from any thread; it never throws.
class TMorLog {
public:
    // Remembers the path and creates the file empty when it is missing.
    explicit TMorLog(const QString& fileName);

    void Info(const QString& text);
    void Error(const QString& text);
    // Trace lines are discarded.
    void Debug(const QString& text);

    QString FileName;
    bool Enabled = true;

private:
    void WriteLine(const QString& separator, const QString& text);
};

// The process-wide log, or null when the log folder could not be made. A
// holder keeps the log alive past MorLogFinalization, so a thread that
// still writes never reaches a destroyed object; keep it only as long as
// the call that writes.
std::shared_ptr<TMorLog> MorLogInstance();

// Each writes through MorLogInstance and does nothing when there is none.
void LogInfo(const QString& text);
void LogError(const QString& text);
void LogDebug(const QString& text);

// Renumbers "log1.txt" .. "log9.txt" in logFolder one up and deletes
// "log10.txt", so that "log1.txt" is free for the new run.
void RotateLogFiles(const QString& logFolder);

// The log's start-up step: makes "Log" beside the program (one level),
// rotates the files and opens a fresh "Log/log1.txt". Without the folder
// there is no log for this run and nothing fails.
void MorLogInitialization();
void MorLogFinalization();

// The stamp that starts every line: local time as "YYYY-MM-DD HH:NN:SS".
QString LogTimeStamp();

} // namespace pw
