#include "platform/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <utility>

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
    EXPECT_EQ(r.StdOut, QByteArray("$HOME a;b *\n"));
}

TEST(RunProgram, UsesTheWorkingFolderAndReportsExitCodes)
{
    test::TempFolder folder;
    const TProcessResult pwd = RunProgram(QStringLiteral("/bin/pwd"), {}, folder.path(), 10000);
    EXPECT_EQ(QString::fromUtf8(pwd.StdOut.trimmed()) + QLatin1Char('/'), folder.path());
    const TProcessResult failing = RunProgram(QStringLiteral("/bin/false"), {}, {}, 10000);
    EXPECT_EQ(failing.ExitCode, 1);
}

TEST(RunProgram, StopsAtTheTimeLimitAndReportsMissingPrograms)
{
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
    big[12345] = '\0';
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
        const TProcessResult r = RunProgram(program, arguments, {}, 20000, big);
        ASSERT_TRUE(r.Started);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 0);
    }
    // One that neither reads nor ends is stopped at the time limit.
    const TProcessResult stuck = RunProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, 200, big);
    EXPECT_TRUE(stuck.TimedOut);
}

} // namespace
} // namespace pw
