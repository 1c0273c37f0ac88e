/*
 * Reads and writes small settings kept in INI files beside the program, sizes the main window for
 * small screens, and checks update addresses. Every address getter reads the URL section of
 * URL.cfg through UrlSetting, which falls back to a default the caller gives when the value is
 * empty or missing.
 */
#include "app/AppSettings.h"

#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

namespace pw {

namespace {

const QString configSection = QStringLiteral("config");
const QString changeHintKey = QStringLiteral("ShowChangeHint");

QString UrlSetting(const QString& key, const QString& fallback)
{
    const QString value =
        IniReadString(ProgramFolder() + QStringLiteral("URL.cfg"), QStringLiteral("URL"), key, QString());
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString ChangeHintFileName()
{
    return ProgramFolder() + QStringLiteral("config.cfg");
}

bool LoadChangeHintSetting()
{
    const QString file = ChangeHintFileName();
    // A missing file is created with the key set, so later reads find it.
    if (!QFileInfo::exists(file)) {
        IniWriteValue(file, configSection, changeHintKey, true);
        return true;
    }
    return IniReadBool(file, configSection, changeHintKey, true);
}

void SaveChangeHintSetting(bool show)
{
    IniWriteValue(ChangeHintFileName(), configSection, changeHintKey, show);
}

QSize MainWindowSize(const QSize& designed, const QSize& screen)
{
    // Both thresholds are inclusive, so a 1028 x 719 screen keeps the designed size, while 1024 x
    // 768 gives 922 x 691 (921.6 and 691.2 rounded).
    if (screen.width() >= 1028 && screen.height() >= 719)
        return designed;
    return QSize(RoundHalfEven(0.9 * screen.width()), RoundHalfEven(0.9 * screen.height()));
}

QString DefaultProductPage()
{
    return QStringLiteral("https://www.example.com/pagewright/");
}

QString ReadURLSetting(const QString& key)
{
    return UrlSetting(key, DefaultProductPage());
}

QString UpdateInfoAddress()
{
    return UrlSetting(QStringLiteral("UpdateInfo"), QString());
}

QString UpdateNotesAddress()
{
    return UrlSetting(QStringLiteral("UpdateNotes"), QString());
}

QString UpdateDownloadPage()
{
    return UrlSetting(QStringLiteral("DownloadPage"), DefaultProductPage() + QStringLiteral("download"));
}

bool IsAllowedUpdateAddress(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    // StrictMode rejects malformed text, and an address without a host, such as a file path, is
    // refused.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = address.host().toLower();
    // For a name that is not an IP address, QHostAddress is null and not loopback, so only
    // loopback addresses and the literal local host name pass over plain HTTP.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace pw
