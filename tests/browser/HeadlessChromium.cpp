/*
 * Starts the browser at a fixed path as a child process on one address. It adds fixed headless
 * flags, the caller's options and a profile in a temporary folder, then returns the exit state and
 * both output streams. ElementText pulls one element's inner text out of a DOM the browser
 * printed, using a regular expression rather than a parser.
 */
#include "HeadlessChromium.h"

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace pw::test {

bool ChromiumInstalled()
{
    return QFileInfo(Chromium).isExecutable();
}

TBrowserRun RunChromium(const QStringList& options, const QString& address)
{
    TempFolder profile;
    QStringList arguments = {"--headless",
                             "--no-sandbox",
                             "--disable-gpu",
                             "--disable-quic",
                             "--no-first-run",
                             "--disable-background-networking",
                             "--disable-component-update",
                             "--disable-sync",
                             "--hide-scrollbars",
                             "--user-data-dir=" + profile.path()};
    arguments << options << address;
    QProcess browser;
    // Chromium looks for a session bus it does not need; none answering
    // only costs it time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    browser.setProcessEnvironment(environment);
    browser.start(Chromium, arguments);
    TBrowserRun run;
    // Waits up to three minutes. On timeout the process is killed and the run comes back with
    // Finished false, ExitCode -1 and only the error output.
    if (!browser.waitForFinished(180000)) {
        browser.kill();
        browser.waitForFinished();
        run.Err = browser.readAllStandardError();
        return run;
    }
    // Finished is true for any normal exit, even one with a nonzero code, which the caller reads
    // from ExitCode.
    run.Finished = browser.exitStatus() == QProcess::NormalExit;
    run.ExitCode = browser.exitCode();
    run.Out = browser.readAllStandardOutput();
    run.Err = browser.readAllStandardError();
    return run;
}

QString ElementText(const QByteArray& dom, const QString& id)
{
    // The \1 backreference makes the closing tag repeat the opening tag's name, and the lazy (.*?)
    // stops at the first such closing tag.
    const QRegularExpression element("<(\\w+)[^>]*\\bid=\"" + QRegularExpression::escape(id) + "\"[^>]*>(.*?)</\\1>",
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = element.match(QString::fromUtf8(dom));
    if (!found.hasMatch())
        return {};
    QString text = found.captured(2);
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&nbsp;", " ");
    // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" rather than "<".
    return text.replace("&amp;", "&");
}

} // namespace pw::test
