#include "platform/WindowMessages.h"

#include <QCoreApplication>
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
        PostMessage(&port, WM_TEST_TEXT, 1, 0, text);
    }
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], QStringLiteral("2026page.jpg"));
}

TEST(WindowMessages, SendFromWorkerBlocksUntilHandledOnTheReceiversThread)
{
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> handledOnMain{false};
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
        orderAfterSend = order;
    });
    worker->start();
    // The waiting thread keeps its event loop running, so the send cannot deadlock.
    EXPECT_TRUE(WaitForThread(worker, 10000));
    delete worker;
    EXPECT_TRUE(handledOnMain);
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
    EXPECT_EQ(SendMessage(&port, WM_TEST_DONE), 7);
    EXPECT_EQ(calls, 1);
}

TEST(WindowMessages, SendToAPortThatDiesDoesNotHang)
{
    auto* port = new TMessagePort([](TMessage&) {});
    std::intptr_t result = -1;
    QThread* worker = QThread::create([&] { result = SendMessage(port, WM_TEST_DONE); });
    worker->start();
    // Give the send time to queue, then destroy the port with the event in it.
    QThread::msleep(50);
    delete port;
    EXPECT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace pw
