#pragma once

// The modal window that runs a media import and shows its progress.

#include "ui/SkinnedDialog.h"

#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pw {

class TImportThread;
class TMBook;
class TMessagePort;
struct TMessage;
class TPWProject;

// Modal results: 1 when every file was processed, 2 when cancelled.
inline constexpr int mrImportFinished = 1;
inline constexpr int mrImportCancelled = 2;

class TProgressForm : public TSkinnedDialog {
    Q_OBJECT
public:
    // mainWindow receives WM_IMPORT_PAGE_ADDED for every page added.
    TProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                  QWidget* parent = nullptr);
    // Waits for the import to finish the file it is on.
    ~TProgressForm() override;

    // Receives WM_IMPORT_PROGRESS, WM_IMPORT_DONE and WM_IMPORT_CANCEL.
    TMessagePort* Port() const { return FPort; }
    QProgressBar* PbProgress() const { return FProgress; }
    QPushButton* BtnCancel() const { return FCancel; }

    void Cancel();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void HandleMessage(TMessage& message);

    TMessagePort* FPort = nullptr;
    QLabel* FLabel = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    std::unique_ptr<TImportThread> FThread;
    bool FStarted = false;
};

// Shows the window modally until the import ends or is cancelled; gives its
// modal result.
int ShowProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                     QWidget* parent = nullptr);

} // namespace pw
