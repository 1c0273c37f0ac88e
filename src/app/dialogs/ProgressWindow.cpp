/*
 * Runs the life shared by progress windows. The first show calls StartWork, the worker's messages
 * reach HandleMessage through the port, and the Cancel button, Escape and the close button all
 * lead to Cancel. Closing is deferred: CloseAfterWorker records a result, WorkerFinished applies
 * it once the watched thread ends, and FClosed keeps done from running twice.
 */
#include "app/dialogs/ProgressWindow.h"

#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace pw {

TProgressWindow::TProgressWindow(const QString& title, const QString& text, QWidget* parent) : TSkinnedDialog(parent)
{
    SetTitle(title);
    FPort = new TMessagePort([this](TMessage& message) { HandleMessage(message); }, this);
    FLabel = new QLabel(text, ContentArea());
    FProgress = new QProgressBar(ContentArea());
    FProgress->setObjectName(QStringLiteral("PbProgress"));
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    FCancel = new QPushButton(tr("Cancel"), ContentArea());
    FCancel->setObjectName(QStringLiteral("BtnCancel"));
    SkinCommandButton(FCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addWidget(FLabel);
    layout->addWidget(FProgress);
    layout->addLayout(buttons);
    connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

void TProgressWindow::reject()
{
    Cancel();
}

void TProgressWindow::IgnoreMessages()
{
    FPort->SetHandler([](TMessage&) {});
}

void TProgressWindow::WatchWorker(QThread* worker)
{
    FWorker = worker;
    // Queued, so WorkerFinished runs on the window's thread even though finished is emitted from
    // the worker's thread.
    connect(worker, &QThread::finished, this, &TProgressWindow::WorkerFinished, Qt::QueuedConnection);
}

void TProgressWindow::CloseAfterWorker(int result)
{
    FCloseResult = result;
    if (FClosed)
        return;
    // A worker thread that is already deleted leaves the QPointer null, which counts as not
    // running.
    if (!FWorker || FWorker->isFinished() || !FWorker->isRunning()) {
        FClosed = true;
        done(result);
    }
}

void TProgressWindow::ShowCancelling()
{
    FCancelling = true;
    FLabel->setText(tr("Cancelling, please wait\u2026"));
    FCancel->setEnabled(false);
    CloseButton()->setEnabled(false);
}

void TProgressWindow::WorkerFinished()
{
    WorkerEnded();
    // FCloseResult stays -1 until CloseAfterWorker is called, so a worker that ends earlier closes
    // nothing.
    if (FCloseResult >= 0 && !FClosed) {
        FClosed = true;
        done(FCloseResult);
    }
}

void TProgressWindow::showEvent(QShowEvent* event)
{
    TSkinnedDialog::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        StartWork();
    }
}

} // namespace pw
