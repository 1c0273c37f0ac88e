#include "app/dialogs/frmProgress.h"

#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "platform/WindowMessages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

TProgressForm::TProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                             QWidget* parent)
    : TSkinnedDialog(parent)
{
    SetTitle(tr("Progress"));
    FPort = new TMessagePort([this](TMessage& message) { HandleMessage(message); }, this);
    FLabel = new QLabel(tr("Progressing file, please wait..."), ContentArea());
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
    connect(FCancel, &QPushButton::clicked, this, &TProgressForm::Cancel);
    FThread = std::make_unique<TImportThread>(FPort, book, project, files, mainWindow);
}

TProgressForm::~TProgressForm()
{
    // Messages that arrive while the import ends find no window to change.
    FPort->SetHandler([](TMessage&) {});
    FThread.reset();
}

void TProgressForm::showEvent(QShowEvent* event)
{
    TSkinnedDialog::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        FThread->start();
    }
}

void TProgressForm::Cancel()
{
    FThread->RequestStop();
    done(mrImportCancelled);
}

void TProgressForm::reject()
{
    Cancel();
}

void TProgressForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_IMPORT_PROGRESS:
        if (message.LParam > 0)
            FProgress->setValue(
                static_cast<int>((static_cast<std::intptr_t>(message.WParam) + 1) * 100 / message.LParam));
        break;
    case WM_IMPORT_DONE:
        done(mrImportFinished);
        break;
    case WM_IMPORT_CANCEL:
        Cancel();
        break;
    default:
        break;
    }
}

int ShowProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                     QWidget* parent)
{
    TProgressForm form(mainWindow, files, project, book, parent);
    return form.exec();
}

} // namespace pw
