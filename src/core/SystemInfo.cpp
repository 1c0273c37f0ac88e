/*
 * Short descriptive texts about the running Linux system and display: installed memory, the
 * distribution name with the kernel release, locale names and the primary screen size. Each
 * function answers on its own and returns an empty text when the source it reads is unavailable;
 * the distribution name comes from os-release files through a small key lookup.
 */
#include "core/SystemInfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <sys/utsname.h>
#include <unistd.h>

namespace pw {

namespace {

QString OsReleaseValue(const QByteArray& key)
{
    // The files are tried in this order and the first line with the key wins; lines are read up to
    // 4096 bytes.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(4096).trimmed();
            if (!line.startsWith(key + '='))
                continue;
            QByteArray value = line.mid(key.size() + 1);
            // One pair of matching quotes, double or single, is removed from around the value.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
    }
    return {};
}

} // namespace

QString GetMemorySizeText()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return {};
    // The product is taken in unsigned 64 bits and shifted down by 20 to get MiB: 4194304 pages of
    // 4096 bytes give 16384 MB.
    const unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return QString::number(bytes >> 20) + QStringLiteral(" MB");
}

QString GetWindowsVersionText()
{
    // Falls back to "Linux" when neither os-release file has PRETTY_NAME, and then appends the
    // kernel release when uname succeeds.
    QString text = OsReleaseValue("PRETTY_NAME");
    if (text.isEmpty())
        text = QStringLiteral("Linux");
    struct utsname names {};
    if (uname(&names) == 0)
        text += QStringLiteral(" (Kernel ") + QString::fromUtf8(names.release) + QLatin1Char(')');
    return text;
}

QString GetLocaleInfoText(int item)
{
    const QLocale locale = QLocale::system();
    QString text;
    switch (item) {
    case LOCALE_SLANGUAGE:
        text = locale.nativeLanguageName();
        break;
    case LOCALE_SCOUNTRY:
        text = locale.nativeTerritoryName();
        break;
    case LOCALE_SENGLANGUAGE:
        text = QLocale::languageToString(locale.language());
        break;
    case LOCALE_SENGCOUNTRY:
        text = QLocale::territoryToString(locale.territory());
        break;
    default:
        return {};
    }
    // Every answer is cut to at most 18 characters; an unknown item gives an empty text.
    return text.left(18);
}

QString GetScreenMetricsText()
{
    // QGuiApplication::primaryScreen needs a GUI application, so a console application gets an
    // empty text instead.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize size = screen->size();
    return QString::number(size.width()) + QStringLiteral(" X ") + QString::number(size.height());
}

QString GetFlashPlayerVersion()
{
    return {};
}

} // namespace pw
