/*
 * Tests TSingleInstance, a per-name lock held in a folder together with a local server, and the
 * hand-over of a second start's parameters. TryAcquire takes the mark once per name, and Listen
 * opens the server that receives handed-over text. HandOverToRunningInstance runs on another
 * thread and connects to that server, while the main thread processes events so the server can
 * answer.
 */
#include "platform/SingleInstance.h"
#include "app/Startup.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace pw {
namespace {

// Runs the main thread's events until done is set or a generous bound
// passes; the bound only keeps a broken test from hanging.
void ProcessEventsUntil(const std::atomic<bool>& done)
{
    // The 30-second bound only limits the wait. Events run in slices of at most 20 ms, so done is
    // checked often.
    QDeadlineTimer bound(30000);
    while (!done && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SingleInstance, OnlyTheFirstStartHoldsTheMark)
{
    test::TempFolder folder;
    TSingleInstance first(QStringLiteral("pw"), folder.path());
    TSingleInstance second(QStringLiteral("pw"), folder.path());
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_FALSE(second.TryAcquire());
    // A different name takes its own lock in the same folder.
    TSingleInstance otherUser(QStringLiteral("pw-other"), folder.path());
    EXPECT_TRUE(otherUser.TryAcquire());
}

TEST(SingleInstance, ALockLeftByACrashedInstanceIsTaken)
{
    test::TempFolder folder;
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForFinished());
    // The pid of a finished process, falling back to 999999 when processId reports 0.
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    TSingleInstance instance(QStringLiteral("pw"), folder.path());
    // Writes a lock file holding the pid, the program name and this host's name on separate lines.
    // That pid is no longer running, so TryAcquire takes the lock.
    test::WriteFileBytes(instance.LockFileName(), QByteArray::number(deadPid) + "\nPagewrightStudio\n" +
                                                      QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_TRUE(instance.TryAcquire());
}

TEST(SingleInstance, ASecondStartHandsItsParametersToTheFirst)
{
    test::TempFolder folder;
    TSingleInstance first(QStringLiteral("pw"), folder.path());
    ASSERT_TRUE(first.TryAcquire());
    unsigned code = 0;
    QString received;
    int calls = 0;
    ASSERT_TRUE(first.Listen([&](unsigned dataCode, const QString& text) {
        code = dataCode;
        received = text;
        ++calls;
    }));

    TSingleInstance second(QStringLiteral("pw"), folder.path());
    ASSERT_FALSE(second.TryAcquire());
    std::atomic<bool> done{false};
    bool taken = false;
    const QStringList parameters{QStringLiteral("open"), QStringLiteral("my book.pw"), QStringLiteral("\u00FCber ")};
    // The sender blocks until it gets an answer, so it runs on its own thread while this thread
    // processes the server's events.
    std::unique_ptr<QThread> secondStart(QThread::create([&] {
        taken = HandOverToRunningInstance(parameters, second.ServerName());
        done = true;
    }));
    secondStart->start();
    ProcessEventsUntil(done);
    secondStart->wait();
    EXPECT_TRUE(taken);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, COPYDATA_COMMAND_LINE);
    EXPECT_EQ(received, QStringLiteral("open my book.pw \u00FCber"));
}

TEST(SingleInstance, NothingIsSentWithoutParametersOrWithoutAListener)
{
    test::TempFolder folder;
    TSingleInstance first(QStringLiteral("pw"), folder.path());
    ASSERT_TRUE(first.TryAcquire());
    int calls = 0;
    ASSERT_TRUE(first.Listen([&](unsigned, const QString&) { ++calls; }));
    // An empty parameter list sends nothing and reports false.
    EXPECT_FALSE(HandOverToRunningInstance({}, first.ServerName()));
    // The first instance has not opened its window yet: nobody listens.
    EXPECT_FALSE(HandOverToRunningInstance({QStringLiteral("x")}, folder.file(QStringLiteral("nobody.socket"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(SingleInstance, ForeignBytesOnTheChannelAreDropped)
{
    test::TempFolder folder;
    TSingleInstance first(QStringLiteral("pw"), folder.path());
    ASSERT_TRUE(first.TryAcquire());
    int calls = 0;
    ASSERT_TRUE(first.Listen([&](unsigned, const QString&) { ++calls; }));
    // Neither payload is a valid hand-over message; the listener must drop both without calling
    // back.
    for (const QByteArray& junk :
         {QByteArray("GET / HTTP/1.0\r\n\r\n"), QByteArray("PWHO\0\0\x06\x98\x7f\xff\xff\xff", 12)}) {
        std::atomic<bool> done{false};
        std::unique_ptr<QThread> sender(QThread::create([&] {
            QLocalSocket socket;
            socket.connectToServer(first.ServerName());
            if (socket.waitForConnected(2000)) {
                socket.write(junk);
                socket.waitForBytesWritten(2000);
                socket.waitForDisconnected(2000);
            }
            done = true;
        }));
        sender->start();
        ProcessEventsUntil(done);
        sender->wait();
    }
    EXPECT_EQ(calls, 0);
}

TEST(SingleInstance, HandOverTextJoinsByBlanksAndTrims)
{
    EXPECT_EQ(HandOverText({QStringLiteral(" a"), QStringLiteral("b c"), QStringLiteral("d ")}),
              QStringLiteral("a b c d"));
    // An empty list gives an empty string.
    EXPECT_EQ(HandOverText({}), QString());
}

} // namespace
} // namespace pw
