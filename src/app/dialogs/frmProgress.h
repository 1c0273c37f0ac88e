#pragma once

// The modal window that runs a media import and shows its progress.

#include "app/dialogs/ProgressWindow.h"

#include <QStringList>

#include <memory>

namespace pw {

class TImportThread;
class TMBook;
class TPWProject;

// Modal results: 1 when every file was processed, 2 when cancelled.
inline constexpr int mrImportFinished = 1;
inline constexpr int mrImportCancelled = 2;

class TProgressForm : public TProgressWindow {
    Q_OBJECT
public:
    // mainWindow receives WM_IMPORT_PAGE_ADDED for every page added.
    TProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                  QWidget* parent = nullptr);
    // Waits for the import to finish the file it is on.
    ~TProgressForm() override;

    void Cancel() override;

protected:
    void StartWork() override;
    // Receives WM_IMPORT_PROGRESS, WM_IMPORT_DONE and WM_IMPORT_CANCEL.
    void HandleMessage(TMessage& message) override;

private:
    std::unique_ptr<TImportThread> FThread;
};

// Shows the window modally until the import ends or is cancelled; gives its
// modal result.
int ShowProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                     QWidget* parent = nullptr);

} // namespace pw
