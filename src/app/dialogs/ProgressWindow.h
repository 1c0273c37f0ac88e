#pragma once

// The frame of the modal windows that run a worker behind a progress bar:
// a line of text, the bar and Cancel; the work starts when the window is
// first shown, and the worker's messages arrive at the window's port.

#include "ui/SkinnedDialog.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace pw {

class TMessagePort;
struct TMessage;

class TProgressWindow : public TSkinnedDialog {
    Q_OBJECT
public:
    TMessagePort* Port() const { return FPort; }
    QProgressBar* PbProgress() const { return FProgress; }
    QPushButton* BtnCancel() const { return FCancel; }
    QLabel* Message() const { return FLabel; }

    // Cancel, the close button and Escape.
    virtual void Cancel() = 0;
    void reject() override;
    // After Cancel, while the window waits for its worker to end.
    bool Cancelling() const { return FCancelling; }

protected:
    TProgressWindow(const QString& title, const QString& text, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // Called once, when the window is first shown.
    virtual void StartWork() = 0;
    virtual void HandleMessage(TMessage& message) = 0;
    // Messages that arrive while the worker ends find no window to change;
    // a subclass calls this before it lets its worker go.
    void IgnoreMessages();
    bool Started() const { return FStarted; }

    // The worker whose end the window waits for before it closes.
    void WatchWorker(QThread* worker);
    // Closes with result once the watched worker has ended, at once when it
    // does not run. The window stays modal until then, so that the window
    // behind it takes no command while the worker still writes into its
    // objects and the work folder.
    void CloseAfterWorker(int result);
    // Tells the author that the window waits for the worker, and takes no
    // more input.
    void ShowCancelling();
    // Called on the window's thread when the watched worker has ended,
    // before a close asked for by CloseAfterWorker.
    virtual void WorkerEnded() {}

private:
    void WorkerFinished();

    TMessagePort* FPort = nullptr;
    QLabel* FLabel = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    bool FStarted = false;
    bool FCancelling = false;
    bool FClosed = false;
    int FCloseResult = -1;
    QPointer<QThread> FWorker;
};

} // namespace pw
