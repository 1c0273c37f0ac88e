/*
 * Runs the program's start. It stops without a display, sets up logging and path lookup, and then
 * either hands the command line to an already running instance or becomes the running instance
 * itself. As the running instance it builds the application object, installs the error handler and
 * message boxes, shows the splash and then the main window, and runs the event loop. Path lookup
 * and logging are finalized on every return after setup, including one after a std::exception.
 */
#include "app/Startup.h"

#include "app/dialogs/frmAbout.h"
#include "app/windows/Main.h"
#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/SystemInfo.h"
#include "core/uPathGetter.h"
#include "platform/SingleInstance.h"
#include "platform/UnhandledError.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace pw {

namespace {

bool EnvSet(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one both count as not set.
    return value && *value;
}

// An error that escapes an event handler is shown, and the program goes on.
class TPagewrightApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Catches anything an event handler throws, reports it, and returns false as if the event went
    // unhandled, so the event loop keeps running.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ReportUnhandledException(std::current_exception());
            return false;
        }
    }
};

void ShowUnhandledError(std::exception_ptr error)
{
    std::string text;
    const QString message = QString::fromUtf8(ExceptionMessage(error, text));
    LogInfo(QStringLiteral("[Application]: Error:") + message);
    // The box is parented to the active window, which is null when no window is active.
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), message);
}

} // namespace

void LogSystemInfo()
{
    // Sixty-nine equals signs frame the block above and below.
    const QString rule(69, QLatin1Char('='));
    const QFileInfo browser(GetDefaultBrowserPath());
    // The browser's name is always logged; its version is added only when the path is an existing
    // file.
    QString browserText = browser.completeBaseName() + QStringLiteral("  ");
    if (browser.isFile())
        browserText += GetFileVersionText(browser.absoluteFilePath(), false);
    LogInfo(rule);
    LogInfo(QStringLiteral("System Version:  ") + GetWindowsVersionText());
    LogInfo(QStringLiteral("Memory:          ") + GetMemorySizeText());
    LogInfo(QStringLiteral("Language:        ") + GetLocaleInfoText(LOCALE_SENGLANGUAGE));
    LogInfo(QStringLiteral("Country:         ") + GetLocaleInfoText(LOCALE_SCOUNTRY));
    LogInfo(QStringLiteral("Metrics:         ") + GetScreenMetricsText());
    LogInfo(QStringLiteral("Browser:         ") + browserText);
    LogInfo(QStringLiteral("Flash Player:    ") + GetFlashPlayerVersion());
    LogInfo(QStringLiteral("Program Version: ") + GetFileVersionText(QCoreApplication::applicationFilePath(), false));
    LogInfo(rule);
    // An empty line separates the block from the entries that follow.
    LogInfo(QString());
}

bool HasDisplay()
{
    // QT_QPA_PLATFORM also counts, so a platform such as offscreen runs with no X11 or Wayland
    // display.
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM");
}

QString HandOverText(const QStringList& parameters)
{
    QString text;
    for (const QString& parameter : parameters)
        text += parameter + QLatin1Char(' ');
    // Trimming removes the blank added after the last parameter; for example, {"a.pwb", "-x"}
    // becomes "a.pwb -x".
    return text.trimmed();
}

bool HandOverToRunningInstance(const QStringList& parameters, const QString& serverName)
{
    // An empty command line sends nothing and returns false; the second start exits either way.
    if (parameters.isEmpty())
        return false;
    return SendToRunningInstance(serverName, COPYDATA_COMMAND_LINE, HandOverText(parameters));
}

int RunAuthoringWindow(TSingleInstance* instance, int splashMs)
{
    LogSystemInfo();
    // The about form serves as the splash.
    auto splash = std::make_unique<TAboutForm>();
    // Takes no input; disabling the widgets instead would grey the picture.
    splash->setWindowFlags(splash->windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus);
    splash->setAttribute(Qt::WA_TransparentForMouseEvents);
    splash->show();
    // repaint and processEvents draw the splash now, because the sleep below blocks the event
    // loop.
    splash->repaint();
    QCoreApplication::processEvents();
    // Blocks the GUI thread for splashMs milliseconds; RunPagewrightStudio passes 1000.
    QThread::msleep(static_cast<unsigned long>(splashMs));
    QApplication::setApplicationName(TAboutForm::ProductName());
    QApplication::setApplicationDisplayName(TAboutForm::ProductName());
    // The main window is built while the splash still shows, and the splash is destroyed after it.
    auto mainForm = std::make_unique<TMainForm>();
    splash.reset();
    // Listening starts only once the main window exists, so every hand-over has a form to reach.
    // Data codes other than COPYDATA_COMMAND_LINE are ignored.
    if (instance)
        instance->Listen([form = mainForm.get()](unsigned dataCode, const QString& text) {
            if (dataCode == COPYDATA_COMMAND_LINE)
                form->HandOver(text);
        });
    mainForm->show();
    const int exitCode = QApplication::exec();
    // The main window is destroyed before returning, while the application object still exists.
    mainForm.reset();
    return exitCode;
}

int RunPagewrightStudio(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr, "Pagewright Studio needs a graphical display, and none was found: neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set.\nStart it from a desktop session (or under Xvfb).\n");
        // Exit code 2, before any logging is set up.
        return 2;
    }

    MorLogInitialization();
    uPathGetterInitialization();
    TSingleInstance instance(SingleInstanceBaseName());
    // Another instance holds the name. A bare QCoreApplication is enough to read the arguments,
    // minus the program path, and this start exits with 0 after handing them over.
    if (!instance.TryAcquire()) {
        QCoreApplication core(argc, argv);
        HandOverToRunningInstance(QCoreApplication::arguments().mid(1), instance.ServerName());
        uPathGetterFinalization();
        MorLogFinalization();
        return 0;
    }

    int exitCode = 0;
    try {
        TPagewrightApplication app(argc, argv);
        // The handler is set once the application object exists and is cleared before that object
        // is destroyed at the end of the try block.
        SetUnhandledErrorHandler(&ShowUnhandledError);
        InstallMessageBoxes();
        exitCode = RunAuthoringWindow(&instance, 1000);
        SetUnhandledErrorHandler({});
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("[Application]: Error:") + QString::fromUtf8(e.what()));
        std::fprintf(stderr, "Pagewright Studio stopped: %s\n", e.what());
        // Exit code 1 when a std::exception escapes startup or the event loop.
        exitCode = 1;
    }
    uPathGetterFinalization();
    MorLogFinalization();
    return exitCode;
}

} // namespace pw
