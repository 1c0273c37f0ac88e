/*
 * Tests the MorLog file log kept in the Log subfolder of the program folder. The fixture points
 * the program folder at a temporary folder before each test, then finalizes the log and clears the
 * folder afterwards. Each MorLogInitialization starts a new log1.txt and shifts older files up,
 * keeping ten. MorLogInstance hands out a shared pointer that stays usable after finalization, and
 * the Log functions write nothing while no log is open.
 */
#include "core/MorLog.h"

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pw {
namespace {

class MorLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(FFolder.path()); }
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    // The name is appended straight to FFolder.path(), as the paths in the checks below are.
    QString logFile(int n) const { return FFolder.path() + QStringLiteral("Log/log%1.txt").arg(n); }

    test::TempFolder FFolder;
};

TEST_F(MorLogTest, ElevenStartsKeepTenFilesNewestFirst)
{
    // Eleven starts leave run 11 in log1 and run 2 in log10, so run n is in log(12 - n), and run
    // 1's file is dropped.
    for (int run = 1; run <= 11; ++run) {
        MorLogInitialization();
        LogInfo(QStringLiteral("run %1").arg(run));
        MorLogFinalization();
    }
    for (int n = 1; n <= 10; ++n) {
        ASSERT_TRUE(QFile::exists(logFile(n))) << n;
        EXPECT_TRUE(test::ReadFileBytes(logFile(n)).endsWith(QStringLiteral("run %1\r\n").arg(12 - n).toUtf8())) << n;
    }
    EXPECT_FALSE(QFile::exists(logFile(11)));
}

TEST_F(MorLogTest, LineFormats)
{
    MorLogInitialization();
    ASSERT_NE(MorLogInstance(), nullptr);
    LogInfo(QStringLiteral("information"));
    LogError(QStringLiteral("failure"));
    LogDebug(QStringLiteral("trace"));
    LogInfo(QStringLiteral("Caf\u00e9 \u4e2d"));
    const QStringList lines = QString::fromUtf8(test::ReadFileBytes(logFile(1))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // three lines and the empty rest after the last CR LF
    // Info lines put four spaces after the timestamp and error lines put two, so the level shows
    // only in the spacing. The debug line is not written, which is why three lines are expected
    // rather than four.
    const QRegularExpression info(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}    information$"));
    const QRegularExpression error(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  failure$"));
    EXPECT_TRUE(info.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(error.match(lines[1]).hasMatch()) << lines[1].toStdString();
    // Non-ASCII text is written as UTF-8 and reads back intact.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("    Caf\u00e9 \u4e2d")));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST_F(MorLogTest, SilentWhenTheFolderCannotBeMade)
{
    // A file where the folder should be keeps "Log" from being created.
    test::WriteFileBytes(FFolder.path() + QStringLiteral("Log"), "not a folder");
    MorLogInitialization();
    // Initialization fails quietly and leaves no instance. The log calls after it must not throw
    // or touch the blocking file.
    EXPECT_EQ(MorLogInstance(), nullptr);
    LogInfo(QStringLiteral("goes nowhere"));
    LogError(QStringLiteral("goes nowhere"));
    EXPECT_EQ(test::ReadFileBytes(FFolder.path() + QStringLiteral("Log")), QByteArray("not a folder"));
}

TEST_F(MorLogTest, AHeldLogOutlivesFinalization)
{
    MorLogInitialization();
    const std::shared_ptr<TMorLog> held = MorLogInstance();
    ASSERT_NE(held, nullptr);
    MorLogFinalization();
    EXPECT_EQ(MorLogInstance(), nullptr);
    // A writer that took the log just before the end still writes into a live object.
    held->Info(QStringLiteral("late line"));
    // With the instance gone, LogInfo writes nothing, so the held object's line stays last.
    LogInfo(QStringLiteral("after the end"));
    const QString text = QString::fromUtf8(test::ReadFileBytes(logFile(1)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("    late line\r\n"))) << text.toStdString();
}

TEST_F(MorLogTest, ThreadsWritingAtOnceLoseNoLine)
{
    MorLogInitialization();
    std::vector<QThread*> threads;
    // Four threads write 200 lines each. All 800 must arrive as separate whole lines, which fails
    // if writes from different threads interleave or get lost.
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < 200; ++i)
                LogInfo(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    // Waits for every thread before the file is read, then frees the QThread objects made by
    // QThread::create.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const QStringList lines =
        QString::fromUtf8(test::ReadFileBytes(logFile(1))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 800);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral("    thread "))) << line.toStdString();
}

} // namespace
} // namespace pw
