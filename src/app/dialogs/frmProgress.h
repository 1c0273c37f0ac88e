#pragma once

// The modal window that runs a media import and shows its progress.

#include "app/dialogs/ProgressWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace pw {

class TImportThread;
class TMBook;
class TPWProject;

// A file that the import did not take, or took only in part.
struct TImportProblem {
    QString File;
    QString Reason;
    bool Imported = false;
};

// The one message that tells the author about them.
QString ImportProblemsText(const QList<TImportProblem>& problems);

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

    TImportThread* Thread() const { return FThread.get(); }
    // In the order the worker met them.
    const QList<TImportProblem>& Problems() const { return FProblems; }

    // The import finishes the file it is on: the window says so and closes
    // with 2 when the worker has ended.
    void Cancel() override;

protected:
    void StartWork() override;
    // Receives WM_IMPORT_PROGRESS, WM_IMPORT_DONE, WM_IMPORT_CANCEL and
    // WM_IMPORT_PROBLEM.
    void HandleMessage(TMessage& message) override;

private:
    std::unique_ptr<TImportThread> FThread;
    bool FCancelRequested = false;
    QList<TImportProblem> FProblems;
};

// Shows the window modally until the import ends or is cancelled; gives its
// modal result, and in problems the files that were not imported or only in
// part.
int ShowProgressForm(TMessagePort* mainWindow, const QStringList& files, TPWProject& project, TMBook& book,
                     QWidget* parent = nullptr, QList<TImportProblem>* problems = nullptr);

} // namespace pw
