#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace pw::test {

// Points HOME and XDG_CONFIG_HOME into a temporary folder for one test, so
// that user folders, the trust file and the like never touch the real home.
class UserEnvironment {
public:
    UserEnvironment() : FSavedHome(qgetenv("HOME")), FSavedConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(Home());
        QDir().mkpath(FFolder.file(QStringLiteral("config")));
        qputenv("HOME", Home().toUtf8());
        qputenv("XDG_CONFIG_HOME", FFolder.file(QStringLiteral("config")).toUtf8());
    }
    ~UserEnvironment()
    {
        qputenv("HOME", FSavedHome);
        if (FSavedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSavedConfig);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    // The home folder, without a trailing '/'.
    QString Home() const { return FFolder.file(QStringLiteral("home")); }

    // Names the user's pictures, music and documents folders below home.
    void WriteUserDirs() const
    {
        WriteFileBytes(FFolder.file(QStringLiteral("config/user-dirs.dirs")),
                       "XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    }

private:
    TempFolder FFolder;
    QByteArray FSavedHome;
    QByteArray FSavedConfig;
};

} // namespace pw::test
