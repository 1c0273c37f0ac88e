/*
 * Runs small system programs through two calls. RunProgram waits for the end within a time limit
 * and returns output, exit code and flags in a TProcessResult. StartProgramWatched returns at once
 * and reports through a callback. Those reports arrive through the Qt event loop, so the tests
 * spin it with ProcessEventsUntil or ProcessEventsFor before reading what was collected.
 * ProgramFailureText turns a result into a message that is empty for a clean exit.
 */
#include "platform/Process.h"

#include "support/ScriptStandIn.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace pw {
namespace {

TEST(RunProgram, PassesArgumentsWithoutAShell)
{
    test::TempFolder folder;
    // A shell would expand the variable and split at the blank.
    const TProcessResult r = RunProgram(QStringLiteral("/bin/echo"), {QStringLiteral("$HOME a;b"), QStringLiteral("*")},
                                        folder.path(), 10000);
    ASSERT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 0);
    // echo joins its two arguments with one blank, and both arrive exactly as they were passed.
    EXPECT_EQ(r.StdOut, QByteArray("$HOME a;b *\n"));
}

TEST(RunProgram, UsesTheWorkingFolderAndReportsExitCodes)
{
    test::TempFolder folder;
    const TProcessResult pwd = RunProgram(QStringLiteral("/bin/pwd"), {}, folder.path(), 10000);
    // pwd prints no trailing slash while TempFolder paths end with one, hence the added '/'.
    EXPECT_EQ(QString::fromUtf8(pwd.StdOut.trimmed()) + QLatin1Char('/'), folder.path());
    // An empty working folder is accepted.
    const TProcessResult failing = RunProgram(QStringLiteral("/bin/false"), {}, {}, 10000);
    EXPECT_EQ(failing.ExitCode, 1);
}

TEST(RunProgram, StopsAtTheTimeLimitAndReportsMissingPrograms)
{
    // A 200 ms limit against a 30 second sleep: the program did start, but it was stopped.
    const TProcessResult slow = RunProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, 200);
    EXPECT_TRUE(slow.Started);
    EXPECT_TRUE(slow.TimedOut);
    const TProcessResult missing = RunProgram(QStringLiteral("/nonexistent/program"), {}, {}, 1000);
    EXPECT_FALSE(missing.Started);
    EXPECT_FALSE(missing.ErrorText.isEmpty());
}

TEST(RunProgram, WritesTheInputAndClosesIt)
{
    // More than a pipe holds, so that writing and reading take turns; a
    // channel left open would keep cat waiting until the time limit.
    QByteArray big(1 << 20, 'x');
    // A zero byte inside the large input checks that the whole input is written, not cut at the
    // first NUL.
    big[12345] = '\0';
    // The explicit length 20 keeps the zero byte and the text after it; building from the char
    // pointer alone would stop at the NUL.
    for (const QByteArray& input : {QByteArray("secret\0 with a zero\n", 20), big}) {
        const TProcessResult r = RunProgram(QStringLiteral("/bin/cat"), {}, {}, 20000, input);
        ASSERT_TRUE(r.Started);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.StdOut, input);
    }
}

TEST(RunProgram, AProgramThatIgnoresItsInputStillFinishes)
{
    // Neither reads: true ends at once (the pipe breaks under the writer),
    // sleep stays a while with the pipe full.
    const QByteArray big(1 << 20, 'x');
    for (const auto& [program, arguments] :
         {std::pair{QStringLiteral("/bin/true"), QStringList{}},
          std::pair{QStringLiteral("/bin/sleep"), QStringList{QStringLiteral("0.2")}}}) {
        SCOPED_TRACE(program.toStdString());
        // One MiB of input that the program never reads must not keep RunProgram from seeing the
        // program end.
        const TProcessResult r = RunProgram(program, arguments, {}, 20000, big);
        ASSERT_TRUE(r.Started);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 0);
    }
    // One that neither reads nor ends is stopped at the time limit.
    const TProcessResult stuck = RunProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, 200, big);
    EXPECT_TRUE(stuck.TimedOut);
}

TEST(StartProgramWatched, TellsHowTheProgramEndedOrThatItStillRuns)
{
    test::TempFolder folder;
    const QString plainFile = folder.file(QStringLiteral("not-a-program"));
    test::WriteFileBytes(plainFile, "text");
    const QString sh = QStringLiteral("/bin/sh");
    struct Case {
        QString Program;
        QStringList Arguments;
        bool Started;
        bool NotFound;
        QString Failure; // the start of ProgramFailureText
    };
    const Case cases[] = {
        {sh, {QStringLiteral("-c"), QStringLiteral("exit 0")}, true, false, {}},
        {sh,
         {QStringLiteral("-c"), QStringLiteral("exit 3")},
         true,
         false,
         QStringLiteral("ended with error status 3")},
        {sh,
         {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")},
         true,
         false,
         QStringLiteral("was stopped by signal 9")},
        {folder.file(QStringLiteral("missing")), {}, false, true, QStringLiteral("did not start (")},
        {QStringLiteral("pw-no-such-program-on-the-path"), {}, false, true, QStringLiteral("did not start (")},
        {plainFile, {}, false, false, QStringLiteral("did not start (")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString() + c.Program.toStdString());
        // Held through a shared pointer, so the vector stays alive for as long as the callback is
        // kept.
        auto ended = std::make_shared<std::vector<TProcessResult>>();
        // The return value matches Started, and the callback is called in every case, including
        // those that never started.
        EXPECT_EQ(StartProgramWatched(c.Program, c.Arguments, {}, 300,
                                      [ended](const TProcessResult& r) { ended->push_back(r); }),
                  c.Started);
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return !ended->empty(); }));
        const TProcessResult& r = ended->front();
        EXPECT_EQ(r.Started, c.Started);
        EXPECT_EQ(r.NotFound, c.NotFound);
        const QString failure = ProgramFailureText(r);
        // startsWith with an empty text is always true, so the emptiness check is what demands no
        // failure text for a clean exit.
        EXPECT_TRUE(failure.startsWith(c.Failure) && failure.isEmpty() == c.Failure.isEmpty()) << failure.toStdString();
    }
}

TEST(StartProgramWatched, RunsInTheWorkingFolderAndOutlivesTheWatch)
{
    test::TempFolder folder;
    const QString record = folder.file(QStringLiteral("record"));
    auto ended = std::make_shared<std::vector<TProcessResult>>();
    // The 50 ms watch ends long before the script's 0.4 s sleep, so the callback reports while the
    // program is still running.
    ASSERT_TRUE(StartProgramWatched(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("sleep 0.4; pwd > '%1'; exit 5").arg(record)},
                                    folder.path(), 50, [ended](const TProcessResult& r) { ended->push_back(r); }));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return QFile::exists(record) && !ended->empty(); }));
    // The record shows that the program ran in the given folder and went on after the watch ended.
    EXPECT_EQ(QString::fromUtf8(test::ReadFileBytes(record).trimmed()) + QLatin1Char('/'), folder.path());
    // Its end after the watch, with an error status, is not told again.
    test::ProcessEventsFor();
    ASSERT_EQ(ended->size(), 1u);
    // A run still going at the end of the watch counts as timed out, but not as a failure.
    EXPECT_TRUE(ended->front().TimedOut);
    EXPECT_TRUE(ProgramFailureText(ended->front()).isEmpty());
}

} // namespace
} // namespace pw
