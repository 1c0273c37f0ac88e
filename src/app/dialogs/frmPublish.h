#pragma once

// The modal window that runs a publication on its worker thread and shows
// its progress.

#include "app/dialogs/ProgressWindow.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pw {

class TMBook;
class TPWProject;
class TPublishThread;
struct TMessage;

// Modal results: 1 when the publication finished, 2 when it was cancelled
// or failed.
inline constexpr int mrPublishFinished = 1;
inline constexpr int mrPublishCancelled = 2;

class TPublishForm : public TProgressWindow {
    Q_OBJECT
public:
    // The question whether a publish folder that is not empty may be
    // cleared; gives IDYES, IDNO or IDCANCEL.
    using TQuestion = std::function<std::intptr_t(QWidget* owner, const QString& text)>;
    // Shows the error that ended a publication.
    using TNotice = std::function<void(QWidget* owner, const QString& text)>;

    // The thread takes its own copies of project and book when the window
    // first shows.
    TPublishForm(const TPWProject& project, const TMBook& book, const QString& outputFolder, const QString& bookName,
                 int kind, QWidget* parent = nullptr);
    // Waits for the publication to end, handling events meanwhile.
    ~TPublishForm() override;

    // The text of the error that ended the publication, else empty.
    QString ErrorText() const { return FErrorText; }

    // Replace the message boxes (tests answer without a screen).
    void SetQuestion(TQuestion question) { FQuestion = std::move(question); }
    void SetErrorNotice(TNotice notice) { FErrorNotice = std::move(notice); }

    // The publish thread does not stop inside a step: the window says so
    // and closes with 2 when the thread has ended.
    void Cancel() override;

protected:
    void StartWork() override;
    void HandleMessage(TMessage& message) override;

private:
    void ThreadFinished();
    bool ThreadRunning() const;

    const TPWProject& FProject;
    const TMBook& FBook;
    QString FOutputFolder;
    QString FBookName;
    int FKind;
    std::unique_ptr<TPublishThread> FThread;
    bool FCancelRequested = false;
    QString FErrorText;
    TQuestion FQuestion;
    TNotice FErrorNotice;
};

// Shows the publish window modally until the publication ends; gives its
// modal result.
int ShowPublishForm(const TPWProject& project, const TMBook& book, const QString& outputFolder, const QString& bookName,
                    int kind, QWidget* parent = nullptr);

} // namespace pw
