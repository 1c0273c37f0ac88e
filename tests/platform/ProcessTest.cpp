#include "platform/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace pw
