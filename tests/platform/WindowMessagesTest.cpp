/*
 * Tests TMessagePort, which hands each message it receives to the handler given at construction.
 * PostMessage queues a message for the event loop. SendMessage waits for the handler on the port's
 * thread and returns the Result that the handler set in the TMessage. Sends from a worker thread
 * are awaited with WaitForThread, so the main thread keeps handling events meanwhile.
 */
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace pw {
namespace {

// The numbers themselves belong to the subsystems; any will do here.
constexpr unsigned WM_TEST_TEXT = WM_USER + 1002;
constexpr unsigned WM_TEST_SUM = WM_USER + 2010;
constexpr unsigned WM_TEST_DONE = WM_USER + 601;

TEST(WindowMessages, PostIsQueuedAndKeepsItsText)
{
    std::vector<QString> seen;
    TMessagePort port([&](TMessage& m) { seen.push_back(QString::number(m.Msg) + m.Data.toString()); });
    {
        QString text = QStringLiteral("page.jpg");
        // The text is gone once its block ends, so the delivered message must still carry it.
        PostMessage(&port, WM_TEST_TEXT, 1, 0, text);
    }
    // Posting only queues the message; the handler runs during processEvents.
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    // The entry is the message number in decimal, followed by the posted text.
    EXPECT_EQ(seen[0], QStringLiteral("2026page.jpg"));
}

TEST(WindowMessages, SendFromWorkerBlocksUntilHandledOnTheReceiversThread)
{
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> handledOnMain{false};
    // These are atomic because the handler writes them on the main thread while the worker reads
    // order.
    std::atomic<int> order{0};
    TMessagePort port([&](TMessage& m) {
        handledOnMain = QThread::currentThread() == mainThread;
        m.Result = static_cast<std::intptr_t>(m.WParam + m.LParam);
        order = 1;
    });
    std::intptr_t result = 0;
    int orderAfterSend = -1;
    QThread* worker = QThread::create([&] {
        result = SendMessage(&port, WM_TEST_SUM, 2, 40);
        // Read after the send returns; a value of 1 shows that the handler had already run.
        orderAfterSend = order;
    });
    worker->start();
    // The waiting thread keeps its event loop running, so the send cannot deadlock.
    EXPECT_TRUE(WaitForThread(worker, 10000));
    delete worker;
    EXPECT_TRUE(handledOnMain);
    // The handler's Result, 2 + 40, is what SendMessage returns.
    EXPECT_EQ(result, 42);
    EXPECT_EQ(orderAfterSend, 1);
}

TEST(WindowMessages, SendOnOwnThreadRunsAtOnce)
{
    int calls = 0;
    TMessagePort port([&](TMessage& m) {
        ++calls;
        m.Result = 7;
    });
    // On the port's own thread, the handler runs inside the call, with no pass through the event
    // loop.
    EXPECT_EQ(SendMessage(&port, WM_TEST_DONE), 7);
    EXPECT_EQ(calls, 1);
}

// Destroys the port when a message reaches it, before its handler runs;
// Qt allows deleting the receiver in an event filter that then returns true.
class PortKiller : public QObject {
public:
    explicit PortKiller(TMessagePort* port) : FPort(port) { FPort->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only events at QEvent::User or above are taken as messages; all others go on as usual.
        if (watched != FPort || e->type() < QEvent::User)
            return false;
        delete FPort;
        FPort = nullptr;
        return true;
    }

private:
    TMessagePort* FPort;
};

TEST(WindowMessages, SendToAPortThatDiesDoesNotHang)
{
    bool handled = false;
    auto* port = new TMessagePort([&](TMessage&) { handled = true; });
    PortKiller killer(port);
    std::intptr_t result = -1;
    QThread* worker = QThread::create([&] { result = SendMessage(port, WM_TEST_DONE, 0, 0); });
    worker->start();
    // The send must give up once its receiver is gone; a minute is allowed before the thread is
    // taken to be hung.
    EXPECT_TRUE(WaitForThread(worker, 60000));
    delete worker;
    EXPECT_FALSE(handled);
    // A send to a destroyed port returns 0, and its handler never runs.
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace pw
