#pragma once

#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace pw {

class TDownloadThread;
class TMessagePort;
struct TMessage;

// "Update Center": fetches the newest version number and the release notes
// from the addresses in "URL.cfg" and offers the download page when the
// server's version is newer. Downloads land in a private temporary folder;
// nothing downloaded is ever run.
class TUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
    ~TUpdateForm() override;

    // The window told by WM_DOWNLOAD_DONE when a check ends (lParam 1: a
    // newer version exists). Without one, a failed check shows a message.
    void SetNotifyWindow(TMessagePort* port);
    // Starts a check unless one is running.
    void StartCheck();

    bool Checking() const { return FThread != nullptr; }
    bool CheckDone() const { return FCheckDone; }
    bool NewerFound() const { return FNewer; }

    static constexpr qint64 MaxInfoBytes = 64 * 1024;
    static constexpr qint64 MaxNotesBytes = 1024 * 1024;

    QLabel* lbCurVersion = nullptr;
    QLabel* lblCurVerNum = nullptr;
    QLabel* lblNowVerNum = nullptr;
    QLabel* lblNewVersion = nullptr;
    QLabel* lblDownloadNow = nullptr;
    QStackedWidget* pc = nullptr;
    QWidget* tsConnecting = nullptr;
    QWidget* tsVerInfo = nullptr;
    QLabel* lblConnecting = nullptr;
    QProgressBar* pbDownload = nullptr;
    QPlainTextEdit* mmVerInfo = nullptr;
    QCheckBox* cbxCheckUpdate = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void HandleMessage(TMessage& message);
    void DownloadDone();
    void StopThread();
    QString InfoFile() const;
    QString NotesFile() const;

    TMessagePort* FPort = nullptr;
    QPointer<TMessagePort> FNotify;
    std::unique_ptr<TDownloadThread> FThread;
    std::unique_ptr<QTemporaryDir> FFolder;
    bool FCheckDone = false;
    bool FNewer = false;
};

} // namespace pw
