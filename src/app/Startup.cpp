#include "app/Startup.h"

#include "app/windows/StartWindow.h"
#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/SystemInfo.h"
#include "platform/Paths.h"
#include "platform/UnhandledError.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace pw {

namespace {

bool envSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

void LogSystemInfo()
{
    const QString rule(69, QLatin1Char('='));
    const QFileInfo browser(GetDefaultBrowserPath());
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
    LogInfo(QString());
}

bool HasDisplay()
{
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY") || envSet("QT_QPA_PLATFORM");
}

int RunPagewrightStudio(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr, "Pagewright Studio needs a graphical display, and none was found: neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set.\nStart it from a desktop session (or under Xvfb).\n");
        return 2;
    }

    MorLogInitialization();
    int exitCode = 0;
    try {
        QApplication app(argc, argv);
        SetUnhandledErrorHandler([](std::exception_ptr error) {
            std::string text;
            LogInfo(QStringLiteral("[Application]: Error:") + QString::fromUtf8(ExceptionMessage(error, text)));
        });
        LogSystemInfo();
        std::printf("Pagewright Studio started from %s; the authoring window is not built yet, a start window "
                    "stands in for it.\n",
                    ProgramFolder().toLocal8Bit().constData());
        std::fflush(stdout);
        InstallMessageBoxes();
        TStartWindow window;
        window.show();
        exitCode = app.exec();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("[Application]: Error:") + QString::fromUtf8(e.what()));
        exitCode = 1;
    }
    MorLogFinalization();
    return exitCode;
}

} // namespace pw
