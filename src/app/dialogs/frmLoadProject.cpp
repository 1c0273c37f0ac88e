/*
 * Opens a project file on a worker thread behind a progress window. The thread runs the opener's
 * Open and then SplitAll, checking for interruption before and between them. It records success or
 * an error text instead of letting exceptions escape. The window turns WM_OPEN_PROGRESS into a
 * percentage and closes with 1 on WM_OPEN_DONE. It closes with 2 on a cancel or when the worker
 * ended with an error. Only after the window has closed does InstallInto copy the worker's project
 * and book into the caller's. ShowLoadProjectForm reports any failure in a message box.
 */
#include "app/dialogs/frmLoadProject.h"

#include "core/MorLog.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/WindowMessages.h"
#include "storage/ProSaver.h"
#include "storage/StorageMessages.h"

#include <QMessageBox>
#include <QProgressBar>

#include <exception>
#include <new>

namespace pw {

// ---- TLoadProjectThread ------------------------------------------------------

TLoadProjectThread::TLoadProjectThread(const QString& path, TMessagePort* window)
    : FPath(path), FOpener(std::make_unique<TProjectOpener>(window))
{
}

// Cancelling first makes the opener stop at its next check, so the waits that follow do not last
// through a whole open.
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
    // Results stay hidden unless run finished every step uninterrupted, so a half-opened project
    // is never handed out.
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
        // A cancel that arrives during SplitAll still counts as a failure, even when the opener
        // already holds a project and book.
        FSucceeded = !isInterruptionRequested() && FOpener->Project() && FOpener->Book();
    } catch (const std::bad_alloc&) {
        FError = QStringLiteral("Not enough memory to open the project.");
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what());
    }
    // A cancelled run leaves the error empty, so it is neither logged nor treated by WorkerEnded
    // as a failure.
    if (!FError.isEmpty())
        LogError(QStringLiteral("Failed to open the project \"") + FPath + QStringLiteral("\": ") + FError);
}

// ---- TLoadProjectForm --------------------------------------------------------

TLoadProjectForm::TLoadProjectForm(const QString& path, QWidget* parent)
    : TProgressWindow(tr("Load Project"), tr("Loading project, please wait..."), parent)
{
    setObjectName(QStringLiteral("TLoadProjectForm"));
    resize(389, 148);
    FThread = std::make_unique<TLoadProjectThread>(path, Port());
    WatchWorker(FThread.get());
}

TLoadProjectForm::~TLoadProjectForm()
{
    // Messages are ignored before the thread is destroyed, because its destructor waits for the
    // worker while this window is already being torn down.
    IgnoreMessages();
    FThread.reset();
}

void TLoadProjectForm::StartWork()
{
    FThread->start();
}

void TLoadProjectForm::Cancel()
{
    FThread->Cancel();
    // A thread that has already ended needs no waiting notice.
    if (FThread->isRunning())
        ShowCancelling();
    CloseAfterWorker(mrOpenCancelled);
}

void TLoadProjectForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_OPEN_PROGRESS:
        // For example, WParam 30 with LParam 120 gives 30 * 100 / 120 = 25 percent; a total of
        // zero or less leaves the bar as it is.
        if (message.LParam > 0)
            PbProgress()->setValue(static_cast<int>(static_cast<std::intptr_t>(message.WParam) * 100 / message.LParam));
        break;
    case WM_OPEN_DONE:
        // After a cancel, the pending close with 2 must not be replaced by 1.
        if (!Cancelling())
            CloseAfterWorker(mrOpenDone);
        break;
    default:
        break;
    }
}

void TLoadProjectForm::WorkerEnded()
{
    // A worker that failed sends no WM_OPEN_DONE; the window must not wait
    // for one.
    if (!FThread->Succeeded() && !FThread->ErrorText().isEmpty() && !Cancelling()) {
        FError = FThread->ErrorText();
        CloseAfterWorker(mrOpenCancelled);
    }
}

bool TLoadProjectForm::InstallInto(TPWProject& project, TMBook& book)
{
    // The wait applies only once the thread was started.
    if (Started())
        WaitForThread(FThread.get());
    // Copying needs all three: the window closed with 1, the thread has ended, and it succeeded.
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
