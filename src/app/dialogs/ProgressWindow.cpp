#include "app/dialogs/ProgressWindow.h"

#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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

void TProgressWindow::showEvent(QShowEvent* event)
{
    TSkinnedDialog::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        StartWork();
    }
}

} // namespace pw
