/*
 * Runs a publication on a TPublishThread behind a modal progress window. The thread is made and
 * started only in StartWork, and its messages arrive through HandleMessage. HandleMessage moves
 * the bar, answers the clear-folder question through FQuestion and closes the window on done or
 * failure. A cancel only marks FCancelRequested and waits; the window then closes from
 * ThreadFinished, or from the thread's own last message, with mrPublishCancelled.
 */
#include "app/dialogs/frmPublish.h"

#include "platform/WindowMessages.h"
#include "publish/PublishMessages.h"
#include "publish/uPublishThread.h"
#include "storage/StorageMessages.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace pw {

namespace {

std::intptr_t AskInformation(QWidget* owner, const QString& text)
{
    // Closing the box without pressing a button also ends in IDCANCEL.
    switch (QMessageBox::information(owner, QStringLiteral("Information"), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

void ShowError(QWidget* owner, const QString& text)
{
    QMessageBox::critical(owner, QStringLiteral("Error"), text);
}

} // namespace

TPublishForm::TPublishForm(const TPWProject& project, const TMBook& book, const QString& outputFolder,
                           const QString& bookName, int kind, QWidget* parent)
    : TProgressWindow(tr("Publish"), tr("Publishing, please wait..."), parent), FProject(project), FBook(book),
      FOutputFolder(outputFolder), FBookName(bookName), FKind(kind), FQuestion(AskInformation), FErrorNotice(ShowError)
{
    resize(433, 159);
}

TPublishForm::~TPublishForm()
{
    // Nobody is left to ask: a question now cancels, and progress finds no
    // window to change.
    Port()->SetHandler([](TMessage& message) {
        if (message.Msg == WM_PUBLISH_ASK_CLEAR)
            message.Result = IDCANCEL;
    });
    if (FThread)
        WaitForThread(FThread.get());
    FThread.reset();
}

void TPublishForm::StartWork()
{
    FThread = std::make_unique<TPublishThread>(Port(), FProject, FBook, FOutputFolder, FBookName, FKind);
    // finished is emitted from the worker thread; the queued connection runs ThreadFinished on
    // this window's thread.
    connect(FThread.get(), &QThread::finished, this, &TPublishForm::ThreadFinished, Qt::QueuedConnection);
    FThread->start();
}

bool TPublishForm::ThreadRunning() const
{
    // Before StartWork there is no thread, so this gives false and a cancel closes at once.
    return FThread && !FThread->isFinished();
}

void TPublishForm::Cancel()
{
    FCancelRequested = true;
    if (!ThreadRunning()) {
        done(mrPublishCancelled);
        return;
    }
    // Closing now would leave the author in a window that cannot be used
    // until the thread ends; the modal window waits instead.
    Message()->setText(tr("Cancelling, please wait for the current step to end..."));
    BtnCancel()->setEnabled(false);
}

void TPublishForm::ThreadFinished()
{
    // This closes only for a requested cancel. A window already closed by a done message is no
    // longer visible and is left alone.
    if (FCancelRequested && isVisible())
        done(mrPublishCancelled);
}

void TPublishForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_PUBLISH_PROGRESS:
        if (message.LParam > 0)
            PbProgress()->setValue(static_cast<int>(
                std::min<std::intptr_t>(100, (static_cast<std::intptr_t>(message.WParam) + 1) * 100 / message.LParam)));
        break;
    case WM_PACK_PROGRESS:
        // Packing gives no total, so each message adds one and the bar stops at 99 until the done
        // message.
        if (PbProgress()->value() < 99)
            PbProgress()->setValue(PbProgress()->value() + 1);
        break;
    case WM_PUBLISH_ASK_CLEAR:
        // Once a cancel has been asked for, the question is answered IDCANCEL without showing
        // anything.
        message.Result = FCancelRequested ? IDCANCEL : FQuestion(this, message.Data.toString());
        break;
    case WM_PUBLISH_DONE:
        done(FCancelRequested ? mrPublishCancelled : mrPublishFinished);
        break;
    case WM_PUBLISH_CANCELLED:
        FErrorText = message.Data.toString();
        // The error is kept for ErrorText in every case. It is shown only when it has text and the
        // author did not cancel.
        if (!FErrorText.isEmpty() && !FCancelRequested)
            FErrorNotice(this, FErrorText);
        done(mrPublishCancelled);
        break;
    default:
        break;
    }
}

int ShowPublishForm(const TPWProject& project, const TMBook& book, const QString& outputFolder, const QString& bookName,
                    int kind, QWidget* parent)
{
    TPublishForm form(project, book, outputFolder, bookName, kind, parent);
    return form.exec();
}

} // namespace pw
