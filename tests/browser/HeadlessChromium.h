#pragma once

// Runs Debian's Chromium headless on one address with a fresh profile and
// hands back what it printed.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pw::test {

struct TBrowserRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

inline const QString Chromium = QStringLiteral("/usr/bin/chromium");

bool ChromiumInstalled();

// options are added to the fixed headless flags (for example --dump-dom).
TBrowserRun RunChromium(const QStringList& options, const QString& address);

// The text of the element with this id in a --dump-dom output, entities
// decoded; empty when there is none.
QString ElementText(const QByteArray& dom, const QString& id);

} // namespace pw::test
