#pragma once

// Publishing: the open book laid out as a folder with an HTML page, the
// same packed into a ZIP archive, a self-contained program or a Mac
// application bundle, done on a worker thread that reports each step to
// the progress window.

#include <QString>
#include <QThread>

#include <memory>

class QTemporaryDir;

namespace pw {

class TMBook;
class TMChapter;
class TBasicVisualPageFileElement;
class TMessagePort;
class TPWProject;

enum TPublishKind : int { pkFolder = 0, pkZip = 1, pkProgram = 2, pkMacBundle = 3 };

class TPublishThread : public QThread {
    Q_OBJECT
public:
    // Takes copies of project and book; the caller's objects are never
    // changed. The window receives WM_PUBLISH_PROGRESS, WM_PUBLISH_DONE,
    // WM_PUBLISH_CANCELLED and WM_PUBLISH_ASK_CLEAR, and for a program
    // WM_PACK_PROGRESS and WM_PACK_DONE. Start the thread with start().
    TPublishThread(TMessagePort* window, const TPWProject& project, const TMBook& book, const QString& outputFolder,
                   const QString& bookName, int kind, QObject* parent = nullptr);
    // Waits for the thread to end.
    ~TPublishThread() override;

    // The lParam of the progress messages: 13, 14, pages + 22, 13.
    static int StepTotal(int kind, int pageCount);
    // A name that can only be one folder directly inside the output folder:
    // not blank, not "." or "..", without separators or NUL.
    static bool IsPlainFolderName(const QString& name);

    // Runs every step on the calling thread. Errors never escape: they go to
    // the log and end the publish with WM_PUBLISH_CANCELLED carrying the
    // error text (ErrorText).
    void Execute();

    // The thread's book copy, which the steps give the published names.
    const TMBook& Book() const { return *FBook; }
    QString ErrorText() const { return FErrorText; }

protected:
    void run() override;

private:
    // False when the publish ended early (cancelled or refused).
    bool RunPublishSteps();
    void Step(const char* name, int progress);
    void Progress(int step);
    void Cancelled(const QString& reason = QString());
    // The folder D checked to be, canonically, a direct child of the output
    // folder; raises PublishError otherwise.
    void CheckPublishFolder() const;
    // Asks the progress window; IDYES, IDNO or IDCANCEL.
    std::intptr_t AskClearFolder() const;

    void CreatePublishFolders(const QString& filesFolder) const;
    void CreatePublishMagXML(const QString& filesFolder) const;
    void CopyPublishPreloader(const QString& target) const;
    void CopyPublishPagewright(const QString& target) const;
    void CopyPublishIndexHtml(const QString& target) const;
    void FillHtmlTemplate(const QString& fileName) const;
    void CopyPublishHTMLFiles(const QString& filesFolder) const;
    void CopyPublishPages(const QString& filesFolder);
    void CopyPageFiles(const QString& filesFolder, TBasicVisualPageFileElement& element, const QString& p, int i) const;
    void CopyPublishDownloads(const QString& filesFolder);
    void CopyPublishNavbar(const QString& filesFolder) const;
    void CopyPublishNavBtn(const QString& filesFolder) const;
    void CopyPublishOtherFiles(const QString& filesFolder) const;
    // False when the archive was not made (the folder is kept).
    bool ZipPublishFiles();
    // Appends the staged publication folder to a copy of the player.
    void EXEPublishFiles(const QString& publication);

    TMessagePort* FWindow;
    std::unique_ptr<TPWProject> FProject;
    std::unique_ptr<TMBook> FBook;
    QString FOutputFolder;
    QString FBookName;
    int FKind;
    int FTotal = 0;
    QString FPublishFolder;
    // A program's publication is staged here, so the work folder stays as it was.
    std::unique_ptr<QTemporaryDir> FStaging;
    QString FErrorText;
};

} // namespace pw
