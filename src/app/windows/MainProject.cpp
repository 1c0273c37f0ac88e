/*
 * Runs the Publish tab and the project commands: new, open, save, save as and save as theme.
 * Questions to the author go through the FProjectPrompts function objects that
 * InstallDefaultPrompts fills with dialogs. Change tracking compares a SHA-256 digest of the
 * serialized project, book and contents with the digest MarkProjectSaved stores after each new,
 * open or save. TInputWatcher and a 300 ms single-shot timer refresh the title's change mark after
 * input. ConnectProject installs all of this and must run after the File menu and the Publish tab
 * widgets exist, as it connects them.
 */
#include "app/windows/Main.h"

#include "app/MainDefaults.h"
#include "app/ShockwaveEx.h"
#include "app/WorkFolder.h"
#include "app/dialogs/SettingDialogs.h"
#include "app/dialogs/frmAbout.h"
#include "app/dialogs/frmLoadProject.h"
#include "app/dialogs/frmPublish.h"
#include "app/dialogs/frmPublishEnd.h"
#include "app/windows/MainWidgets.h"
#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "model/ProjectToBook.h"
#include "model/TocFile.h"
#include "platform/Paths.h"
#include "publish/uPublishThread.h"
#include "storage/ProSaver.h"
#include "ui/WidgetUtils.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

// Shown by both file dialogs; the save dialog adds the "pw" suffix itself.
const QString ProjectFilter = QStringLiteral("Pagewright Project(*.pw)");
const QString DefaultOutputName = QStringLiteral("magazine");
// The proposal gives up after this many taken names and keeps the last.
constexpr int MaxOutputNameTries = 100000;

// An empty folder yields "/".
QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Tells the window about the author's input anywhere in the program, after
// which the title's change mark may need a refresh.
class TInputWatcher : public QObject {
public:
    // The callback runs for each qualifying event of any watched object.
    TInputWatcher(std::function<void()> onInput, QObject* parent) : QObject(parent), FOnInput(std::move(onInput)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the end of a click or key press, a drop or a wheel turn counts as input; moves and
        // presses alone do not.
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Drop:
        case QEvent::Wheel:
            FOnInput();
            break;
        default:
            break;
        }
        // Hands on to the base filter, so no event is eaten.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnInput;
};

QAction* FindAction(QMenu* menu, const QString& caption)
{
    // First action whose text matches exactly, shortcut ampersands included; nullptr when none.
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ Publish tab

QWidget* TMainForm::BuildPublishTab()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsPublish"));
    PnlOutputSetting = new QWidget(sheet);
    PnlOutputSetting->setObjectName(QStringLiteral("PnlOutputSetting"));
    PnlOutputSetting->setFixedWidth(560);

    auto* kinds = new QWidget(PnlOutputSetting);
    auto* kindLayout = new QHBoxLayout(kinds);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    // Exclusive group: checking one kind unchecks the others, and HTML starts checked.
    auto* kindGroup = new QButtonGroup(this);
    BtnPublishHTML = NewButton(QStringLiteral("BtnPublishHTML"), QStringLiteral("HTML"), kinds);
    BtnPublishZIP = NewButton(QStringLiteral("BtnPublishZIP"), QStringLiteral("ZIP"), kinds);
    BtnPublishEXE = NewButton(QStringLiteral("BtnPublishEXE"), QStringLiteral("EXE"), kinds);
    for (QPushButton* button : {BtnPublishHTML, BtnPublishZIP, BtnPublishEXE}) {
        button->setCheckable(true);
        button->setMinimumHeight(44);
        kindGroup->addButton(button);
        kindLayout->addWidget(button);
    }
    kindGroup->setExclusive(true);
    BtnPublishHTML->setChecked(true);
    // The publish pipeline can build a Mac bundle, but the window offers no such kind.
    BtnPublishMac = NewButton(QStringLiteral("BtnPublishMac"), QStringLiteral("Mac application"), kinds);
    BtnPublishMac->hide();

    auto edit = [this](const QString& name, const QString& text) {
        auto* line = new QLineEdit(text, PnlOutputSetting);
        line->setObjectName(name);
        return line;
    };
    EdtFilePath = edit(QStringLiteral("EdtFilePath"), QString());
    // Read-only, so the folder changes only through the browse button.
    EdtFilePath->setReadOnly(true);
    EdtFilePathButton = NewButton(QStringLiteral("EdtFilePathButton"), QStringLiteral("..."), PnlOutputSetting);
    EdtFilePathButton->setToolTip(QStringLiteral("Select Directory"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(EdtFilePath, 1);
    folderRow->addWidget(EdtFilePathButton);
    EdtFileName = edit(QStringLiteral("EdtFileName"), DefaultOutputName);

    auto* meta = new QGroupBox(QStringLiteral("HTML Meta Settings"), PnlOutputSetting);
    meta->setObjectName(QStringLiteral("GbHtmlMeta"));
    GbHtmlMeta = meta;
    EdtTagTitle = edit(QStringLiteral("EdtTagTitle"), QStringLiteral("Pagewright"));
    EdtTagKeywords = edit(QStringLiteral("EdtTagKeywords"), QString());
    EdtTagDescription = edit(QStringLiteral("EdtTagDescription"), QString());
    auto* metaLayout = new QFormLayout(meta);
    metaLayout->addRow(QStringLiteral("Title"), EdtTagTitle);
    metaLayout->addRow(QStringLiteral("Keywords"), EdtTagKeywords);
    metaLayout->addRow(QStringLiteral("Description"), EdtTagDescription);

    auto* options = new QGroupBox(QStringLiteral("Options"), PnlOutputSetting);
    options->setObjectName(QStringLiteral("GbOptions"));
    GbOptions = options;
    EdtExeTitle = edit(QStringLiteral("EdtExeTitle"), QStringLiteral("Flash Player"));
    auto* autorun = new QCheckBox(QStringLiteral("Generate auto-run file for CD"), options);
    autorun->setObjectName(QStringLiteral("CbAutorun"));
    autorun->setChecked(true);
    // Shown checked and disabled: BtnStartClick writes the autorun files for every EXE publish.
    autorun->setEnabled(false);
    auto* optionsLayout = new QFormLayout(options);
    optionsLayout->addRow(QStringLiteral("EXE Title"), EdtExeTitle);
    optionsLayout->addRow(QString(), autorun);
    // Hidden until the EXE kind is chosen; BtnPublishHTMLClick swaps it with the meta box.
    options->hide();

    BtnStart = NewButton(QStringLiteral("BtnStart"), QStringLiteral("Publish"), PnlOutputSetting);
    BtnStart->setMinimumHeight(34);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Output format"), kinds);
    form->addRow(QStringLiteral("Output folder"), folderRow);
    form->addRow(QStringLiteral("Name"), EdtFileName);
    auto* panelLayout = new QVBoxLayout(PnlOutputSetting);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(12);
    panelLayout->addLayout(form);
    panelLayout->addWidget(meta);
    panelLayout->addWidget(options);
    panelLayout->addWidget(BtnStart, 0, Qt::AlignRight);

    // Centred across, at one third of the free height.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(PnlOutputSetting);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(2);
    return sheet;
}

void TMainForm::BtnPublishHTMLClick()
{
    // Any of the three kind buttons runs this; only EXE shows the options, the other two show the
    // meta box.
    const bool program = BtnPublishEXE->isChecked();
    GbHtmlMeta->setVisible(!program);
    GbOptions->setVisible(program);
}

void TMainForm::EdtFilePathButtonClick()
{
    // The browse starts at the current folder, and a cancel leaves edit and configuration alone;
    // the choice goes to the configuration, not the project.
    QString folder = EdtFilePath->text();
    if (!FProjectPrompts.BrowseFolder(QStringLiteral("Select Directory"), folder))
        return;
    EdtFilePath->setText(folder);
    Config().OutputPath = folder;
}

void TMainForm::EdtTagTitleChange()
{
    // All three tags are copied on any edit's change; EdtExeTitle's edits also run this, but
    // exetitle is taken only by BtnStartClick.
    FProject->tag_title = EdtTagTitle->text();
    FProject->tag_description = EdtTagDescription->text();
    FProject->tag_keywords = EdtTagKeywords->text();
}

void TMainForm::ProjectToPublishTab()
{
    // Blocked so each setText does not run EdtTagTitleChange, which would copy the edits still
    // holding old text over the project's other tags before they are shown.
    const QSignalBlocker quietTitle(EdtTagTitle);
    const QSignalBlocker quietKeywords(EdtTagKeywords);
    const QSignalBlocker quietDescription(EdtTagDescription);
    EdtTagTitle->setText(FProject->tag_title);
    EdtTagKeywords->setText(FProject->tag_keywords);
    EdtTagDescription->setText(FProject->tag_description);
    EdtExeTitle->setText(FProject->exetitle);
}

void TMainForm::SuggestOutputName()
{
    const QString output = WithSlash(EdtFilePath->text());
    // With "magazine" and "magazine1" present in the folder, the name becomes "magazine2".
    QString name = DefaultOutputName;
    // Anything of the name counts as taken, a file as well as a folder.
    for (int n = 1; n < MaxOutputNameTries && QFileInfo(output + name).exists(); ++n)
        name = DefaultOutputName + QString::number(n);
    EdtFileName->setText(name);
}

void TMainForm::BtnStartClick()
{
    // Neither ZIP nor EXE checked means the HTML kind, published as a plain folder.
    FPublishKind = BtnPublishZIP->isChecked() ? pkZip : BtnPublishEXE->isChecked() ? pkProgram : pkFolder;
    const QString name = EdtFileName->text();
    // Checked before the folder, so a bad name never creates anything.
    if (!TPublishThread::IsPlainFolderName(name)) {
        FProjectPrompts.Notify(QStringLiteral("Information"),
                               QStringLiteral("Please enter a name without \"/\" or \"\\\" for the publication; it "
                                              "becomes a folder in the output folder."));
        return;
    }
    const QString output = EdtFilePath->text().trimmed();
    if (output.isEmpty()) {
        FProjectPrompts.Notify(QStringLiteral("Information"), QStringLiteral("Please choose an output folder."));
        return;
    }
    const QString target = WithSlash(output) + name;
    // The output folder and the target with every missing level: the
    // default output folder may lie below folders a fresh home lacks.
    if (!QFileInfo::exists(target))
        QDir().mkpath(target);
    // Also catches a failed mkpath and a file already holding the name.
    if (!QFileInfo(target).isDir()) {
        FProjectPrompts.Notify(QStringLiteral("Information"),
                               QStringLiteral("Dir ") + Quoted(target) + QStringLiteral(" do not exist."));
        LogInfo(QStringLiteral("Ourput Dir ") + Quoted(target) + QStringLiteral(" do not exist."));
        return;
    }
    // exetitle is stored only here, at publish time.
    if (FPublishKind == pkProgram)
        FProject->exetitle = EdtExeTitle->text();

    LogInfo(QStringLiteral("====== Start publish ======"));
    // Writes the contents tree to its XML first, as SaveProjectTo does, so edited titles reach the
    // publication.
    OutlineToXML();
    const int kind = FPublishKind;
    // The trust file, autorun files and end form follow only a finished publish; anything else
    // just logs the end.
    if (FProjectPrompts.PublishForm(*FProject, *FOpenBook, output, name, kind) == mrPublishFinished) {
        const QString d = TPublishEndForm::PublishFolder(output, name);
        try {
            // The publication's own folder is trusted, not the whole output folder.
            AddToFlashPlayerTrust(GetFlashPlayerTrustFile(), TPublishEndForm::PublishedFile(output, name, kind));
        } catch (const std::exception& error) {
            // A trust file failure is only logged; the publication still counts as done.
            LogError(QStringLiteral("The Flash Player trust file could not be written: ") +
                     QString::fromUtf8(error.what()));
        }
        if (kind == pkProgram) {
            try {
                WriteAutorunFiles(d, d + name + QStringLiteral(".exe"),
                                  ProgramFolder() + QStringLiteral("skin/en/ico/pgw.ico"));
            } catch (const std::exception& error) {
                // An autorun failure is shown to the author, and the end form still follows.
                ReportError(error);
            }
        }
        FProjectPrompts.PublishEndForm(output, name, kind);
    }
    LogInfo(QStringLiteral("====== End publish ======"));
}

// ------------------------------------------------------- project commands

void TMainForm::miNewClick()
{
    // Cancel in the save question leaves the current project untouched.
    if (!CheckSaveChanges())
        return;
    DisposePreview();
    BtnAddFileClick();
    PcTemplate->setCurrentWidget(tsViewer);
    FPageIndex = 0;
    VsOutline->clear();
    NewProject();
}

void TMainForm::NewProject()
{
    // The work folder is emptied and refilled before the new book is made.
    DeleteWorkFolder();
    CreateTempFolders();
    CopyResourceFolders();
    // Cleared before the assignment below destroys the old book, so no moment holds a pointer into
    // it.
    FChapter = nullptr;
    FOpenBook = std::make_unique<TMBook>();
    // FMainBackground and FChapter point into the new book and live only as long as FOpenBook.
    FMainBackground = FOpenBook->background.get();
    FChapter = InitBookDefaults(*FOpenBook);
    FProject = CreateDefaultProject();
    InitGalleries();
    ProjectToUI();
    ProjectToPublishTab();
    ReloadPageViewer();
    BuildDesignerMovies();
    CopyVideoSkin();
    // Last, so the digest describes the finished fresh project and it counts as unchanged.
    MarkProjectSaved();
}

void TMainForm::miOpenClick()
{
    if (!CheckSaveChanges())
        return;
    const QString fileName = FProjectPrompts.OpenProjectFile(Config().ProjectPath);
    // An empty name means the dialog was cancelled; nothing has been torn down yet.
    if (fileName.isEmpty())
        return;
    DisposePreview();
    BtnAddFileClick();
    PcTemplate->setCurrentWidget(tsViewer);
    FPageIndex = 0;
    // From here the old project's files are gone, so each later path ends with a loaded or a fresh
    // project.
    DeleteWorkFolder();
    CreateTempFolders();
    CopyResourceFolders();
    if (!LoadProject(fileName)) {
        // The work folder no longer holds the old book's files.
        VsOutline->clear();
        NewProject();
        return;
    }
    ProjectToUI();
    ProjectToPublishTab();
    ReloadPageViewer();
    BuildDesignerMovies();
    Outline2VirtualTV();
    CopyVideoSkin();
    SelectProjectTheme();
    MarkProjectSaved();
}

bool TMainForm::LoadProject(const QString& path)
{
    // The opening window fills objects of its own, so a cancel or a failure
    // leaves nothing half installed.
    auto project = std::make_unique<TPWProject>();
    auto book = std::make_unique<TMBook>();
    int opened = 0;
    {
        TWorkerScope working(*this);
        opened = FProjectPrompts.LoadProjectForm(path, *project, *book);
    }
    // Any result but 1 leaves the current objects as they are.
    if (opened != 1)
        return false;
    // Cleared before the old book goes, as in NewProject.
    FChapter = nullptr;
    FOpenBook = std::move(book);
    FMainBackground = FOpenBook->background.get();
    // A book without chapters gets a new one, so FChapter is set after every load.
    FChapter = FOpenBook->Chapters->Count() > 0 ? FOpenBook->Chapters->GetItem(0) : FOpenBook->Chapters->Add();
    FProject = std::move(project);
    // Recorded so SaveProject later writes back to the opened file.
    FProject->SetProjectFile(path);
    return true;
}

void TMainForm::miSaveClick()
{
    SaveProject();
}

bool TMainForm::SaveProject()
{
    // A project that was never saved or opened asks for its file first.
    if (FProject->ProjectFile().trimmed().isEmpty())
        return SaveProjectAs();
    // A failed write keeps the old digest, so the project still counts as changed.
    if (!SaveProjectTo(FProject->ProjectFile()))
        return false;
    MarkProjectSaved();
    return true;
}

bool TMainForm::SaveProjectAs()
{
    QString fileName = FProjectPrompts.SaveProjectFile(Config().ProjectPath);
    if (fileName.isEmpty())
        return false;
    // "book" becomes "book.pw", while "book.v2" keeps its suffix.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pw");
    // The dialog skips its own overwrite question, so it is asked here; No stops the save.
    if (QFileInfo::exists(fileName) &&
        !FProjectPrompts.AskYesNo(QStringLiteral("File exist, do you want to replace it?")))
        return false;
    const QString folder = QFileInfo(fileName).absolutePath();
    // A folder that cannot be stored in the configuration is still kept for this session.
    try {
        SetConfigValue(QStringLiteral("ProjectPath"), folder);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("The project folder could not be stored: ") + QString::fromUtf8(error.what()));
        Config().ProjectPath = folder;
    }
    // On failure the project keeps its old file name and its changed state.
    if (!SaveProjectTo(fileName))
        return false;
    FProject->SetProjectFile(fileName);
    MarkProjectSaved();
    return true;
}

QByteArray TMainForm::ProjectState() const
{
    // SHA-256 over three parts in a fixed order: the project stream, the book with the project
    // merged in, and the contents list.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    try {
        QBuffer project;
        project.open(QIODevice::WriteOnly);
        FProject->SaveToStream(project);
        digest.addData(project.data());
        // A copy, so merging the project does not touch the live book.
        TMBook book;
        book.Assign(*FOpenBook);
        pw::ProjectToBook(*FProject, book);
        digest.addData(book.SaveToBytes(bsmProject));
        digest.addData(TocToBytes(OutlineItems()));
    } catch (const std::exception& error) {
        // What cannot be written cannot be known to be saved.
        LogError(QStringLiteral("[Changes] ") + QString::fromUtf8(error.what()));
        // The empty array marks the failure for IsProjectModified.
        return {};
    }
    return digest.result();
}

bool TMainForm::IsProjectModified() const
{
    const QByteArray state = ProjectState();
    // An empty state counts as changed, so a failed serialization always leads to the save
    // question.
    return state.isEmpty() || state != FSavedState;
}

void TMainForm::MarkProjectSaved()
{
    FSavedState = ProjectState();
    UpdateWindowTitle();
}

// True when the caller may go on and discard the project.
bool TMainForm::CheckSaveChanges()
{
    // Before the window's first show nothing is asked.
    if (!FFirstShowDone || !IsProjectModified())
        return true;
    switch (FProjectPrompts.AskSaveChanges(QStringLiteral("Save changes to the project?"))) {
    case TSaveChangesAnswer::Yes:
        // A failed or cancelled save returns false and stops the caller.
        return SaveProject();
    case TSaveChangesAnswer::No:
        return true;
    case TSaveChangesAnswer::Cancel:
        break;
    }
    // Cancel stops the caller.
    return false;
}

void TMainForm::UpdateWindowTitle()
{
    const QString file = FProject ? FProject->ProjectFile() : QString();
    const QString name = file.trimmed().isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).fileName();
    // Each call serializes and hashes the whole project, which is why input reaches it through the
    // timer.
    const bool modified = FFirstShowDone && IsProjectModified();
    const QString product = TAboutForm::ProductName();
    // "[*]" is Qt's placeholder for the mark that setWindowModified shows or hides; the label gets
    // an explicit "*" instead.
    setWindowTitle(name + QStringLiteral("[*] - ") + product);
    setWindowModified(modified);
    lbTitle->setText(name + (modified ? QStringLiteral("*") : QString()) + QStringLiteral(" - ") + product);
}

void TMainForm::ScheduleTitleUpdate()
{
    // A running timer is not restarted, so a burst of input gives one refresh 300 ms after its
    // first event; before the first show nothing is scheduled.
    if (FFirstShowDone && !FTitleTimer->isActive())
        FTitleTimer->start();
}

bool TMainForm::SaveProjectTo(const QString& fileName)
{
    // Both XML files are built in the work folder and removed afterwards, whether or not the pack
    // succeeded.
    const QString projectXml = GetWorkFolder(true) + QStringLiteral("proj.xml");
    const QString bookXml = GetWorkFolder(true) + QStringLiteral("magproj.xml");
    bool saved = false;
    // Titles edited in the contents tree reach "toc.xml" only when written out.
    OutlineToXML();
    try {
        FProject->SaveToFile(projectXml);
        FOpenBook->SaveToFile(bookXml);
        PackProjectFile(fileName, projectXml, bookXml);
        saved = true;
    } catch (const std::exception& error) {
        // Errors are shown to the author and give false.
        ReportError(error);
    }
    QFile::remove(projectXml);
    QFile::remove(bookXml);
    return saved;
}

void TMainForm::PackProjectFile(const QString& fileName, const QString& projectXml, const QString& bookXml)
{
    // The container begins with the project XML; the previous file stays
    // until the new one is complete.
    TProjectSaver saver;
    saver.SetFileName(fileName);
    saver.SetPrefixFile(projectXml);
    saver.LoadXmlFiles(projectXml, bookXml);
    saver.Save();
}

void TMainForm::miSaveAsTemplateClick()
{
    QString name;
    // Anything but 1 from the form is a cancel.
    if (FProjectPrompts.SaveAsTemplateForm(name) != 1)
        return;
    if (!TPublishThread::IsPlainFolderName(name)) {
        FProjectPrompts.Notify(QStringLiteral("Information"),
                               QStringLiteral("Please enter a theme name without \"/\" or \"\\\"."));
        return;
    }
    try {
        const QString folder = ProgramFolder() + QStringLiteral("res/templates/custom/");
        // A failed mkpath becomes the command's error, reported below.
        if (!QDir().mkpath(folder))
            throw std::runtime_error("Cannot create the folder " + Quoted(folder).toStdString());
        const QString themeFile = folder + name + QStringLiteral(".xml");
        const QString picture = folder + name + QStringLiteral(".jpg");
        // An old picture of the same name goes first, so a failed grab leaves no picture rather
        // than a stale one.
        QFile::remove(picture);
        if (PcMain->currentWidget() == tsDesign) {
            // The designer's current view is scaled to fit 240 by 180 keeping its proportions; a
            // write failure is only logged and the theme is still saved.
            const QImage shot = SWF->grab().toImage();
            if (!shot.scaled(240, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(picture, "JPG"))
                LogError(QStringLiteral("The theme picture could not be written: ") + Quoted(picture));
        } else {
            // Outside the design tab a stock picture is copied.
            QFile::copy(ProgramFolder() + QStringLiteral("res/other/custom.jpg"), picture);
        }
        TPWProject theme;
        // A copy, so FProject keeps its own background file name.
        theme.Assign(*FProject);
        theme.background->filename = theme.background->filenamesrc;
        theme.SaveToFile(themeFile);
    } catch (const std::exception& error) {
        ReportError(error);
        return;
    }
    {
        // Filled with signals blocked, so the single explicit CbxCategoryChange loads the category
        // once; without a "custom" entry findText gives -1 and the selection clears.
        const QSignalBlocker quiet(cbxCategory);
        cbxCategory->clear();
        cbxCategory->addItems(ListThemeCategories());
        cbxCategory->setCurrentIndex(cbxCategory->findText(QStringLiteral("custom")));
    }
    CbxCategoryChange();
}

void TMainForm::ReportError(const std::exception& error)
{
    // Logs and shows the message; the "Error" caption gets the critical box from Notify.
    const QString text = QString::fromUtf8(error.what());
    LogError(text);
    FProjectPrompts.Notify(QStringLiteral("Error"), text);
}

// ---------------------------------------------------------------- wiring

void TMainForm::InstallDefaultPrompts()
{
    // Each prompt is a member function object; replacing one changes how every command asks,
    // without touching the commands.
    FProjectPrompts.OpenProjectFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), folder, ProjectFilter);
    };
    FProjectPrompts.SaveProjectFile = [this](const QString& folder) {
        QFileDialog dialog(this, QStringLiteral("Save As"), folder, ProjectFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pw"));
        // The replace question is asked by the command itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Empty when cancelled or nothing chosen, which callers take as cancel.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    FProjectPrompts.BrowseFolder = [](const QString& title, QString& folder) {
        return BrowseForFolder(title, QString(), folder);
    };
    FProjectPrompts.AskYesNo = [this](const QString& text) {
        // Yes gives true; No or closing the box gives false.
        return QMessageBox::information(this, QStringLiteral("Information"), text,
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    FProjectPrompts.Notify = [this](const QString& caption, const QString& text) {
        if (caption == QLatin1String("Error"))
            QMessageBox::critical(this, caption, text);
        else
            QMessageBox::information(this, caption, text);
    };
    FProjectPrompts.LoadProjectForm = [this](const QString& path, TPWProject& project, TMBook& book) {
        return ShowLoadProjectForm(path, project, book, this);
    };
    FProjectPrompts.SaveAsTemplateForm = [this](QString& name) { return ShowSaveAsTemplateForm(name, this); };
    FProjectPrompts.PublishForm = [this](const TPWProject& project, const TMBook& book, const QString& outputFolder,
                                         const QString& bookName, int kind) {
        return ShowPublishForm(project, book, outputFolder, bookName, kind, this);
    };
    FProjectPrompts.PublishEndForm = [this](const QString& outputFolder, const QString& bookName, int kind) {
        return ShowPublishEndForm(outputFolder, bookName, kind, this);
    };
    FProjectPrompts.AskSaveChanges = [this](const QString& text) {
        // Closing the box counts as Cancel.
        switch (QMessageBox::information(this, QStringLiteral("Information"), text,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return TSaveChangesAnswer::Yes;
        case QMessageBox::No:
            return TSaveChangesAnswer::No;
        default:
            return TSaveChangesAnswer::Cancel;
        }
    };
}

bool TMainForm::HandleProjectMessage(TMessage&)
{
    // Handles no messages; false for each.
    return false;
}

void TMainForm::ConnectProject()
{
    InstallDefaultPrompts();
    // Single shot at 300 ms; ScheduleTitleUpdate starts it.
    FTitleTimer = new QTimer(this);
    FTitleTimer->setSingleShot(true);
    FTitleTimer->setInterval(300);
    connect(FTitleTimer, &QTimer::timeout, this, [this] {
        // A modal window may have a worker writing into the book: not now.
        if (QApplication::activeModalWidget())
            FTitleTimer->start();
        else
            UpdateWindowTitle();
    });
    // Installed on the application object, so input to any window of the program is seen.
    QCoreApplication::instance()->installEventFilter(
        AddWindowHook(new TInputWatcher([this] { ScheduleTitleUpdate(); }, this)));
    // "Save As..." has no handler here because SaveProjectAs returns bool and does not fit the
    // void member pointer; it gets its own connection below.
    const std::pair<const char*, void (TMainForm::*)()> commands[] = {
        {"New", &TMainForm::miNewClick},
        {"Open", &TMainForm::miOpenClick},
        {"Save", &TMainForm::miSaveClick},
        {"Save As...", nullptr},
        {"Save As Theme...", &TMainForm::miSaveAsTemplateClick},
    };
    for (const auto& command : commands) {
        // Copied out: clang before 16 cannot capture a structured binding in a lambda.
        const auto handler = command.second;
        QAction* action = FindAction(pmFile, QString::fromLatin1(command.first));
        if (!action)
            continue;
        // Found actions are enabled; a caption not in the File menu is skipped silently.
        action->setEnabled(true);
        if (handler)
            connect(action, &QAction::triggered, this,
                    [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
        else
            connect(action, &QAction::triggered, this, [this] { RunCommand([this] { SaveProjectAs(); }); });
    }

    // All three kind buttons run the same switch between the meta box and the options.
    for (QPushButton* button : {BtnPublishHTML, BtnPublishZIP, BtnPublishEXE})
        connect(button, &QPushButton::clicked, this, [this] { RunCommand([this] { BtnPublishHTMLClick(); }); });
    // The browse button runs without RunCommand.
    connect(EdtFilePathButton, &QPushButton::clicked, this, &TMainForm::EdtFilePathButtonClick);
    for (QLineEdit* edit : {EdtTagTitle, EdtTagKeywords, EdtTagDescription, EdtExeTitle})
        connect(edit, &QLineEdit::textChanged, this, &TMainForm::EdtTagTitleChange);
    connect(BtnStart, &QPushButton::clicked, this, [this] { RunCommand([this] { BtnStartClick(); }); });
    // Runs after the tab button's own handler, which may refuse the tab.
    connect(btnPublish, &QPushButton::clicked, this, [this] {
        // On each visit the name is reset to the first free one.
        if (PcMain->currentWidget() == tsPublish)
            SuggestOutputName();
    });
}

} // namespace pw
