#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace pw {

// The desktop's helper programs. Each is started with an argument list,
// never through a shell; tests point them at scripts of their own.
QString DesktopOpenProgram();     // "xdg-open"
QString DesktopMailProgram();     // "xdg-email"
QString DesktopSettingsProgram(); // "xdg-settings"
void SetDesktopOpenProgram(const QString& program);
void SetDesktopMailProgram(const QString& program);
void SetDesktopSettingsProgram(const QString& program);
// Back to the real programs and the usual watch time.
void ResetDesktopPrograms();

// Why the desktop could not open what it was handed, as the end of a
// sentence for the author ("no program to open it was found").
using TOpenFailed = std::function<void(const QString& why)>;

// How long the opener is followed for an error status. xdg-open hands a
// file over within a second; without a desktop it runs the viewer itself,
// whose later exit says nothing about the opening.
int DesktopOpenWatchMs();
void SetDesktopOpenWatchMs(int ms); // 0: back to the usual time

// Hands an absolute URL (http, https, mailto, file ...) to the desktop's
// default application without waiting; true when the helper started. The
// URL goes as one fully encoded argument, so it can never read as an option.
// failed is called later from the event loop when the helper did not start
// or ended with an error status within DesktopOpenWatchMs; a helper still
// running then is left alone. Nothing waits for the helper, as it may run
// the viewer itself for as long as the author reads. Not called for a
// refused URL.
bool OpenWithDesktop(const QUrl& url, TOpenFailed failed = {});

struct TMailComposeResult {
    bool Started = false; // the mail helper could be run at all
    int ExitCode = -1;    // xdg-email's exit code when it ran
};

// Opens the default mail program's compose window with a subject, a body
// and attachments (absolute paths) and waits for the helper to return.
TMailComposeResult ComposeMail(const QString& subject, const QString& body, const QStringList& attachments);

// The desktop file id of the default web browser ("firefox-esr.desktop"),
// empty when the desktop does not say.
QString DefaultBrowserDesktopId();

// The absolute program that a desktop file's Exec line starts, looked up in
// the XDG application folders and then in PATH; empty when not found.
QString DesktopEntryProgram(const QString& desktopId);

} // namespace pw
