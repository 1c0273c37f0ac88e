/*
 * Runs a media import on a TImportThread behind a modal progress window. The constructor builds
 * the thread around this window's port, and StartWork starts it. The worker's WM_IMPORT_* messages
 * come back through HandleMessage, which moves the bar, collects problems and closes the window.
 * ShowProgressForm runs the window and copies the problems out after exec returns.
 */
#include "app/dialogs/frmProgress.h"

#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "platform/WindowMessages.h"

#include <QFileInfo>
#include <QProgressBar>

namespace pw {

TProgressForm::TProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                             QWidget* parent)
    : TProgressWindow(tr("Progress"), tr("Progressing file, please wait..."), parent)
{
    FThread = std::make_unique<TImportThread>(Port(), book, project, files, mainWindow);
    WatchWorker(FThread.get());
}

TProgressForm::~TProgressForm()
{
    IgnoreMessages();
    FThread.reset();
}

void TProgressForm::StartWork()
{
    FThread->start();
}

void TProgressForm::Cancel()
{
    FCancelRequested = true;
    FThread->RequestStop();
    if (FThread->isRunning())
        ShowCancelling();
    CloseAfterWorker(mrImportCancelled);
}

void TProgressForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_IMPORT_PROGRESS:
        // LParam is the file count and WParam the zero-based file index: index 0 of 4 gives 25 and
        // index 3 of 4 gives 100. A count of 0 leaves the bar alone rather than divide by zero.
        if (message.LParam > 0)
            PbProgress()->setValue(
                static_cast<int>((static_cast<std::intptr_t>(message.WParam) + 1) * 100 / message.LParam));
        break;
    case WM_IMPORT_DONE:
        // A done message that comes after Cancel still closes as cancelled, because
        // FCancelRequested stays set.
        CloseAfterWorker(FCancelRequested ? mrImportCancelled : mrImportFinished);
        break;
    case WM_IMPORT_CANCEL:
        Cancel();
        break;
    case WM_IMPORT_PROBLEM: {
        const QStringList texts = message.Data.toStringList();
        // Data carries file and reason as its first two strings, and value() gives an empty string
        // for any that is missing. A nonzero WParam marks a file imported in part.
        FProblems.append({texts.value(0), texts.value(1), message.WParam != 0});
        break;
    }
    default:
        break;
    }
}

QString ImportProblemsText(const QList<TImportProblem>& problems)
{
    QString skipped;
    QString partly;
    // Only the file name is kept, not its folder. For example, {"/a/b.mp3", "bad", false} adds
    // "\nb.mp3: bad" to the skipped list.
    for (const TImportProblem& problem : problems)
        (problem.Imported ? partly : skipped) +=
            QStringLiteral("\n") + QFileInfo(problem.File).fileName() + QStringLiteral(": ") + problem.Reason;
    QString text;
    if (!skipped.isEmpty())
        text += QStringLiteral("These files were not imported:") + skipped;
    if (!partly.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                QStringLiteral("These files were imported with problems:") + partly;
    return text;
}

int ShowProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                     QWidget* parent, QList<TImportProblem>* problems)
{
    TProgressForm form(mainWindow, files, project, book, parent);
    const int result = form.exec();
    if (problems)
        *problems = form.Problems();
    return result;
}

} // namespace pw
