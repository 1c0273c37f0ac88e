/*
 * Shows what can be done with a finished publication: run or open the published file, open the
 * publish folder, or mail the result. All paths come from PublishFolder and PublishedFile, built
 * from the output folder, book name and publish kind. A zip publication is mailed with its own
 * archive. Other kinds are first packed into a new temporary folder from NewMailArchiveFolder,
 * which stays on disk until DeleteMailArchives runs at application quit.
 */
#include "app/dialogs/frmPublishEnd.h"

#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "publish/PublishHelpers.h"
#include "publish/uPublishThread.h"
#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace pw {

namespace {

std::vector<std::unique_ptr<QTemporaryDir>>& MailFolders()
{
    // Each QTemporaryDir removes its folder when it is destroyed, so holding them here keeps every
    // mail archive on disk until the list is cleared.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString NewMailArchiveFolder()
{
    auto& folders = MailFolders();
    // The quit hook is connected when the list is empty, and only when an application object
    // exists to emit aboutToQuit.
    if (folders.empty() && QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { DeleteMailArchives(); });
    // QTemporaryDir replaces the XXXXXX with a unique part, so each call gets a folder of its own.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pagewright-mail-XXXXXX"));
    // An empty string tells the caller that no folder could be made.
    if (!folder->isValid())
        return {};
    folders.push_back(std::move(folder));
    // The trailing slash lets callers append a file name directly.
    return WithSlash(folders.back()->path());
}

void DeleteMailArchives()
{
    MailFolders().clear();
}

TPublishEndForm::TPublishEndForm(const QString& outputFolder, const QString& bookName, int kind, QWidget* parent)
    : TSkinnedDialog(parent), FOutputFolder(outputFolder), FBookName(bookName), FKind(kind)
{
    SetTitle(tr("Published Successfully"));
    auto* group = new QGroupBox(tr("What to do next?"), ContentArea());
    FEmail = new QPushButton(tr("Email"), group);
    FEmail->setObjectName(QStringLiteral("BtnEmail"));
    FEmail->setToolTip(tr("Email the output files to your friends."));
    FBrowse = new QPushButton(tr("Open output folder"), group);
    FBrowse->setObjectName(QStringLiteral("btnBrowse"));
    FViewIt = new QPushButton(tr("View it"), group);
    FViewIt->setObjectName(QStringLiteral("BtnViewIt"));
    auto* actions = new QHBoxLayout(group);
    for (QPushButton* button : {FViewIt, FBrowse, FEmail}) {
        button->setMinimumHeight(40);
        actions->addWidget(button);
    }
    FClose = new QPushButton(tr("Close"), ContentArea());
    FClose->setObjectName(QStringLiteral("btnCancel"));
    SkinCommandButton(FClose);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FClose);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(FViewIt, &QPushButton::clicked, this, &TPublishEndForm::BtnViewItClick);
    connect(FBrowse, &QPushButton::clicked, this, &TPublishEndForm::BtnBrowseClick);
    connect(FEmail, &QPushButton::clicked, this, &TPublishEndForm::BtnEmailClick);
    connect(FClose, &QPushButton::clicked, this, [this] { done(2); });
}

QString TPublishEndForm::PublishFolder(const QString& outputFolder, const QString& bookName)
{
    // For "/out" and "Book" this gives "/out/Book/"; WithSlash adds a slash only when the output
    // folder lacks one.
    return WithSlash(outputFolder) + bookName + QLatin1Char('/');
}

QString TPublishEndForm::PublishedFile(const QString& outputFolder, const QString& bookName, int kind)
{
    const QString d = PublishFolder(outputFolder, bookName);
    // With output "/out" and book "Book": pkZip gives "/out/Book/Book.zip", pkProgram gives
    // "/out/Book/Book.exe", and any other kind gives "/out/Book/index.html".
    switch (kind) {
    case pkZip:
        return d + bookName + QStringLiteral(".zip");
    case pkProgram:
        return d + bookName + QStringLiteral(".exe");
    default:
        return d + QStringLiteral("index.html");
    }
}

void TPublishEndForm::BtnViewItClick()
{
    const QString file = PublishedFile(FOutputFolder, FBookName, FKind);
    // The published program is run, as opening it from the desktop would;
    // it opens its own book in the browser and ends, with an error status
    // when it could not.
    if (FKind == pkProgram) {
        const QString folder = PublishFolder(FOutputFolder, FBookName);
        // The callback gets the process result and reports only when ProgramFailureText gives a
        // failure text. It then logs the text and shows it through the failure box.
        StartProgramWatched(file, {}, folder, DesktopOpenWatchMs(),
                            [file, failed = OpenFailureBox(this)](const TProcessResult& result) {
                                const QString failure = ProgramFailureText(result);
                                if (failure.isEmpty())
                                    return;
                                const QString text = OpenFailureText(file, QStringLiteral("it ") + failure);
                                LogError(text);
                                failed(text);
                            });
        return;
    }
    // Any other kind hands the published file to OpenFolder, with the failure box to report an
    // error.
    OpenFolder(file, OpenFailureBox(this));
}

void TPublishEndForm::BtnBrowseClick()
{
    OpenInExplorer(PublishFolder(FOutputFolder, FBookName), false, OpenFailureBox(this));
}

void TPublishEndForm::BtnEmailClick()
{
    const QString d = PublishFolder(FOutputFolder, FBookName);
    const QString zipName = FBookName + QStringLiteral(".zip");
    QString archive = d + zipName;
    // A zip publication already has its archive at d + zipName, so that file is attached as it is.
    if (FKind != pkZip) {
        // Made outside the publication, so it neither lands in the folder
        // the author publishes nor packs an earlier mail archive.
        const QString folder = NewMailArchiveFolder();
        if (folder.isEmpty()) {
            LogError(QStringLiteral("No temporary folder for the mail archive"));
            return;
        }
        archive = folder + zipName;
        // A program publication packs only its .exe. Other kinds pass an empty name, which packs
        // the whole publish folder.
        MakeMailArchive(archive, FKind == pkProgram ? FBookName + QStringLiteral(".exe") : QString());
    }
    FMailArchive = archive;
    SendMail(this, {archive});
}

bool TPublishEndForm::MakeMailArchive(const QString& archive, const QString& fileName)
{
    const QString d = PublishFolder(FOutputFolder, FBookName);
    // Without the publish folder there is nothing to pack, and the archiver is not run.
    if (!QFileInfo(d).isDir()) {
        LogError(QStringLiteral("The publish folder is missing: \"") + d + QLatin1Char('"'));
        return false;
    }
    ArchiveFiles(ProgramFolder() + QStringLiteral("morz.dll"), fileName, archive, d);
    // Success is judged by whether the archive file exists afterwards, not by anything
    // ArchiveFiles reports.
    return QFileInfo(archive).isFile();
}

int ShowPublishEndForm(const QString& outputFolder, const QString& bookName, int kind, QWidget* parent)
{
    TPublishEndForm form(outputFolder, bookName, kind, parent);
    return form.exec();
}

} // namespace pw
