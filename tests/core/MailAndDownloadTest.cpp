/*
 * Tests SendMail with a recording shell script set as the desktop mail program, and tests
 * DownloadURLToFile against a local HTTP server. The fixture installs a result handler that
 * captures the code and text SendMail reports. TearDown clears that handler and the desktop
 * program overrides, so later tests see the defaults. With no handler set, the outcome goes to the
 * MorLog file instead. That path needs SetProgramFolder and MorLogInitialization first, and
 * MorLogFinalization before the log file is read.
 */
#include "core/MediaUtils.h"
#include "core/MorLog.h"

#include "platform/Paths.h"
#include "platform/Shell.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pw {
namespace {

class SendMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captures the reported code and text for the checks. FShownCode starts at -1, so a
        // missing report cannot pass for result 0.
        SetMailResultHandler([this](QObject*, int code, const QString& text) {
            FShownCode = code;
            FShownText = text;
        });
    }
    void TearDown() override
    {
        SetMailResultHandler({});
        ResetDesktopPrograms();
    }

    // A stand-in for xdg-email that records its arguments.
    void useMailProgram(int exitCode)
    {
        // The checks below read mail.args as one argument per line, which is why they look for
        // newline-separated pairs such as --subject and its value.
        const QString script = FFolder.file(QStringLiteral("mail.sh"));
        test::WriteArgumentRecorder(script, FFolder.file(QStringLiteral("mail.args")), exitCode);
        SetDesktopMailProgram(script);
    }

    test::TempFolder FFolder;
    int FShownCode = -1;
    QString FShownText;
};

TEST_F(SendMailTest, HandsTheAttachmentsToTheMailProgram)
{
    useMailProgram(0);
    const QString archive = FFolder.file(QStringLiteral("book.zip"));
    test::WriteFileBytes(archive, "PK");
    // An exit code of 0 gives result 0, both as the return value and through the handler.
    EXPECT_EQ(SendMail(nullptr, {archive}), 0);
    EXPECT_EQ(FShownCode, 0);
    EXPECT_EQ(FShownText, QStringLiteral("Send mail successfully."));
    const QString arguments = QString::fromUtf8(test::ReadFileBytes(FFolder.file(QStringLiteral("mail.args"))));
    EXPECT_TRUE(arguments.contains(QStringLiteral("--subject\nPagewright\n")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("--attach\n") + archive + QLatin1Char('\n')));
    EXPECT_TRUE(arguments.contains(QString(32, QLatin1Char('='))));
}

TEST_F(SendMailTest, ExitCodesBecomeMailResults)
{
    // Exit code 2 maps to result 11, attachment not found. The other non-zero exits tried here, 1
    // and 4, both map to the generic result 2.
    struct Case {
        int exitCode;
        int result;
        const char* text;
    } cases[] = {
        {2, 11, "The specified attachment was not found."},
        {1, 2, "One or more unspecified errors occurred."},
        {4, 2, "One or more unspecified errors occurred."},
    };
    for (const Case& c : cases) {
        useMailProgram(c.exitCode);
        EXPECT_EQ(SendMail(nullptr, {FFolder.file(QStringLiteral("x.zip"))}), c.result) << c.exitCode;
        EXPECT_EQ(FShownText, QString::fromLatin1(c.text)) << c.exitCode;
    }
    // A path with no program behind it yields result 2 and a message starting 'No mail program',
    // even with no attachments.
    SetDesktopMailProgram(FFolder.file(QStringLiteral("no-mail-program")));
    EXPECT_EQ(SendMail(nullptr, {}), 2);
    EXPECT_TRUE(FShownText.startsWith(QStringLiteral("No mail program"))) << FShownText.toStdString();
    // MailResultText also covers codes that no exit maps to here. 1 means the user cancelled, and
    // an unlisted code such as 99 gets a generic text.
    EXPECT_EQ(MailResultText(1), QStringLiteral("User cancels the sending email."));
    EXPECT_EQ(MailResultText(99), QStringLiteral("An unknown error, failed to send the email"));
}

TEST_F(SendMailTest, WithoutAWindowTheOutcomeGoesToTheLog)
{
    // Clearing the handler sends the result text to the log instead, so the log is set up under
    // its own program folder.
    SetMailResultHandler({});
    test::TempFolder program;
    SetProgramFolder(program.path());
    MorLogInitialization();
    useMailProgram(0);
    EXPECT_EQ(SendMail(nullptr, {}), 0);
    MorLogFinalization();
    SetProgramFolder(QString());
    const QString log = QString::fromUtf8(test::ReadFileBytes(program.file(QStringLiteral("Log/log1.txt"))));
    // Each log line ends in CR LF, so the match includes it to prove a whole line was written.
    EXPECT_TRUE(log.contains(QStringLiteral("Send mail successfully.\r\n"))) << log.toStdString();
}

TEST(DownloadURLToFile, ReportsSuccessAndLogsFailures)
{
    // Keeps any proxy setting in the environment from intercepting requests to the local server.
    qputenv("no_proxy", "127.0.0.1");
    test::TempFolder program;
    SetProgramFolder(program.path());
    MorLogInitialization();
    test::LocalHttpServer server;
    // Only /whatsnew.xml is routed. /update.ini below is left unrouted, so it answers 404.
    server.Route("/whatsnew.xml", {200, "<whatsnew/>", 0, 0, false});

    const QString target = program.file(QStringLiteral("whatsnew.xml"));
    qint64 lastReceived = 0;
    // The progress callback returns true to let the download go on. Its last Received value should
    // equal the 11-byte body.
    EXPECT_TRUE(DownloadURLToFile(nullptr, server.Url("/whatsnew.xml"), target, true, [&](const TDownloadProgress& p) {
        lastReceived = p.Received;
        return true;
    }));
    EXPECT_EQ(test::ReadFileBytes(target), QByteArray("<whatsnew/>"));
    EXPECT_EQ(lastReceived, 11);

    const QString missing = program.file(QStringLiteral("update.ini"));
    // A failed download returns false and leaves no file at the target. The log gets the status
    // code followed by a hint about the URL.
    EXPECT_FALSE(DownloadURLToFile(nullptr, server.Url("/update.ini"), missing, true));
    EXPECT_FALSE(QFile::exists(missing));
    const QString log = QString::fromUtf8(test::ReadFileBytes(program.file(QStringLiteral("Log/log1.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("404\r\nPlease check the validity of URL and try again.\r\n")))
        << log.toStdString();

    MorLogFinalization();
    SetProgramFolder(QString());
}

} // namespace
} // namespace pw
