#include "app/dialogs/frmLoadProject.h"

#include "core/MorLog.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/WindowMessages.h"
#include "storage/ProSaver.h"
#include "storage/StorageMessages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <new>

namespace pw {

// ---- TLoadProjectThread ------------------------------------------------------

TLoadProjectThread::TLoadProjectThread(const QString& path, TMessagePort* window)
    : FPath(path), FOpener(std::make_unique<TProjectOpener>(window))
{
}

TLoadProjectThread::~TLoadProjectThread()
{
    Cancel();
    WaitForThread(this);
    wait();
}

void TLoadProjectThread::Cancel()
{
    requestInterruption();
    FOpener->SetCancelled(true);
}

TPWProject* TLoadProjectThread::Project() const
{
    return FSucceeded ? FOpener->Project() : nullptr;
}

TMBook* TLoadProjectThread::Book() const
{
    return FSucceeded ? FOpener->Book() : nullptr;
}

void TLoadProjectThread::run()
{
    // Nothing raised may leave the thread: the window learns of it instead.
    try {
        if (isInterruptionRequested())
            return;
        FOpener->Open(FPath);
        if (isInterruptionRequested())
            return;
        FOpener->SplitAll();
        FSucceeded = !isInterruptionRequested() && FOpener->Project() && FOpener->Book();
    } catch (const std::bad_alloc&) {
        FError = QStringLiteral("Not enough memory to open the project.");
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what());
    }
    if (!FError.isEmpty())
        LogError(QStringLiteral("Failed to open the project \"") + FPath + QStringLiteral("\": ") + FError);
}

// ---- TLoadProjectForm --------------------------------------------------------

TLoadProjectForm::TLoadProjectForm(const QString& path, QWidget* parent) : TSkinnedDialog(parent)
{
    setObjectName(QStringLiteral("TLoadProjectForm"));
    SetTitle(tr("Load Project"));
    FPort = new TMessagePort([this](TMessage& message) { HandleMessage(message); }, this);
    FLabel = new QLabel(tr("Loading project, please wait..."), ContentArea());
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
    resize(389, 148);
    connect(FCancel, &QPushButton::clicked, this, &TLoadProjectForm::Cancel);
    FThread = std::make_unique<TLoadProjectThread>(path, FPort);
    connect(FThread.get(), &QThread::finished, this, &TLoadProjectForm::ThreadEnded, Qt::QueuedConnection);
}

TLoadProjectForm::~TLoadProjectForm()
{
    // Messages that arrive while the worker ends find no window to change.
    FPort->SetHandler([](TMessage&) {});
    FThread.reset();
}

void TLoadProjectForm::showEvent(QShowEvent* event)
{
    TSkinnedDialog::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        FThread->start();
    }
}

void TLoadProjectForm::Cancel()
{
    FThread->Cancel();
    done(mrOpenCancelled);
}

void TLoadProjectForm::reject()
{
    Cancel();
}

void TLoadProjectForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_OPEN_PROGRESS:
        if (message.LParam > 0)
            FProgress->setValue(static_cast<int>(static_cast<std::intptr_t>(message.WParam) * 100 / message.LParam));
        break;
    case WM_OPEN_DONE:
        done(mrOpenDone);
        break;
    default:
        break;
    }
}

void TLoadProjectForm::ThreadEnded()
{
    // A worker that failed sends no WM_OPEN_DONE; the window must not wait
    // for one.
    if (!FThread->Succeeded() && !FThread->ErrorText().isEmpty() && isVisible()) {
        FError = FThread->ErrorText();
        done(mrOpenCancelled);
    }
}

bool TLoadProjectForm::InstallInto(TPWProject& project, TMBook& book)
{
    if (FStarted)
        WaitForThread(FThread.get());
    if (result() != mrOpenDone || !FThread->isFinished() || !FThread->Succeeded())
        return false;
    project.Assign(*FThread->Project());
    book.Assign(*FThread->Book());
    return true;
}

int ShowLoadProjectForm(const QString& path, TPWProject& project, TMBook& book, QWidget* parent)
{
    TLoadProjectForm form(path, parent);
    form.exec();
    if (form.InstallInto(project, book))
        return mrOpenDone;
    if (!form.ErrorText().isEmpty())
        QMessageBox::critical(parent, QStringLiteral("Error"), form.ErrorText());
    return mrOpenCancelled;
}

} // namespace pw
