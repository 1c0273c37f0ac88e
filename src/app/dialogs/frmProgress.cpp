#include "app/dialogs/frmProgress.h"

#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "platform/WindowMessages.h"

#include <QProgressBar>

namespace pw {

TProgressForm::TProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                             QWidget* parent)
    : TProgressWindow(tr("Progress"), tr("Progressing file, please wait..."), parent)
{
    FThread = std::make_unique<TImportThread>(Port(), book, project, files, mainWindow);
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
    FThread->RequestStop();
    done(mrImportCancelled);
}

void TProgressForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_IMPORT_PROGRESS:
        if (message.LParam > 0)
            PbProgress()->setValue(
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
