#pragma once

// The frame of the modal windows that run a worker behind a progress bar:
// a line of text, the bar and Cancel; the work starts when the window is
// first shown, and the worker's messages arrive at the window's port.

#include "ui/SkinnedDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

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

private:
    TMessagePort* FPort = nullptr;
    QLabel* FLabel = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    bool FStarted = false;
};

} // namespace pw
