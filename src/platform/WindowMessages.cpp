#include "platform/WindowMessages.h"

#include "platform/UnhandledError.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <memory>

namespace pw {

namespace {

const QEvent::Type messageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A sent message carries a semaphore that is released when the event is
// handled or, should the port die first, when the event is destroyed, so a
// sender can never wait for ever on a port that is gone.
struct SendState {
    QSemaphore done;
    std::intptr_t result = 0;
};

class MessageEvent : public QEvent {
public:
    MessageEvent(TMessage message, std::shared_ptr<SendState> sendState)
        : QEvent(messageEventType), FMessage(std::move(message)), FSendState(std::move(sendState))
    {
    }
    ~MessageEvent() override { finish(); }

    TMessage& message() { return FMessage; }

    void finish()
    {
        if (FSendState) {
            FSendState->result = FMessage.Result;
            FSendState->done.release();
            FSendState.reset();
        }
    }

private:
    TMessage FMessage;
    std::shared_ptr<SendState> FSendState;
};

TMessage MakeMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, const QVariant& data)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Data = data;
    return m;
}

} // namespace

TMessagePort::TMessagePort(Handler handler, QObject* parent) : QObject(parent), FHandler(std::move(handler))
{
}

TMessagePort::~TMessagePort() = default;

void TMessagePort::SetHandler(Handler handler)
{
    FHandler = std::move(handler);
}

bool TMessagePort::event(QEvent* e)
{
    if (e->type() != messageEventType)
        return QObject::event(e);
    auto* me = static_cast<MessageEvent*>(e);
    if (FHandler) {
        // No exception may cross Qt's event loop: it goes to the
        // program's handler for unhandled errors, and the sender goes on.
        try {
            FHandler(me->message());
        } catch (...) {
            ReportUnhandledException(std::current_exception());
        }
    }
    me->finish();
    return true;
}

bool PostMessage(TMessagePort* port, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, const QVariant& data)
{
    if (!port)
        return false;
    QCoreApplication::postEvent(port, new MessageEvent(MakeMessage(msg, wParam, lParam, data), nullptr));
    return true;
}

std::intptr_t SendMessage(TMessagePort* port, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                          const QVariant& data)
{
    if (!port)
        return 0;
    if (port->thread() == QThread::currentThread()) {
        MessageEvent e(MakeMessage(msg, wParam, lParam, data), nullptr);
        QCoreApplication::sendEvent(port, &e);
        return e.message().Result;
    }
    auto state = std::make_shared<SendState>();
    QCoreApplication::postEvent(port, new MessageEvent(MakeMessage(msg, wParam, lParam, data), state));
    state->done.acquire();
    return state->result;
}

bool WaitForThread(QThread* thread, int timeoutMs)
{
    if (!thread || thread->isFinished() || !thread->isRunning())
        return true;
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer poll; // covers a finish between the checks above and exec()
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    poll.start(20);
    if (timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return thread->isFinished() || thread->wait(0);
}

} // namespace pw
