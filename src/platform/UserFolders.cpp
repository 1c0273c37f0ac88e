/*
 * Finds the user's well-known folders as xdg-user-dirs configures them. UserFolder reads
 * user-dirs.dirs in the configuration folder line by line and returns the first line with its
 * variable whose value ParseValue turns into an absolute path. Values must be quoted, may escape a
 * character with a backslash, and are either absolute or start with $HOME. When the file is
 * missing or unreadable, or gives no usable value, a fixed folder name below home is used.
 */
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace pw {

namespace {

struct TFolderName {
    const char* key;      // the user-dirs.dirs variable
    const char* fallback; // the folder below home when it is not configured
};

TFolderName FolderName(TUserFolder which)
{
    switch (which) {
    case TUserFolder::Desktop:
        return {"XDG_DESKTOP_DIR", "Desktop"};
    case TUserFolder::Documents:
        return {"XDG_DOCUMENTS_DIR", "Documents"};
    case TUserFolder::Download:
        return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case TUserFolder::Music:
        return {"XDG_MUSIC_DIR", "Music"};
    case TUserFolder::Pictures:
        return {"XDG_PICTURES_DIR", "Pictures"};
    case TUserFolder::Videos:
        return {"XDG_VIDEOS_DIR", "Videos"};
    }
    return {"", ""};
}

QString ConfigFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and
    // ~/.config is used instead.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

QString WithoutTrailingSlash(QString path)
{
    // A lone '/' is kept so the root stays '/'; for example '/home/a//' becomes '/home/a'.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The value of one line such as XDG_MUSIC_DIR="$HOME/Music"; only an
// absolute path or one relative to $HOME counts, as xdg-user-dirs writes.
QString ParseValue(const QString& raw, const QString& home)
{
    QString value = raw.trimmed();
    // An unquoted value such as XDG_MUSIC_DIR=$HOME/Music gives an empty result, and the line is
    // skipped.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return QString();
    value = value.mid(1, value.size() - 2);
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash takes the next character literally; a backslash as the last character is
        // kept as it is.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    if (unescaped.startsWith(QLatin1String("$HOME"))) {
        const QString rest = unescaped.mid(5);
        // '$HOMEfoo' is refused; only '$HOME' alone or followed by '/' counts. Example:
        // '$HOME/Music' with home '/home/a' gives '/home/a/Music'.
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            return QString();
        if (home.isEmpty())
            return QString();
        return WithoutTrailingSlash(home + rest);
    }
    if (unescaped.startsWith(QLatin1Char('/')))
        return WithoutTrailingSlash(unescaped);
    return QString();
}

} // namespace

QString HomeFolder()
{
    return WithoutTrailingSlash(qEnvironmentVariable("HOME"));
}

QString UserFolder(TUserFolder which)
{
    const TFolderName name = FolderName(which);
    const QString home = HomeFolder();
    const QString config = ConfigFolder();
    if (!config.isEmpty()) {
        QFile file(config + QStringLiteral("/user-dirs.dirs"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            const QString key = QString::fromLatin1(name.key);
            QString line;
            while (in.readLineInto(&line)) {
                const QString trimmed = line.trimmed();
                if (trimmed.startsWith(QLatin1Char('#')))
                    continue;
                const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
                // Skips lines without '=', lines starting with '=', and lines for other variables.
                if (equals <= 0 || trimmed.left(equals).trimmed() != key)
                    continue;
                const QString value = ParseValue(trimmed.mid(equals + 1), home);
                // A value that does not parse is passed over, so a later line with the same key
                // can still supply the folder.
                if (!value.isEmpty())
                    return value;
            }
        }
    }
    return home.isEmpty() ? QString() : home + QLatin1Char('/') + QString::fromLatin1(name.fallback);
}

} // namespace pw
