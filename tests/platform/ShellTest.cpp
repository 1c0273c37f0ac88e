/*
 * Tests the desktop helpers for opening addresses, composing mail and finding the default browser;
 * each helper runs a program that a setter can replace. The tests swap in scripts from
 * WriteArgumentRecorder, which record their arguments into a file named after the script with
 * '.args' added and then end with a chosen status. The fixture's TearDown calls
 * ResetDesktopPrograms, so a replaced program never carries into the next test. OpenerReports adds
 * a callback that collects the reasons the opener gives after it ends, and these are read through
 * the event loop.
 */
#include "platform/Shell.h"

#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace pw {
namespace {

// A recording stand-in named name in folder; its record is name + ".args".
QString WriteRecorder(const test::TempFolder& folder, const QString& name, int exitCode, const QString& output = {})
{
    const QString script = folder.file(name);
    test::WriteArgumentRecorder(script, script + QStringLiteral(".args"), exitCode, output);
    return script;
}

class ShellTest : public ::testing::Test {
protected:
    void TearDown() override { ResetDesktopPrograms(); }
    test::TempFolder FFolder;
};

TEST_F(ShellTest, OpenPassesTheUrlAsOneEncodedArgument)
{
    SetDesktopOpenProgram(WriteRecorder(FFolder, QStringLiteral("open.sh"), 0));
    // The blank and the text after the semicolon must arrive percent-encoded inside one argument,
    // never split and never run as a command.
    ASSERT_TRUE(OpenWithDesktop(QUrl(QStringLiteral("https://example.org/a b?x=1;rm -rf"))));
    EXPECT_EQ(test::TakeRecordedArguments(FFolder.file(QStringLiteral("open.sh.args"))),
              QStringList{QStringLiteral("https://example.org/a%20b?x=1;rm%20-rf")});
    // A relative URL is refused.
    EXPECT_FALSE(OpenWithDesktop(QUrl(QStringLiteral("relative/path"))));
}

// What the opener's end told OpenWithDesktop's caller.
class OpenerReports : public ShellTest {
protected:
    // Opens an address with program as the opener; true when it started.
    bool Open(const QString& program)
    {
        SetDesktopOpenProgram(program);
        // The list is captured through a shared pointer, so a report that arrives after Open
        // returns still has somewhere to go.
        return OpenWithDesktop(QUrl(QStringLiteral("https://example.org/")),
                               [told = FTold](const QString& why) { *told << why; });
    }

    std::shared_ptr<QStringList> FTold = std::make_shared<QStringList>();
};

TEST_F(OpenerReports, AnOpenerThatFailsIsToldWithItsReasonAndOneThatSucceedsIsNot)
{
    struct Case {
        int ExitCode;
        QString Why; // empty: nothing is told
    };
    // Status 0 reports nothing, status 1 gives a general message naming the opener, and statuses 2
    // to 4 map to their own reasons.
    const Case cases[] = {
        {0, {}},
        {1, QStringLiteral("the opener \"%1\" ended with error status 1")}, // %1: the opener
        // xdg-open's own statuses.
        {2, QStringLiteral("it does not exist")},
        {3, QStringLiteral("no program to open it was found")},
        {4, QStringLiteral("the program that opens it failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ExitCode);
        FTold->clear();
        // A separate script for each status keeps each record file apart from the previous case.
        const QString script = WriteRecorder(FFolder, QStringLiteral("open%1.sh").arg(c.ExitCode), c.ExitCode);
        ASSERT_TRUE(Open(script));
        EXPECT_EQ(test::TakeRecordedArguments(script + QStringLiteral(".args")),
                  QStringList{QStringLiteral("https://example.org/")});
        // When nothing is expected, events run for a fixed time to show that no report comes;
        // otherwise they run until one does.
        if (c.Why.isEmpty())
            test::ProcessEventsFor();
        else
            test::ProcessEventsUntil([this] { return !FTold->isEmpty(); });
        EXPECT_EQ(*FTold,
                  c.Why.isEmpty() ? QStringList() : QStringList{QString(c.Why).replace(QStringLiteral("%1"), script)});
    }

    FTold->clear();
    const QString missing = FFolder.file(QStringLiteral("no-such-opener"));
    // A missing opener does not start, yet its reason still reaches the callback.
    EXPECT_FALSE(Open(missing));
    test::ProcessEventsUntil([this] { return !FTold->isEmpty(); });
    EXPECT_EQ(*FTold,
              QStringList{QStringLiteral("no program to open it was found (\"%1\" is not installed)").arg(missing)});
}

TEST_F(OpenerReports, AnOpenerStillRunningAfterTheWatchIsLeftAloneAndItsLaterEndIgnored)
{
    // Without a desktop, xdg-open runs the viewer itself and ends with it.
    const QString script = FFolder.file(QStringLiteral("viewer.sh"));
    const QString ended = FFolder.file(QStringLiteral("ended"));
    // The script outlasts the watch, then leaves a mark and ends with a failing status.
    test::WriteFileBytes(script, QStringLiteral("#!/bin/sh\nsleep 0.5\ntouch '%1'\nexit 1\n").arg(ended).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The 100 ms watch ends well before the script's 0.5 s sleep.
    SetDesktopOpenWatchMs(100);
    ASSERT_TRUE(Open(script));
    // The mark appears only if the opener was left running past the end of the watch.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return QFile::exists(ended); })) << "the viewer was not stopped";
    test::ProcessEventsFor();
    // The opener's later failing exit is not reported.
    EXPECT_TRUE(FTold->isEmpty()) << FTold->join(QLatin1Char('\n')).toStdString();
}

TEST_F(ShellTest, ComposeMailPassesSubjectBodyAndAttachments)
{
    SetDesktopMailProgram(WriteRecorder(FFolder, QStringLiteral("mail.sh"), 2));
    const TMailComposeResult result =
        ComposeMail(QStringLiteral("Pagewright"), QStringLiteral("body"), {FFolder.file(QStringLiteral("-book.zip"))});
    // The mail helper's status 2 is handed back in ExitCode, while Started stays true.
    EXPECT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 2);
    // The attachment whose name starts with '-' follows --attach as a whole path, so it cannot
    // pass for an option.
    EXPECT_EQ(test::TakeRecordedArguments(FFolder.file(QStringLiteral("mail.sh.args"))),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("Pagewright"),
                           QStringLiteral("--body"), QStringLiteral("body"), QStringLiteral("--attach"),
                           FFolder.file(QStringLiteral("-book.zip"))}));

    SetDesktopMailProgram(FFolder.file(QStringLiteral("no-such-program")));
    EXPECT_FALSE(ComposeMail(QStringLiteral("s"), QStringLiteral("b"), {}).Started);
}

TEST_F(ShellTest, DefaultBrowserFromTheSettingsHelper)
{
    SetDesktopSettingsProgram(
        WriteRecorder(FFolder, QStringLiteral("settings.sh"), 0, QStringLiteral("firefox.desktop\\n")));
    // The helper's output is taken as the desktop id when the helper ends with status 0. Output
    // naming '../evil' is refused, and so is any output from a failing helper.
    EXPECT_EQ(DefaultBrowserDesktopId(), QStringLiteral("firefox.desktop"));
    SetDesktopSettingsProgram(WriteRecorder(FFolder, QStringLiteral("bad.sh"), 0, QStringLiteral("../evil\\n")));
    EXPECT_TRUE(DefaultBrowserDesktopId().isEmpty());
    SetDesktopSettingsProgram(WriteRecorder(FFolder, QStringLiteral("fails.sh"), 1, QStringLiteral("x.desktop")));
    EXPECT_TRUE(DefaultBrowserDesktopId().isEmpty());
    // An id that climbs out of its folder gives no program.
    EXPECT_TRUE(DesktopEntryProgram(QStringLiteral("../x.desktop")).isEmpty());
}

TEST_F(ShellTest, DesktopEntryProgramReadsTheExecLine)
{
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // A desktop file in a temporary XDG_DATA_HOME: its main Exec runs sh, while its action section
    // runs a different program.
    QDir().mkpath(FFolder.file(QStringLiteral("data/applications")));
    test::WriteFileBytes(FFolder.file(QStringLiteral("data/applications/pwtest-browser.desktop")),
                         "[Desktop Entry]\nName=Test\nExec=sh %u\n[Desktop Action new]\nExec=other\n");
    qputenv("XDG_DATA_HOME", FFolder.file(QStringLiteral("data")).toUtf8());
    const QString program = DesktopEntryProgram(QStringLiteral("pwtest-browser.desktop"));
    // Restored right after the call, so the rest of the run sees the old value; an empty saved
    // value is unset again rather than set empty.
    if (savedData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
    // Only the main entry's Exec counts, and its program resolves to a path ending in /sh.
    EXPECT_TRUE(program.endsWith(QLatin1String("/sh"))) << program.toStdString();
}

} // namespace
} // namespace pw
