#pragma once

// The modal window that opens a project file behind a progress bar while a
// worker unpacks it into the work folder.

#include "app/dialogs/ProgressWindow.h"

#include <QString>
#include <QThread>

#include <memory>

namespace pw {

class TMBook;
class TPWProject;
class TProjectOpener;

// Modal results: 1 when the project was opened, 2 when cancelled or failed.
inline constexpr int mrOpenDone = 1;
inline constexpr int mrOpenCancelled = 2;

// Reads the project file into a project and book of its own; the window's
// thread takes them over once this thread has ended.
class TLoadProjectThread : public QThread {
    Q_OBJECT
public:
    // window receives WM_OPEN_PROGRESS, WM_OPEN_DONE and WM_OPEN_EXETITLE.
    TLoadProjectThread(const QString& path, TMessagePort* window);
    // Asks the opener to stop and waits for it.
    ~TLoadProjectThread() override;

    void Cancel();
    // After the thread has ended: true when the whole file was opened.
    bool Succeeded() const { return FSucceeded; }
    // After the thread has ended: why opening failed, empty otherwise.
    const QString& ErrorText() const { return FError; }
    // The opened project and book; null until opening succeeded.
    TPWProject* Project() const;
    TMBook* Book() const;

protected:
    void run() override;

private:
    QString FPath;
    std::unique_ptr<TProjectOpener> FOpener;
    bool FSucceeded = false;
    QString FError;
};

class TLoadProjectForm : public TProgressWindow {
    Q_OBJECT
public:
    explicit TLoadProjectForm(const QString& path, QWidget* parent = nullptr);
    ~TLoadProjectForm() override;

    TLoadProjectThread* Thread() const { return FThread.get(); }
    // Why opening failed, once the window has closed on a failure.
    const QString& ErrorText() const { return FError; }

    // Waits for the worker to end; then copies what it opened into project
    // and book when the window closed with 1 and the worker succeeded.
    // False, leaving both alone, otherwise.
    bool InstallInto(TPWProject& project, TMBook& book);

    // The opener stops at its next check: the window says so and closes
    // with 2 when the worker has ended.
    void Cancel() override;

protected:
    void StartWork() override;
    // Receives WM_OPEN_PROGRESS and WM_OPEN_DONE.
    void HandleMessage(TMessage& message) override;
    void WorkerEnded() override;

private:
    std::unique_ptr<TLoadProjectThread> FThread;
    QString FError;
};

// Opens a project file behind the window. 1 when it was opened and
// installed into project and book, 2 when cancelled or failed (they are
// then left as they were); a failure is shown in an error box.
int ShowLoadProjectForm(const QString& path, TPWProject& project, TMBook& book, QWidget* parent = nullptr);

} // namespace pw
