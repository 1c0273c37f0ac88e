#pragma once

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <functional>

class QThread;

namespace pw {

// Message numbers keep their absolute values: WM_USER plus an offset. Each
// subsystem numbers its own messages in its own header (for example
// storage/StorageMessages.h), in a range of offsets of its own.
inline constexpr unsigned WM_USER = 1024;
inline constexpr unsigned WM_COPYDATA = 0x004A;

// One window message. Text is for what the Windows form passes as a
// pointer to 8-bit text: a posted message owns its copy, so it stays
// valid until the receiver has handled it.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    QVariant Data;
    std::intptr_t Result = 0;
};

// The receiving end of window messages. It lives on the thread that
// created it (the window's thread, as a child of the window) and hands
// every message to its handler there.
class TMessagePort : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(TMessage&)>;

    explicit TMessagePort(Handler handler, QObject* parent = nullptr);
    ~TMessagePort() override;

    void SetHandler(Handler handler);

protected:
    bool event(QEvent* e) override;

private:
    Handler FHandler;
};

// Queued delivery; returns at once. False when there is no port.
bool PostMessage(TMessagePort* port, unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                 const QVariant& data = {});

// Delivery that returns when the handler has run, with its Result. On the
// port's own thread the handler runs at once; from another thread the
// caller blocks until the port's thread has handled the message. Returns 0
// when the port is gone or is destroyed before the message was handled.
std::intptr_t SendMessage(TMessagePort* port, unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                          const QVariant& data = {});

// Waits for a worker thread to finish while this thread keeps handling its
// events, so a worker that sends to this thread's ports never deadlocks.
// A negative timeout waits for ever; returns whether the thread finished.
bool WaitForThread(QThread* thread, int timeoutMs = -1);

} // namespace pw
