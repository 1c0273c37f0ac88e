/*
 * Runs the update check in its own dialog. A TDownloadThread fetches a version file and release
 * notes into a fresh temporary folder and reports through FPort to HandleMessage. DownloadDone
 * collects the results, shows the notes and compares the downloaded version with this program's.
 * It then posts the outcome to FNotify, or shows a box on failure when there is no window to
 * notify. showEvent starts a check only while none has ended, and every close passes through done,
 * which stops a running thread first.
 */
#include "app/dialogs/frmUpdate.h"

#include "app/AppMessages.h"
#include "app/AppSettings.h"
#include "app/uDownloadThread.h"
#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "platform/WindowMessages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace pw {

TUpdateForm::TUpdateForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Update Center"));
    resize(460, 340);
    // Messages from the download thread reach HandleMessage through this port.
    FPort = new TMessagePort([this](TMessage& message) { HandleMessage(message); }, this);

    lbCurVersion = new QLabel(QStringLiteral("Current version:"), this);
    lblCurVerNum = new QLabel(GetFileVersionText(QCoreApplication::applicationFilePath(), true), this);
    lblNowVerNum = new QLabel(this);
    lblNowVerNum->hide();
    lblNewVersion = new QLabel(QStringLiteral("A new version is valid."), this);
    lblNewVersion->hide();
    lblDownloadNow = new QLabel(QStringLiteral("<a href=\"download\">Download Now</a>"), this);
    lblDownloadNow->hide();
    connect(lblDownloadNow, &QLabel::linkActivated, this, [] { OpenURL(UpdateDownloadPage()); });

    pc = new QStackedWidget(this);
    tsConnecting = new QWidget(pc);
    lblConnecting = new QLabel(QStringLiteral("Downloading updated information, please wait..."), tsConnecting);
    lblConnecting->setWordWrap(true);
    pbDownload = new QProgressBar(tsConnecting);
    pbDownload->setRange(0, 100);
    pbDownload->hide();
    auto* connectingLayout = new QVBoxLayout(tsConnecting);
    connectingLayout->addStretch();
    connectingLayout->addWidget(lblConnecting);
    connectingLayout->addWidget(pbDownload);
    connectingLayout->addStretch();
    tsVerInfo = new QWidget(pc);
    mmVerInfo = new QPlainTextEdit(tsVerInfo);
    mmVerInfo->setReadOnly(true);
    auto* infoLayout = new QVBoxLayout(tsVerInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(mmVerInfo);
    pc->addWidget(tsConnecting);
    pc->addWidget(tsVerInfo);

    cbxCheckUpdate = new QCheckBox(QStringLiteral("Check update when start the program."), this);
    cbxCheckUpdate->setChecked(Config().CheckUpdate);
    connect(cbxCheckUpdate, &QCheckBox::clicked, this, [](bool checked) {
        Config().CheckUpdate = checked;
        try {
            // The setting is stored as "-1" or "0". When saving fails the error is only logged,
            // and Config() keeps the new value for this run.
            SetConfigValue(QStringLiteral("CheckUpdate"), checked ? QStringLiteral("-1") : QStringLiteral("0"));
        } catch (const std::exception& error) {
            LogInfo(QStringLiteral("The update setting could not be saved: ") + QString::fromUtf8(error.what()));
        }
    });

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide(); // the window frame's close button stands in for it
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });

    auto* versions = new QGridLayout;
    versions->addWidget(lbCurVersion, 0, 0);
    versions->addWidget(lblCurVerNum, 0, 1);
    auto* newVersion = new QHBoxLayout;
    newVersion->addWidget(lblNewVersion);
    newVersion->addWidget(lblDownloadNow);
    newVersion->addWidget(lblNowVerNum);
    newVersion->addStretch();
    versions->addLayout(newVersion, 1, 0, 1, 2);
    versions->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbxCheckUpdate);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(pc, 1);
    layout->addLayout(buttons);
}

TUpdateForm::~TUpdateForm()
{
    StopThread();
}

// With a port set, results are posted there and no failure box is shown.
void TUpdateForm::SetNotifyWindow(TMessagePort* port)
{
    FNotify = port;
}

QString TUpdateForm::InfoFile() const
{
    return FFolder->filePath(QStringLiteral("update.ini"));
}

QString TUpdateForm::NotesFile() const
{
    return FFolder->filePath(QStringLiteral("whatsnew.xml"));
}

void TUpdateForm::StartCheck()
{
    // A check that is already running is not started again.
    if (FThread)
        return;
    // A fresh folder per check: only this run's files can count.
    FFolder = std::make_unique<QTemporaryDir>();
    FCheckDone = false;
    FNewer = false;
    pc->setCurrentWidget(tsConnecting);
    lblConnecting->setText(QStringLiteral("Downloading updated information, please wait..."));
    FThread = std::make_unique<TDownloadThread>(FPort);
    FThread->SetMark(true);
    // Info is added first and notes second, and DownloadDone reads Results in that order. Without
    // a valid folder nothing is added, and an empty Results then counts as the info not arriving.
    if (FFolder->isValid()) {
        FThread->AddDownload(UpdateInfoAddress(), InfoFile(), MaxInfoBytes);
        FThread->AddDownload(UpdateNotesAddress(), NotesFile(), MaxNotesBytes);
    } else {
        LogInfo(QStringLiteral("No temporary folder for the update check"));
    }
    FThread->start();
}

void TUpdateForm::StopThread()
{
    // Taken out first: a done message handled while waiting finds no thread.
    if (auto thread = std::move(FThread))
        thread->CancelAndWait();
}

void TUpdateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A check that already ended (the start-up check that found a newer
    // version) is shown as it is, never run again.
    if (!FCheckDone)
        StartCheck();
}

void TUpdateForm::done(int result)
{
    // Escape, the frame's close button and every button end here, so the thread is cancelled and
    // waited for before the dialog result is set.
    StopThread();
    QDialog::done(result);
}

void TUpdateForm::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_DOWNLOAD_FILE_START:
        pbDownload->setValue(0);
        pbDownload->show();
        break;
    case WM_DOWNLOAD_PROGRESS:
        if (message.LParam > 0)
            pbDownload->setValue(int(std::lround(double(message.WParam) * 100.0 / double(message.LParam))));
        break;
    case WM_DOWNLOAD_FILE_DONE:
        pbDownload->hide();
        break;
    case WM_DOWNLOAD_DONE:
        DownloadDone();
        break;
    default:
        break;
    }
}

void TUpdateForm::DownloadDone()
{
    // Moving the thread out makes a second done message return at once.
    auto thread = std::move(FThread);
    if (!thread)
        return;
    // The thread is waited for before Results is read, so the list is complete.
    WaitForThread(thread.get());
    const QList<bool> arrived = thread->Results();
    thread.reset();
    FCheckDone = true;

    // Only this run's version file counts, whatever happened to the notes.
    const bool infoArrived = !arrived.isEmpty() && arrived[0];
    // The notes page is shown only when the notes arrived and the file opens; at most
    // MaxNotesBytes are read.
    if (arrived.size() > 1 && arrived[1]) {
        QFile notes(NotesFile());
        if (notes.open(QIODevice::ReadOnly)) {
            pc->setCurrentWidget(tsVerInfo);
            mmVerInfo->setPlainText(QString::fromUtf8(notes.read(MaxNotesBytes)));
        }
    }
    if (infoArrived) {
        // An info file without that section and key gives an empty version.
        const QString version =
            IniReadString(InfoFile(), QStringLiteral("PagewrightStudio"), QStringLiteral("Version"), QString());
        lblNowVerNum->setText(version);
        lblNewVersion->setText(QStringLiteral("New version ") + version + QStringLiteral(" is valid."));
        // FNewer follows CompareVersion of the running program's version text and the downloaded
        // one. A failed check leaves the false set in StartCheck.
        FNewer = CompareVersion(lblCurVerNum->text(), version) == 2;
    } else {
        lblConnecting->setText(QStringLiteral("Failed to download updated information."));
    }
    lblNewVersion->setVisible(FNewer);
    lblDownloadNow->setVisible(FNewer);
    // The box opens without blocking and deletes itself when closed. With a window to notify, the
    // failure goes to that window instead.
    if (!infoArrived && !FNotify) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Information"),
                                    QStringLiteral("Failed to download updated information."), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    // The notified window learns whether the info arrived, and LParam is 1 when the downloaded
    // version is newer, else 0.
    if (FNotify)
        // 2: arrived, with the mark this window always sets.
        PostMessage(FNotify, WM_DOWNLOAD_DONE, infoArrived ? 2 : 0, FNewer ? 1 : 0);
}

} // namespace pw
