/*
 * Finds and runs the desktop helpers: an opener, a mail composer and a settings tool, each
 * replaceable through a setter and falling back to its xdg- name while unset. OpenWithDesktop
 * starts the opener without waiting and turns a failure seen within the watch time into a sentence
 * for the caller's callback; ComposeMail and DefaultBrowserDesktopId run their programs and wait.
 * DesktopEntryProgram locates a desktop file by id and takes the first word of its Exec line as
 * the program. One mutex guards the chosen programs and the watch time.
 */
#include "platform/Shell.h"

#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>

namespace pw {

namespace {

QMutex programsLock;
QString openProgram;
QString mailProgram;
QString settingsProgram;
int openWatchMs = 0; // 0: UsualOpenWatchMs
constexpr int UsualOpenWatchMs = 10000;

QString ProgramOr(const QString& chosen, const char* standard)
{
    QMutexLocker lock(&programsLock);
    // chosen is one of the guarded strings, so it is read under the same lock the setters take.
    return chosen.isEmpty() ? QString::fromLatin1(standard) : chosen;
}

void SetProgram(QString& slot, const QString& program)
{
    QMutexLocker lock(&programsLock);
    slot = program;
}

// The first word of a desktop file's Exec value, unquoted.
QString FirstExecWord(const QString& exec)
{
    const QString text = exec.trimmed();
    // A quoted word ends at the next unescaped quote, and a backslash takes the following
    // character as it is: "/opt/My App/run" %u gives /opt/My App/run. An unclosed quote gives an
    // empty result.
    if (text.startsWith(QLatin1Char('"'))) {
        QString word;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
                word += text[++i];
                continue;
            }
            if (text[i] == QLatin1Char('"'))
                return word;
            word += text[i];
        }
        return QString();
    }
    // Unquoted, the word runs to the first space.
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

QString ExecOfDesktopFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inEntry = false;
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Only keys in the [Desktop Entry] group count; an Exec line in any other group is
            // skipped.
            inEntry = trimmed == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && trimmed.startsWith(QLatin1String("Exec=")))
            return FirstExecWord(trimmed.mid(5));
    }
    return QString();
}

// The opener's failure in words; xdg-open's documented exit statuses say
// what went wrong.
QString OpenerFailureText(const QString& program, const TProcessResult& result)
{
    // Checked first: a program that never started has no exit code to read.
    if (result.NotFound)
        return QStringLiteral("no program to open it was found (\"%1\" is not installed)").arg(program);
    // Exit codes are read only for an opener that ended on its own within the watch time.
    if (result.Started && !result.TimedOut && !result.Crashed) {
        switch (result.ExitCode) {
        case 2:
            return QStringLiteral("it does not exist");
        case 3:
            return QStringLiteral("no program to open it was found");
        case 4:
            return QStringLiteral("the program that opens it failed");
        default:
            break;
        }
    }
    const QString failure = ProgramFailureText(result);
    // Empty when the opener ended with status 0 or still ran at the watch time, and then the
    // callback is not called.
    return failure.isEmpty() ? QString() : QStringLiteral("the opener \"%1\" %2").arg(program, failure);
}

} // namespace

QString DesktopOpenProgram()
{
    return ProgramOr(openProgram, "xdg-open");
}

QString DesktopMailProgram()
{
    return ProgramOr(mailProgram, "xdg-email");
}

QString DesktopSettingsProgram()
{
    return ProgramOr(settingsProgram, "xdg-settings");
}

void SetDesktopOpenProgram(const QString& program)
{
    SetProgram(openProgram, program);
}

void SetDesktopMailProgram(const QString& program)
{
    SetProgram(mailProgram, program);
}

void SetDesktopSettingsProgram(const QString& program)
{
    SetProgram(settingsProgram, program);
}

void ResetDesktopPrograms()
{
    QMutexLocker lock(&programsLock);
    openProgram.clear();
    mailProgram.clear();
    settingsProgram.clear();
    openWatchMs = 0;
}

int DesktopOpenWatchMs()
{
    QMutexLocker lock(&programsLock);
    // Zero or a negative setting gives the usual 10000 ms.
    return openWatchMs > 0 ? openWatchMs : UsualOpenWatchMs;
}

void SetDesktopOpenWatchMs(int ms)
{
    QMutexLocker lock(&programsLock);
    openWatchMs = ms;
}

bool OpenWithDesktop(const QUrl& url, TOpenFailed failed)
{
    // An invalid or relative URL is refused before any program starts, and failed is never called.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString program = DesktopOpenProgram();
    // The URL is passed fully encoded as a single argument.
    return StartProgramWatched(program, {url.toString(QUrl::FullyEncoded)}, {}, DesktopOpenWatchMs(),
                               [program, failed = std::move(failed)](const TProcessResult& result) {
                                   if (!failed)
                                       return;
                                   const QString why = OpenerFailureText(program, result);
                                   if (!why.isEmpty())
                                       failed(why);
                               });
}

TMailComposeResult ComposeMail(const QString& subject, const QString& body, const QStringList& attachments)
{
    QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"),
                             body};
    for (const QString& attachment : attachments)
        arguments << QStringLiteral("--attach") << QFileInfo(attachment).absoluteFilePath();
    // The compose window is modal to the author, as the mail dialog was.
    const TProcessResult run = RunProgram(DesktopMailProgram(), arguments);
    TMailComposeResult result;
    // A crash counts as not started; ExitCode is then -1, as RunProgram leaves it.
    result.Started = run.Started && !run.Crashed;
    result.ExitCode = run.ExitCode;
    return result;
}

QString DefaultBrowserDesktopId()
{
    // The settings tool gets at most 5000 ms.
    const TProcessResult run =
        RunProgram(DesktopSettingsProgram(), {QStringLiteral("get"), QStringLiteral("default-web-browser")}, {}, 5000);
    if (!run.Started || run.TimedOut || run.ExitCode != 0)
        return QString();
    const QString id = QString::fromUtf8(run.StdOut).trimmed();
    // A desktop id is a plain file name; anything else is not trusted.
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\n')))
        return QString();
    return id;
}

QString DesktopEntryProgram(const QString& desktopId)
{
    // Only a plain file name is looked up in the applications folders.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return QString();
    const QString file =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId, QStandardPaths::LocateFile);
    if (file.isEmpty())
        return QString();
    const QString program = ExecOfDesktopFile(file);
    if (program.isEmpty())
        return QString();
    // An absolute Exec word is used only when it is executable; a bare name is searched for on
    // PATH, empty when not found.
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

} // namespace pw
