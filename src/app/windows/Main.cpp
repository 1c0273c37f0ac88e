/*
 * Builds the borderless main window. It has a gradient header with menus, tab buttons and window
 * controls, an import bar, and a stack of File, Page, Design and Publish sheets; the single page
 * gallery PvPage moves between the File and Page sheets. The constructor lays out the widgets,
 * then wires the page list, designer, design, player layout and project parts, whose message
 * handlers get first claim in HandleMessage. Start-up work runs once, on the first show: work
 * folders, resources, galleries, the default theme and the update check. Closing waits for a
 * running worker and asks about unsaved changes, and destruction removes the work folder only if
 * that first show completed.
 */
#include "app/windows/Main.h"

#include "app/AppMessages.h"
#include "app/AppSettings.h"
#include "app/MainDefaults.h"
#include "app/ShockwaveEx.h"
#include "app/WorkFolder.h"
#include "app/dialogs/ProgressWindow.h"
#include "app/dialogs/frmAbout.h"
#include "app/dialogs/frmUpdate.h"
#include "app/windows/MainWidgets.h"
#include "app/windows/VsEditors.h"
#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "ui/WidgetUtils.h"
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace pw {

namespace {

// Selectors go by object name, so the names given with setObjectName in this file must match them.
// Renaming a widget silently drops its styling.
const char* const mainStyleSheet = R"(
#TMainForm { background: #eef1f5; }
#Image4 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #34689f, stop:1 #234d7d); }
#Image4 QLabel { color: white; }
#lbTitle { font-size: 17px; font-weight: bold; }
#Image4 QPushButton { color: white; background: transparent; border: none; padding: 6px 9px; font-size: 13px; }
#Image4 QPushButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }
#Image4 QPushButton:checked { background: #eef1f5; color: #234d7d; font-weight: bold;
    border-top-left-radius: 6px; border-top-right-radius: 6px; }
#pnlImportBar { background: #dfe5ec; border-bottom: 1px solid #c3ccd7; }
QListWidget, QTreeWidget { background: white; border: 1px solid #c3ccd7; }
#SWFPage, #SWF { background: #5d6773; color: #e8ecf1; border: 1px solid #47505a; font-size: 13px; }
#BtnImport_Big { font-size: 15px; padding: 14px 28px; background: #34689f; color: white; border-radius: 6px; }
#BtnImport_Big:hover { background: #3f78b5; }
#BtnApplyChange, #BtnStart { background: #34689f; color: white; border-radius: 4px; padding: 5px 18px; }
#BtnApplyChange:disabled, #BtnStart:disabled { background: #9fb3c9; }
#BtnPublishHTML:checked, #BtnPublishZIP:checked, #BtnPublishEXE:checked, #BtnPublishMac:checked {
    background: #34689f; color: white; border: 1px solid #234d7d; border-radius: 4px; font-weight: bold; }
QGroupBox { font-weight: bold; }
)";

} // namespace

// The window has no system frame, so this class itself provides the header drag, the window
// buttons and the rounded mask.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TMainForm"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(mainStyleSheet));
    resize(DesignedWidth, DesignedHeight);
    // FPort is the single receiver for window messages, routed to HandleMessage. It is also the
    // notify target handed to the update form.
    FPort = new TMessagePort([this](TMessage& message) { HandleMessage(message); }, this);

    // The hint bubble that points at BtnApplyChange. Its Checked flag means the author asked not
    // to see the hint again, and ShowApplyChangeHint stays silent while it is set.
    ToolTip = new TMorToolTip(this);
    ToolTip->Duration = 4000;
    ToolTip->AnimationType = batNone;
    ToolTip->Checked = false;
    ToolTip->AutoPosition = false;
    ToolTip->ArrowPos = bapTopRight;
    ToolTip->MsgType = bmtNone;
    ToolTip->OnClick = [this](QObject* sender, int param) { ToolTipClick(sender, param); };

    BuildHeader();
    pnlImportBar = new QWidget(this);
    pnlImportBar->setObjectName(QStringLiteral("pnlImportBar"));
    pnlImportBar->setAttribute(Qt::WA_StyledBackground);
    BtnImport = NewButton(QStringLiteral("BtnImport"), QStringLiteral("Import"), pnlImportBar);
    BtnDeleteFile = NewButton(QStringLiteral("BtnDeleteFile"), QStringLiteral("Delete"), pnlImportBar);
    TbPageThumb2 = NewThumbSlider(QStringLiteral("TbPageThumb2"), pnlImportBar);
    auto* barLayout = new QHBoxLayout(pnlImportBar);
    barLayout->setContentsMargins(12, 6, 12, 6);
    barLayout->addWidget(BtnImport);
    barLayout->addWidget(BtnDeleteFile);
    barLayout->addStretch();
    barLayout->addWidget(new QLabel(QStringLiteral("Thumbnail size"), pnlImportBar));
    barLayout->addWidget(TbPageThumb2);

    // Created with the form as parent. MovePageList later puts it into tsFile or pnlPageList.
    PvPage = NewGallery(QStringLiteral("PvPage"), QSize(120, 160), this);
    PvPage->setSelectionMode(QAbstractItemView::ExtendedSelection);

    PcMain = new QStackedWidget(this);
    PcMain->setObjectName(QStringLiteral("PcMain"));
    tsFile = BuildFileTab();
    tsPage = BuildPageTab();
    tsDesign = BuildDesignTab();
    tsPublish = BuildPublishTab();
    for (QWidget* sheet : {tsFile, tsPage, tsDesign, tsPublish})
        PcMain->addWidget(sheet);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image4);
    layout->addWidget(pnlImportBar);
    layout->addWidget(PcMain, 1);

    // Selecting the File sheet first also moves PvPage into it and checks BtnAddFile.
    SelectTabSheet(tsFile);
    // The book and default project exist from here on, before the connections are made and before
    // the first show fills the galleries.
    FormCreate();
    ConnectPageList();
    ConnectDesigner();
    ConnectDesign();
    ConnectPlayerLayout();
    ConnectProject();
}

TMainForm::~TMainForm()
{
    // Hooks are held by QPointer, so one destroyed elsewhere reads as null, and deleting null does
    // nothing.
    for (const QPointer<QObject>& hook : FWindowHooks)
        delete hook.data();
    FWindowHooks.clear();
    // Runs before QWidget's destructor deletes the children, so CbxNavBarFile still exists when
    // FormDestroy clears it.
    FormDestroy();
}

// Keeps the hook for deletion in the destructor and returns it, so a caller can create and
// register it in one expression.
QObject* TMainForm::AddWindowHook(QObject* hook)
{
    FWindowHooks.push_back(hook);
    return hook;
}

void TMainForm::BuildHeader()
{
    Image4 = new QWidget(this);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setAttribute(Qt::WA_StyledBackground);
    Image4->setFixedHeight(58);
    // Both the header and the title label are filtered, so that a press on either starts a window
    // drag (see eventFilter).
    Image4->installEventFilter(this);
    lbTitle = new QLabel(Image4);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->installEventFilter(this);
    // The title names the project; a long name is cut, never widens the window.
    lbTitle->setMinimumWidth(40);

    btnFile = NewButton(QStringLiteral("btnFile"), QStringLiteral("File \u25BE"), Image4);
    btnHelp = NewButton(QStringLiteral("btnHelp"), QStringLiteral("Help \u25BE"), Image4);
    pmFile = new QMenu(this);
    for (const char* caption : {"New", "Open", "Save", "Save As...", "Save As Theme..."})
        pmFile->addAction(QString::fromLatin1(caption))->setEnabled(false); // the project commands come later
    pmFile->addSeparator();
    // Exit and the close button both go through RunCommand and then close(), so closeEvent's
    // worker and save checks apply to both.
    connect(pmFile->addAction(QStringLiteral("Exit")), &QAction::triggered, this,
            [this] { RunCommand([this] { close(); }); });
    pmHelp = new QMenu(this);
    connect(pmHelp->addAction(QStringLiteral("Help")), &QAction::triggered, this, &TMainForm::MiHelpDocumentClick);
    connect(pmHelp->addAction(QStringLiteral("Check For Update")), &QAction::triggered, this,
            &TMainForm::MiUpdateClick);
    connect(pmHelp->addAction(QStringLiteral("About")), &QAction::triggered, this, [] { ShowAboutForm(); });
    connect(btnFile, &QPushButton::clicked, this, [this] { DropDownMenu(btnFile, pmFile); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { DropDownMenu(btnHelp, pmHelp); });

    BtnAddFile = NewButton(QStringLiteral("BtnAddFile"), QStringLiteral("Import"), Image4);
    btnPage = NewButton(QStringLiteral("btnPage"), QStringLiteral("Page"), Image4);
    BtnDesign = NewButton(QStringLiteral("BtnDesign"), QStringLiteral("Design"), Image4);
    btnPublish = NewButton(QStringLiteral("btnPublish"), QStringLiteral("Publish"), Image4);
    // The exclusive group keeps one tab button checked. SelectTabSheet checks the matching one
    // when a sheet is chosen from code.
    auto* tabs = new QButtonGroup(this);
    for (QPushButton* button : {BtnAddFile, btnPage, BtnDesign, btnPublish}) {
        button->setCheckable(true);
        button->setMinimumWidth(70);
        tabs->addButton(button);
    }
    tabs->setExclusive(true);
    connect(BtnAddFile, &QPushButton::clicked, this, &TMainForm::BtnAddFileClick);
    connect(btnPage, &QPushButton::clicked, this, &TMainForm::BtnPageClick);
    connect(BtnDesign, &QPushButton::clicked, this, &TMainForm::BtnDesignClick);
    connect(btnPublish, &QPushButton::clicked, this, &TMainForm::BtnPublishClick);

    btnMin = NewButton(QStringLiteral("btnMin"), QStringLiteral("\u2013"), Image4);
    btnMax = NewButton(QStringLiteral("btnMax"), QStringLiteral("\u25A1"), Image4);
    // Hidden until the window is maximised. MaxScreenExecute and RestoreScreenExecute swap btnMax
    // and this button.
    btnRestore = NewButton(QStringLiteral("btnRestore"), QStringLiteral("\u2750"), Image4);
    btnClose = NewButton(QStringLiteral("btnClose"), QStringLiteral("\u2715"), Image4);
    btnRestore->hide();
    connect(btnMin, &QPushButton::clicked, this, &TMainForm::MinScreenExecute);
    connect(btnMax, &QPushButton::clicked, this, &TMainForm::MaxScreenExecute);
    connect(btnRestore, &QPushButton::clicked, this, &TMainForm::RestoreScreenExecute);
    connect(btnClose, &QPushButton::clicked, this, [this] { RunCommand([this] { close(); }); });

    auto* layout = new QHBoxLayout(Image4);
    layout->setContentsMargins(16, 0, 6, 0);
    layout->setSpacing(2);
    layout->addWidget(lbTitle);
    layout->addSpacing(10);
    layout->addWidget(btnFile, 0, Qt::AlignVCenter);
    layout->addWidget(btnHelp, 0, Qt::AlignVCenter);
    layout->addStretch();
    // The tab buttons sit at the header's bottom edge, where the checked one's light background
    // and rounded top meet the sheet area below.
    for (QPushButton* button : {BtnAddFile, btnPage, BtnDesign, btnPublish})
        layout->addWidget(button, 0, Qt::AlignBottom);
    layout->addStretch();
    for (QPushButton* button : {btnMin, btnMax, btnRestore, btnClose})
        layout->addWidget(button, 0, Qt::AlignTop);
}

// ------------------------------------------------------------------ lifecycle

void TMainForm::FormCreate()
{
    // FMainBackground is a raw pointer into the book's background. FormDestroy therefore clears it
    // and FChapter before resetting the book.
    FOpenBook = std::make_unique<TMBook>();
    FMainBackground = FOpenBook->background.get();
    FChapter = InitBookDefaults(*FOpenBook);
    FProject = CreateDefaultProject();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as a restore from minimised, do not repeat the start-up work.
    if (FShown)
        return;
    FShown = true;
    // An error stops only the rest of the first show; the window stays.
    try {
        FormShow();
    } catch (const std::exception& error) {
        LogInfo(QStringLiteral("[Main window]: Error: ") + QString::fromUtf8(error.what()));
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(error.what()));
    }
}

void TMainForm::FormShow()
{
    // The mask is set before the resize, and resizeEvent rebuilds it for the new size.
    FormResizeExecute();
    if (const QScreen* screen = this->screen()) {
        // The designed size is adapted to the screen, and the window is centred on it.
        resize(MainWindowSize(QSize(DesignedWidth, DesignedHeight), screen->geometry().size()));
        move(screen->geometry().center() - rect().center());
    }
    LoadChangeHintSetting();
    LoadConfig();
    // The old work folder is deleted before the temp folders are created and the resources copied,
    // so nothing from an earlier run is left behind.
    DeleteWorkFolder();
    CreateTempFolders();
    CopyResourceFolders();
    InitGalleries();
    ProjectToUI();
    CopyVideoSkin();
    lbTitle->setText(TAboutForm::ProductName());
    // Set only after every step above has succeeded. After an exception FormDestroy leaves the
    // work folder and BtnPublishClick applies nothing.
    FFirstShowDone = true;
    // The theme and defaults applied during start-up are not counted as unsaved edits.
    MarkProjectSaved();
    StartUpdateCheck();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A worker still writes into the book and the work folder: it is
    // cancelled, and the window closes once it has ended and its window has
    // cleared away what it left.
    if (WorkerRunning()) {
        // The close is refused for now. Each visible progress window that is not already
        // cancelling is asked to cancel.
        event->ignore();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* worker = qobject_cast<TProgressWindow*>(window);
                worker && worker->isVisible() && !worker->Cancelling())
                worker->Cancel();
        // Only one retry is queued, however often the user tries to close. The retry clears the
        // flag and calls close() again, which checks for the worker once more.
        if (!FCloseAfterWorker) {
            FCloseAfterWorker = true;
            RunCommand([this] {
                FCloseAfterWorker = false;
                close();
            });
        }
        return;
    }
    // When CheckSaveChanges returns false, the window stays open.
    if (!CheckSaveChanges()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TMainForm::FormDestroy()
{
    FUpdateForm.reset();
    FChapter = nullptr;
    FMainBackground = nullptr;
    FOpenBook.reset();
    FProject.reset();
    // Only a work folder set up by a completed first show is deleted.
    if (FFirstShowDone)
        DeleteWorkFolder();
    CbxNavBarFile->clear();
    FreeConfig();
}

void TMainForm::FormResizeExecute()
{
    QPainterPath shape;
    // A window mask does not follow the size, so the 6-pixel rounded outline is rebuilt on every
    // resize.
    shape.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 6, 6);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResizeExecute();
}

void TMainForm::mousePressEvent(QMouseEvent* event)
{
    // The bare window surface minimises, as the title bar's button does.
    if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr)
        MinScreenExecute();
    QWidget::mousePressEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The borderless window moves when dragged by its header.
    if ((watched == Image4 || watched == lbTitle) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowState() == Qt::WindowNoState &&
        windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::HandOver(const QString& text)
{
    LogInfo(QStringLiteral("A second start handed over: ") + text);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::HandleMessage(TMessage& message)
{
    // The part handlers are tried in this order, and the first that claims the message ends the
    // handling.
    if (HandlePageListMessage(message) || HandleDesignerMessage(message) || HandleDesignMessage(message) ||
        HandleProjectMessage(message))
        return;
    // A remaining message opens the update form only when it is hidden and the message is a
    // finished download with wParam 2 and lParam 1.
    if (message.Msg == WM_DOWNLOAD_DONE && message.WParam == 2 && message.LParam == 1 && FUpdateForm &&
        !FUpdateForm->isVisible())
        FUpdateForm->open();
}

void TMainForm::StartUpdateCheck()
{
    if (!Config().CheckUpdate)
        return;
    // The form is created once and reused for later checks, modal for the whole application.
    if (!FUpdateForm) {
        FUpdateForm = std::make_unique<TUpdateForm>(this);
        FUpdateForm->setWindowModality(Qt::ApplicationModal);
    }
    // The notify port is set again before each check.
    FUpdateForm->SetNotifyWindow(FPort);
    FUpdateForm->StartCheck();
}

// ------------------------------------------------------------------ galleries

void TMainForm::InitGalleries()
{
    // Resets the zoom and drag state before the galleries are refilled.
    FZoomTaken = false;
    FPageDragging = false;
    FillGalleries();
    SetDefaultLayout();
    SelectDefaultTheme();
}

void TMainForm::FillGalleries()
{
    for (int i = 0; i < gbCustom->count(); ++i)
        gbCustom->setItemEnabled(i, true);
    EdtFilePath->setText(Config().OutputPath);

    {
        // The blocker keeps the change handler from firing on every item as the list is refilled.
        // CbxCategoryChange then runs once, explicitly. If "theme" is missing, findText gives -1
        // and max picks index 0.
        const QSignalBlocker quiet(cbxCategory);
        cbxCategory->clear();
        cbxCategory->addItems(ListThemeCategories());
        cbxCategory->setCurrentIndex(std::max(0, cbxCategory->findText(QStringLiteral("theme"))));
    }
    CbxCategoryChange();
    FillGallery(pvNavBtn, ListNavButtonSets());
    FillGallery(pvButtonLayout, ListLayouts());
    FillGallery(PVEffect, ListEffects());
    CbxNavBarFile->clear();
    for (const TGalleryItem& item : ListNavBars())
        CbxNavBarFile->addItem(QIcon(RedTransparentPicture(item.Picture)), item.Caption, item.Picture);
    // Selects the first nav bar, or nothing when the list is empty.
    CbxNavBarFile->setCurrentIndex(CbxNavBarFile->count() > 0 ? 0 : -1);
    FillGallery(PVPreloader, ListPreloaders());
    {
        const QSignalBlocker quiet(CbxElemCategory);
        CbxElemCategory->clear();
        CbxElemCategory->addItems(ListElemCategories());
        CbxElemCategory->setCurrentIndex(std::max(0, CbxElemCategory->findText(QStringLiteral("funny"))));
    }
    CbxElemCategoryChange();
}

void TMainForm::SetDefaultLayout()
{
    FProject->layoutfile = InstallDefaultLayout();
}

void TMainForm::SelectDefaultTheme()
{
    // When no default theme is found, FThemeIndex keeps its earlier value, and the check below
    // stops an index beyond the list.
    const int found = FindDefaultTheme(FThemes);
    if (found >= 0)
        FThemeIndex = found;
    if (FThemeIndex >= FThemes.size())
        return;
    const QFileInfo picture(FThemes[FThemeIndex].Picture);
    // The theme file sits beside its picture with the same base name: for example
    // "themes/blue.png" gives "themes/blue.xml".
    const QString themeFile = picture.path() + QLatin1Char('/') + picture.completeBaseName() + QStringLiteral(".xml");
    if (QFileInfo(themeFile).isFile()) {
        // A damaged theme leaves the project's defaults, as a missing one
        // does, so that the rest of the start still runs.
        try {
            pw::ApplyFullTheme(FProject, themeFile);
        } catch (const std::exception& error) {
            const QString text = QStringLiteral("The theme \"%1\" could not be loaded, the default settings are used "
                                                "instead.\n%2")
                                     .arg(QFileInfo(themeFile).completeBaseName(), QString::fromUtf8(error.what()));
            LogError(QStringLiteral("[Theme] ") + text);
            FProjectPrompts.Notify(QStringLiteral("Error"), text);
        }
    }
    // The gallery row is selected only for a found default theme, not for a kept earlier index.
    if (found >= 0)
        PVTheme->setCurrentRow(found);
}

void TMainForm::SelectProjectTheme()
{
    const QString name = FProject->templatename;
    // Captions match case-insensitively, and an empty template name never matches any item.
    const auto findIn = [&name](const TGalleryItems& items) {
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!name.isEmpty() && items[i].Caption.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    int row = findIn(FThemes);
    // A theme of another category shows among all themes.
    if (row < 0 && (row = findIn(ListThemes(QStringLiteral("all")))) >= 0) {
        {
            const QSignalBlocker quiet(cbxCategory);
            cbxCategory->setCurrentIndex(std::max(0, cbxCategory->findText(QStringLiteral("all"))));
        }
        CbxCategoryChange();
    }
    if (row >= 0)
        PVTheme->setCurrentRow(row);
    else {
        PVTheme->clearSelection();
        PVTheme->setCurrentItem(nullptr);
    }
}

void TMainForm::CbxCategoryChange()
{
    FThemes = ListThemes(cbxCategory->currentText());
    FillGallery(PVTheme, FThemes);
}

void TMainForm::CbxElemCategoryChange()
{
    FillGallery(PVElem, ListElements(CbxElemCategory->currentText()));
}

void TMainForm::PvButtonLayoutImageSelect()
{
    const QString picture = PictureOf(pvButtonLayout->currentItem());
    if (picture.isEmpty())
        return;
    // The layout file is the toolbar.swf beside the chosen picture. It is stored relative to the
    // program folder.
    const QString toolbar = QFileInfo(picture).path() + QStringLiteral("/toolbar.swf");
    FProject->layoutfile = NativeToStoredName(StripPrefix(toolbar, ProgramFolder()));
    ShowApplyChangeHint();
}

void TMainForm::PvNavBtnImageSelect()
{
    if (QListWidgetItem* item = pvNavBtn->currentItem()) {
        FProject->navbtn->name = item->text();
        ShowApplyChangeHint();
    }
}

void TMainForm::PVPreloaderImageSelect()
{
    const QString picture = PictureOf(PVPreloader->currentItem());
    if (picture.isEmpty())
        return;
    FProject->preloader->filename = PreloaderMovieName(picture);
    ShowApplyChangeHint();
}

void TMainForm::SetThumbnailSize(bool large)
{
    // Only the gallery of the sub-sheet on show is resized: themes on the viewer sheet, layouts
    // otherwise.
    if (PcTemplate->currentWidget() == tsViewer)
        PVTheme->setIconSize(large ? QSize(240, 240) : QSize(120, 120));
    else
        pvButtonLayout->setIconSize(large ? QSize(220, 220) : QSize(115, 115));
}

// ---------------------------------------------------------------- change hint

void TMainForm::LoadChangeHintSetting()
{
    // The stored setting is the inverse of Checked: it records whether the hint should show.
    ToolTip->Checked = !pw::LoadChangeHintSetting();
}

void TMainForm::ToolTipClick(QObject* sender, int)
{
    auto* box = qobject_cast<QCheckBox*>(sender);
    if (!box)
        return;
    // A ticked "Do not show" box turns the hint off. If the setting cannot be saved, the failure
    // is only logged, and the choice holds until the program closes.
    ToolTip->Checked = box->isChecked();
    try {
        SaveChangeHintSetting(!box->isChecked());
    } catch (const std::exception& error) {
        LogInfo(QStringLiteral("config.cfg could not be written: ") + QString::fromUtf8(error.what()));
    }
}

void TMainForm::ShowApplyChangeHint()
{
    // The hint shows only on the Design tab's Customize sheet, when not turned off. It is anchored
    // at the middle of BtnApplyChange's width.
    if (ToolTip->Checked || PcMain->currentWidget() != tsDesign || PcTemplate->currentWidget() != tsCustomize)
        return;
    ToolTip->Show(QString(), QStringLiteral("Click this button to apply the change."), 300, BtnApplyChange->width() / 2,
                  0, BtnApplyChange, QStringLiteral("Do not show this hint again."));
}

// ------------------------------------------------------------------ tabs

bool TMainForm::HasPages() const
{
    // A missing chapter counts the same as an empty one.
    return FChapter && FChapter->Pages->Count() > 0;
}

void TMainForm::SelectTabSheet(QWidget* sheet)
{
    PcMain->setCurrentWidget(sheet);
    // The import bar shows only on the File sheet. The page list follows File and Page, while
    // Design and Publish leave it where it was.
    pnlImportBar->setVisible(sheet == tsFile);
    if (sheet == tsFile)
        MovePageList(tsFile);
    else if (sheet == tsPage)
        MovePageList(pnlPageList);
    // Any sheet other than the first three maps to btnPublish.
    QPushButton* button = sheet == tsFile     ? BtnAddFile
                          : sheet == tsPage   ? btnPage
                          : sheet == tsDesign ? BtnDesign
                                              : btnPublish;
    button->setChecked(true);
}

void TMainForm::MovePageList(QWidget* panel)
{
    // A page list already in the target panel is left as it is.
    if (PvPage->parentWidget() == panel)
        return;
    if (panel == tsFile) {
        // The gallery shares grid cell 0,0 with BtnImport_Big, which is raised so it stays above
        // the gallery.
        static_cast<QGridLayout*>(tsFile->layout())->addWidget(PvPage, 0, 0);
        BtnImport_Big->raise();
    } else {
        // Expects pnlPageList's layout to be a box layout that already holds at least one item,
        // since the gallery goes in at index 1 with stretch.
        static_cast<QVBoxLayout*>(panel->layout())->insertWidget(1, PvPage, 1);
    }
    PvPage->show();
}

bool TMainForm::CheckHasPages()
{
    if (HasPages())
        return true;
    // Reselecting the current sheet re-checks its tab button, undoing the check the exclusive
    // group gave to the button just clicked.
    SelectTabSheet(PcMain->currentWidget());
    QMessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Please import file(s) first."));
    return false;
}

void TMainForm::UnloadPreview()
{
    // The preview is disposed of first, then the player is given "none.swf" so that no book stays
    // loaded.
    DisposePreview();
    SWF->SetMovie(QStringLiteral("none.swf"));
}

void TMainForm::BtnAddFileClick()
{
    UnloadPreview();
    SelectTabSheet(tsFile);
    // The two thumbnail sliders are kept in step when moving between the File and Page sheets.
    TbPageThumb2->setValue(TbPageThumb->value());
    if (PvPage->count() > 0)
        PvPage->setCurrentRow(0);
}

void TMainForm::BtnPageClick()
{
    if (!CheckHasPages())
        return;
    UnloadPreview();
    // The first page is selected before the tab shows, so the designer loads
    // it once, as the tab comes up.
    if (PvPage->count() > 0)
        PvPage->setCurrentRow(0);
    SelectTabSheet(tsPage);
    TbPageThumb->setValue(TbPageThumb2->value());
    // The designer panel is laid out only after its sheet is on show.
    LayoutDesignerPanel();
}

void TMainForm::BtnDesignClick()
{
    if (!CheckHasPages())
        return;
    SelectTabSheet(tsDesign);
}

void TMainForm::BtnPublishClick()
{
    if (!CheckHasPages())
        return;
    SelectTabSheet(tsPublish);
    // What is published is the design as it stands, applied.
    if (FFirstShowDone) {
        try {
            // A failed apply is logged, and the Publish sheet still shows.
            BtnApplyChangeClick();
        } catch (const std::exception& error) {
            LogInfo(QStringLiteral("[Apply]: Error: ") + QString::fromUtf8(error.what()));
        }
    }
    UnloadPreview();
}

void TMainForm::MaxScreenExecute()
{
    // Each of these returns early when the window is already in the target state, so the button
    // swap below stays consistent.
    if (isMaximized())
        return;
    showMaximized();
    btnMax->hide();
    btnRestore->show();
}

void TMainForm::RestoreScreenExecute()
{
    if (windowState() == Qt::WindowNoState)
        return;
    showNormal();
    btnRestore->hide();
    btnMax->show();
}

void TMainForm::MinScreenExecute()
{
    showMinimized();
}

void TMainForm::MiHelpDocumentClick()
{
    // The callback holds a QPointer, so an error reported after the window has gone does nothing.
    OpenURL(ReadURLSetting(QStringLiteral("HelpPage")), [form = QPointer<TMainForm>(this)](const QString& text) {
        if (form)
            form->FProjectPrompts.Notify(QStringLiteral("Error"), text);
    });
}

void TMainForm::MiUpdateClick()
{
    // A separate, modal form for a check the user asked for, independent of FUpdateForm.
    TUpdateForm form(this);
    form.exec();
}

} // namespace pw
