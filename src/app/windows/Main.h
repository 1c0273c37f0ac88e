#pragma once

#include "app/Galleries.h"
#include "model/TocFile.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBox;
class QTreeWidget;

namespace pw {

class TBasicVisualPageElement;
class TColorEdit;
class TMBackground;
class TMBook;
class TMChapter;
class TMPage;
class TMessagePort;
class TMorToolTip;
class TPWProject;
class TPageEditorMovie;
class TShockwaveFlashEx;
class TUpdateForm;
class TWaitForm;
struct TMessage;

// The authoring tool's one window: it owns the open book and the project,
// rebuilds the work folder on its first show, fills its galleries from the
// folders beside the program and switches between its four tabs.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    static constexpr int DesignedWidth = 1100;
    static constexpr int DesignedHeight = 719;

    // The text a second start handed over.
    void HandOver(const QString& text);
    // The port through which workers and the update window report.
    TMessagePort* Port() const { return FPort; }

    bool HasPages() const;
    bool FirstShowDone() const { return FFirstShowDone; }
    void InitGalleries();
    void ShowApplyChangeHint();
    // Shows one of the four tab sheets; the tab buttons check first.
    void SelectTabSheet(QWidget* sheet);

    TMBook* OpenBook() const { return FOpenBook.get(); }
    TMChapter* Chapter() const { return FChapter; }
    TPWProject* Project() const { return FProject.get(); }
    int ThemeIndex() const { return FThemeIndex; }
    TUpdateForm* UpdateForm() const { return FUpdateForm.get(); }
    TMorToolTip* ToolTip = nullptr;

    // Header.
    QWidget* Image4 = nullptr;
    QLabel* lbTitle = nullptr;
    QPushButton* btnFile = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* BtnAddFile = nullptr;
    QPushButton* btnPage = nullptr;
    QPushButton* BtnDesign = nullptr;
    QPushButton* btnPublish = nullptr;
    QPushButton* btnMin = nullptr;
    QPushButton* btnMax = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pmFile = nullptr;
    QMenu* pmHelp = nullptr;

    // Import bar and page list.
    QWidget* pnlImportBar = nullptr;
    QPushButton* BtnImport = nullptr;
    QPushButton* BtnDeleteFile = nullptr;
    QSlider* TbPageThumb2 = nullptr;
    QListWidget* PvPage = nullptr;

    QStackedWidget* PcMain = nullptr;
    QWidget* tsFile = nullptr;
    QWidget* tsPage = nullptr;
    QWidget* tsDesign = nullptr;
    QWidget* tsPublish = nullptr;

    // File tab.
    QPushButton* BtnImport_Big = nullptr;

    // Page tab.
    QWidget* pnlPageList = nullptr;
    QPushButton* BtnAddPage = nullptr;
    QPushButton* BtnDelete = nullptr;
    QSlider* TbPageThumb = nullptr;
    QWidget* PnlPageView = nullptr;
    TShockwaveFlashEx* SWFPage = nullptr;
    QTabWidget* pcElem = nullptr;
    QWidget* tsElem = nullptr;
    QWidget* tsClipart = nullptr;
    QWidget* tsEffect = nullptr;
    QListWidget* LbElem = nullptr;
    QComboBox* CbxElemCategory = nullptr;
    QListWidget* PVElem = nullptr;
    QListWidget* PVEffect = nullptr;

    // Design tab.
    QStackedWidget* PcTemplate = nullptr;
    QWidget* tsViewer = nullptr;
    QWidget* tsCustomize = nullptr;
    QComboBox* cbxCategory = nullptr;
    QListWidget* PVTheme = nullptr;
    QPushButton* BtnCustomize = nullptr;
    QPushButton* BtnBackCategory = nullptr;
    QToolBox* gbCustom = nullptr;
    QListWidget* pvButtonLayout = nullptr;
    QListWidget* pvNavBtn = nullptr;
    QComboBox* CbxNavBarFile = nullptr;
    QListWidget* PVPreloader = nullptr;
    QTreeWidget* VsOutline = nullptr;
    QPushButton* BtnApplyChange = nullptr;
    TShockwaveFlashEx* SWF = nullptr;

    // Publish tab.
    QPushButton* BtnPublishHTML = nullptr;
    QPushButton* BtnPublishZIP = nullptr;
    QPushButton* BtnPublishEXE = nullptr;
    QPushButton* BtnPublishMac = nullptr;
    QLineEdit* EdtFileName = nullptr;
    QLineEdit* EdtFilePath = nullptr;
    QLineEdit* EdtTagTitle = nullptr;
    QLineEdit* EdtTagKeywords = nullptr;
    QLineEdit* EdtTagDescription = nullptr;
    QLineEdit* EdtExeTitle = nullptr;
    QPushButton* BtnStart = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- File tab, page list and import (MainPageList.cpp) ----
public:
    // Fills the contents tree from "toc.xml" in the work folder.
    void Outline2VirtualTV();
    // Writes the contents tree to "toc.xml"; gives the XML written.
    QString OutlineToXML();
    // The contents tree as it stands, unwritten.
    TTocItems OutlineItems() const;
    void RefreshPageViewer();
    void ReloadPageViewer();
    void UpdatePageSizeFromFirstPage();

    // Asks for the files to import, given the folder to start in and the
    // filter; an empty list when the author cancels. Tests put their own.
    using TImportFileChooser = std::function<QStringList(const QString& folder, const QString& filter)>;
    void SetImportFileChooser(TImportFileChooser chooser) { FImportFileChooser = std::move(chooser); }
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int index) { FPageIndex = index; }

    // While an import or a project opening runs, its worker writes into the
    // open book and the work folder: the commands that could replace or free
    // them wait until it has ended.
    bool WorkerRunning() const { return FWorkersRunning > 0; }
    // Runs a command at once, or queued once the running worker has ended.
    void RunCommand(std::function<void()> command);

    void BtnImportClick();
    // True when the selection holds more than one PDF; index is the single
    // PDF's position, -1 when there is none, -2 when there are several.
    static bool FindPDFInSelection(const QStringList& files, int& index);
    void ImportPDF(const QString& file);
    void ImportOtherFiles(const QStringList& files);
    // index: the number of pages before this one.
    void AddPageFromFile(const QString& file, int index);
    void LoadImg2Viewer(const QString& file, const QString& caption);
    void TbPageThumbChange(int position);
    void BtnDeleteFileClick();
    // Drag handlers, at points of the list's viewport.
    void PvPageDragOver(const QPoint& at);
    void PvPageDragDrop(const QPoint& at);
    void PvPageEndDrag();

private:
    // Counts a worker window while it is open; the commands that waited run
    // after it, from the event loop.
    class TWorkerScope {
    public:
        explicit TWorkerScope(TMainForm& form);
        ~TWorkerScope();
        TWorkerScope(const TWorkerScope&) = delete;
        TWorkerScope& operator=(const TWorkerScope&) = delete;

    private:
        TMainForm& FForm;
    };

    bool HandlePageListMessage(TMessage& message);
    void ConnectPageList();
    bool PageListEvent(QObject* watched, QEvent* event);
    void PvPageStartDrag();
    void RecaptionPages();

    TImportFileChooser FImportFileChooser;
    QWidget* FDropMarker = nullptr;
    int FWorkersRunning = 0;
    // A close that waits for the running worker to end.
    bool FCloseAfterWorker = false;
    std::vector<std::function<void()>> FWaitingCommands;
    // ---- end of page list ----

    // ---- Page tab: designer bridge and page properties (MainDesigner.cpp) ----
public:
    void LoadPageIntoDesigner();
    void BuildDesignerMovies();
    void WriteCurrentPageXML();
    void LayoutDesignerPanel();

    // What selecting a page in the page list does on the Page tab: the page
    // becomes the current one and shows with its elements and properties.
    void ShowPageInDesigner(int index);
    TMPage* CurrentPage() const;
    // The stage of the current page: the page width, doubled for a
    // landscape page, and the page height.
    int StageWidth() const;
    int StageHeight() const;
    TPageEditorMovie* DesignerMovie() const { return FDesignerMovie; }

    void FillElemList();
    bool IsAddToolArmed() const;
    void AddElemAtPoint(int x, int y, int width, int height);
    void AddDroppedImage(const QString& file, int x, int y);
    void EditElem(int id);
    void SelectElemById(int id);
    void UpdateElemGeometry(int id, int left, int top, int width, int height, double scaleX, double scaleY,
                            int rotation);
    void MoveElem(int row, int newRow);
    void DeleteSelectedElem();
    void SetYoutubeCheckResult(int result);
    TWaitForm* WaitForm() const { return FWaitForm; }
    static int ElemIdToRow(int id) { return id - 1; }
    static int RowToElemId(int row) { return row + 1; }

    void ShowPageProperties(TMPage& page);
    void FitPageFile(int pageIndex, bool landscape);

    // Stands in for the author at an element dialog when set: gets the
    // element and the dialog's title, gives the modal result.
    using TElemDialogHook = std::function<int(TBasicVisualPageElement& element, const QString& title)>;
    void SetElemDialogHook(TElemDialogHook hook) { FElemDialogHook = std::move(hook); }
    // The wait window's time limit for the online-video check.
    void SetWaitTimeLimit(int milliseconds) { FWaitTimeLimit = milliseconds; }

    QPushButton* BtnAddText = nullptr;
    QPushButton* BtnAddHyperLink = nullptr;
    QPushButton* BtnAddVideo = nullptr;
    QPushButton* BtnAddSWF = nullptr;
    QPushButton* BtnAddImg = nullptr;
    QPushButton* BtnAddArea = nullptr;
    QPushButton* BtnAddYTB = nullptr;
    QPushButton* BtnAddSound = nullptr;
    QPushButton* BtnUpElem = nullptr;
    QPushButton* BtnDownElem = nullptr;
    QPushButton* BtnDeleteElem = nullptr;
    QMenu* pmElem = nullptr;
    QAction* miEditElem = nullptr;
    QAction* miDeleteElem = nullptr;
    QAction* miUpElem = nullptr;
    QAction* miDownElem = nullptr;
    QTabWidget* pcPageProp = nullptr;
    QWidget* tsElemList = nullptr;
    QWidget* tsPageProps = nullptr;

    // Page properties.
    TColorEdit* CePageBgColor = nullptr;
    QSlider* TbPageBgAlpha = nullptr;
    QSlider* TbPageDividingLine = nullptr;
    QSlider* TbPageShadows = nullptr;
    QCheckBox* CbxSimplePage = nullptr;
    QSpinBox* EdtPageLeft = nullptr;
    QSpinBox* EdtPageTop = nullptr;
    QSpinBox* EdtPageWd = nullptr;
    QSpinBox* EdtPageHt = nullptr;
    QCheckBox* CbxPageKeepAspect = nullptr;
    QPushButton* BtnApplyToAllPageBg = nullptr;
    QPushButton* BtnApplyToAllPageBgAlpha = nullptr;
    QPushButton* BtnApplyToAllPageDividingLine = nullptr;
    QPushButton* BtnApplyToAllPageShadow = nullptr;
    QPushButton* BtnApplyToAllPageSimgle = nullptr;
    QPushButton* BmpApplyToAllPagePos = nullptr;

private:
    bool HandleDesignerMessage(TMessage& message);
    void ConnectDesigner();
    QWidget* BuildPagePropsPanel();
    void ConnectPageProps();
    // kinds has one letter per argument: 's' a string, 'n' a number.
    void SendToDesigner(const QString& name, const QString& kinds, const QStringList& arguments);
    void SWFPageFlashCall(const QString& request);
    void SWFPageFSCommand(const QString& command, const QString& args);
    void SWFPageMouseDown(int x, int y);
    void SWFPageEnter();
    void SWFPageKeyDown(int& key, Qt::KeyboardModifiers shift);
    bool SWFPageDrop(QEvent* event);
    void PVElemDblClick(QListWidget* gallery);
    void LbElemClick();
    void BtnUpElemClick();
    void BtnDownElemClick();
    void BtnAddSoundClick();
    void AddElemListRow(const TBasicVisualPageElement& element);
    QString ElemListRowText(const TBasicVisualPageElement& element) const;
    void UpdateElemButtons();
    int RunElemDialog(TBasicVisualPageElement& element, const QString& title);
    // Appends the element to the current page after its dialog said OK,
    // tells the designer and adds its row; false when it was not added.
    bool AddNewElem(std::unique_ptr<TBasicVisualPageElement> element, const QString& title, const QString& call,
                    const QString& rootName, bool onlineVideo = false);
    void CePageBgColorChange(QObject* sender);
    void CbxSimplePageClick();
    void SendPropChanged();

    TPageEditorMovie* FDesignerMovie = nullptr;
    // Lives only during an online-video check; the window is its parent.
    TWaitForm* FWaitForm = nullptr;
    int FWaitTimeLimit = 30000;
    TElemDialogHook FElemDialogHook;
    bool FPagePropHandlers = true;
    // ---- end of designer ----

    // ---- Design tab, themes and preview (MainDesign.cpp) ----
public:
    void ProjectToUI();
    void ProjectToBook();
    void RefreshPreview();
    void DisposePreview();

    void ProjectToPanels();
    void ApplyTheme(const QString& themeFile);
    bool ApplyFeatureTheme(const QString& themeFile);
    void ApplyFullTheme(const QString& themeFile);
    void SetAllPagesLandscape();
    void BtnApplyChangeClick();
    void CopyBackgroundFile();
    void CopyPreloaderMovie();
    static bool FitImageFile(const QString& source, const QString& target, int maxWidth, int maxHeight);
    // What the file buttons do once a file is chosen.
    void SetBackgroundFile(const QString& path);
    void SetLogoFile(const QString& path);
    void SetBackgroundSoundFile(const QString& path);
    void SWFFlashCall(const QString& request);

    // Main settings.
    QLineEdit* EdtTitle = nullptr;
    QLineEdit* EdtTitleURL = nullptr;
    TColorEdit* CeTitle = nullptr;
    QComboBox* CbxTitleSize = nullptr;
    QFontComboBox* CbTitleFont = nullptr;
    QToolButton* BtnTitleBold = nullptr;
    QToolButton* BtnTitleItalic = nullptr;
    QToolButton* BtnTitleUnderline = nullptr;
    QCheckBox* CbxRight2Left = nullptr;
    QCheckBox* CbxHardCover = nullptr;
    QCheckBox* CbxHardPage = nullptr;
    QCheckBox* CbxCanClose = nullptr;
    QCheckBox* CbxCenterCover = nullptr;
    QCheckBox* CbxPassword = nullptr;
    QLineEdit* EdtPassword = nullptr;
    QLineEdit* EdtDragArea = nullptr;
    QLineEdit* EdtDragRange = nullptr;
    QCheckBox* CbxShowArrow = nullptr;
    QLineEdit* EdtGA = nullptr;
    QDoubleSpinBox* EdtSpine = nullptr;
    QDoubleSpinBox* EdtPageThickness = nullptr;
    QRadioButton* rbBgColor = nullptr;
    QRadioButton* rbBgFile = nullptr;
    TColorEdit* CeBgColor1 = nullptr;
    TColorEdit* CeBgColor2 = nullptr;
    QCheckBox* CbxBgUseGradient = nullptr;
    QComboBox* CbxBgGradientType = nullptr;
    QLineEdit* EdtBgFile = nullptr;
    QToolButton* EdtBgFileButton = nullptr;
    QPushButton* BtnViewBg = nullptr;
    QComboBox* CbxBgFillType = nullptr;
    QSlider* tbBgAlpha = nullptr;
    QLabel* lbBgAlpha = nullptr;
    // Navigation bar.
    QCheckBox* CbxNavTop = nullptr;
    QCheckBox* CbxNavBottom = nullptr;
    QRadioButton* rbNavBgColor = nullptr;
    QRadioButton* rbNavBgFile = nullptr;
    TColorEdit* CeNavBgColor = nullptr;
    QSpinBox* edtNavBarLeft = nullptr;
    QSpinBox* edtNavBarRight = nullptr;
    QSpinBox* edtNavBarHeight = nullptr;
    // Button settings.
    QCheckBox* CbxFirstPage = nullptr;
    QCheckBox* CbxPrevious = nullptr;
    QCheckBox* CbxPlay = nullptr;
    QCheckBox* CbxFullscreen = nullptr;
    QCheckBox* CbxDownload = nullptr;
    QCheckBox* CbxShare = nullptr;
    QCheckBox* CbxPrint = nullptr;
    QCheckBox* CbxToc = nullptr;
    QCheckBox* CbxThumbnail = nullptr;
    QCheckBox* CbxZoom = nullptr;
    QCheckBox* CbxSearch = nullptr;
    QCheckBox* CbxBookmarks = nullptr;
    QCheckBox* CbxMusic = nullptr;
    QCheckBox* CbxSearchBox = nullptr;
    QCheckBox* CbxKey = nullptr;
    QPushButton* BtnKeyEdit = nullptr;
    QPushButton* BtnEditInViewMode = nullptr;
    QPushButton* BtnDownloadSetting = nullptr;
    // Other settings.
    QCheckBox* CbxPagination = nullptr;
    QWidget* gbPagination = nullptr;
    TColorEdit* CePageNum = nullptr;
    QComboBox* CbxPageNumSize = nullptr;
    QFontComboBox* CbxPageNumFont = nullptr;
    QToolButton* BtnPageNumBold = nullptr;
    QToolButton* BtnPageNumItalic = nullptr;
    QToolButton* BtnPageNumUnderLine = nullptr;
    QDoubleSpinBox* EdtZoom = nullptr;
    QCheckBox* CbxZoomInStart = nullptr;
    QCheckBox* CbxLogo = nullptr;
    QWidget* gbLogo = nullptr;
    QLineEdit* EdtLogoFile = nullptr;
    QToolButton* EdtLogoFileButton = nullptr;
    QSpinBox* EdtLogoWd = nullptr;
    QSpinBox* EdtLogoHt = nullptr;
    QLineEdit* EdtLogoURL = nullptr;
    QRadioButton* RbLogoLeftTop = nullptr;
    QRadioButton* RbLogoLeftBottom = nullptr;
    QRadioButton* RbLogoRightBottom = nullptr;
    QRadioButton* RbLogoRightTop = nullptr;
    QDoubleSpinBox* EdtSlideDelay = nullptr;
    QCheckBox* Cbxslidestart = nullptr;
    QCheckBox* CbxSlideRepeat = nullptr;
    // Sound.
    QCheckBox* CbxBackgroundSound = nullptr;
    QLineEdit* EdtBackgroundFile = nullptr;
    QToolButton* EdtBackgroundFileButton = nullptr;
    QCheckBox* CbxPageSound = nullptr;

private:
    bool HandleDesignMessage(TMessage& message);
    void ConnectDesign();
    QWidget* BuildMainSettingsGroup();
    QWidget* BuildNavBarGroup();
    QWidget* BuildButtonSettingsGroup();
    QWidget* BuildOtherSettingsGroup();
    QWidget* BuildSoundGroup();
    // The change handlers take the control that changed.
    void OnMainSettingChange(QObject* changed);
    void WriteBackground(QObject* changed);
    void EnableMainSettings();
    void OnNavBarChange(QObject* changed);
    void OnNavBtnVisibleChange(QObject* changed);
    void CbxLogoClick(QObject* changed);
    void EdtLogoFileButtonClick();
    void EdtZoomChange(QObject* changed);
    void CbxBackgroundSoundClick(QObject* changed);
    void EdtBackgroundFileButtonClick();
    void CbxPageSoundClick(QObject* changed);
    void EdtBgFileClick();
    void BtnViewBgClick();
    void BtnKeyEditClick();
    void BtnEditInViewModeClick();
    void BtnDownloadSettingClick();
    void miExpandAllClick();
    void miCollapseAllClick();
    void SetZoomFromPlayer(const QString& zoom);
    void FillTitle();
    void FillBackground();
    void FillMainOthers();
    void FillNavBar();
    void FillNavButtons();
    void FillGallerySelections();
    void FillPagination();
    void FillLogo();
    void FillZoom();
    void FillSound();
    // Gives the focus back to the control that changed and reminds of Apply.
    void SettingChanged(QObject* changed);
    void ConnectDesignApply();

    // Set while the panels are filled, so that no change handler writes back.
    bool FFillingPanels = false;
    // ---- end of design ----

    // ---- Player layout (MainPlayerLayout.cpp) ----
public:
    // Fills the work tree's "toolbar.swf", or the layout file named, from
    // the project; an error is reported and leaves the file as it was.
    void BuildPlayerLayout();
    void BuildPlayerLayout(const QString& layoutFile);
    // The chosen button set's "height", which the search box, title, page
    // numbers and language bar of the layout take.
    void ReadButtonHeight();
    int NavButtonHeight() const { return FNavButtonHeight; }

private:
    void ConnectPlayerLayout();
    int FNavButtonHeight = 30;
    // ---- end of player layout ----

    // ---- Project commands and Publish tab (MainProject.cpp) ----
public:
    // Installs the project and book only when the opening window gives 1;
    // the project's file path is then the file.
    bool LoadProject(const QString& path);
    bool SaveProject();
    bool SaveProjectAs();

    enum class TSaveChangesAnswer { Yes, No, Cancel };
    // The choosers, boxes and windows the project commands open; tests put
    // their own in place. An empty file name means cancelled.
    struct TProjectPrompts {
        std::function<QString(const QString& folder)> OpenProjectFile;
        std::function<QString(const QString& folder)> SaveProjectFile;
        std::function<bool(const QString& title, QString& folder)> BrowseFolder;
        // An "Information" box with Yes and No; true for Yes.
        std::function<bool(const QString& text)> AskYesNo;
        std::function<void(const QString& caption, const QString& text)> Notify;
        std::function<int(const QString& path, TPWProject& project, TMBook& book)> LoadProjectForm;
        std::function<int(QString& name)> SaveAsTemplateForm;
        std::function<int(const TPWProject& project, const TMBook& book, const QString& outputFolder,
                          const QString& bookName, int kind)>
            PublishForm;
        std::function<int(const QString& outputFolder, const QString& bookName, int kind)> PublishEndForm;
        // The "Save changes to the project?" box with Yes, No and Cancel.
        std::function<TSaveChangesAnswer(const QString& text)> AskSaveChanges;
    };
    TProjectPrompts& ProjectPrompts() { return FProjectPrompts; }

    // True when the book, the project or the contents tree differ from what
    // was last opened, saved or started.
    bool IsProjectModified() const;
    // Before the book is thrown away: asks whether to save it when it
    // changed; false when the author cancels or the save did not happen.
    bool CheckSaveChanges();
    // The project's name, with a change mark when it changed, in the title.
    void UpdateWindowTitle();

    void miNewClick();
    void miOpenClick();
    void miSaveClick();
    void miSaveAsTemplateClick();
    void BtnPublishHTMLClick();
    void EdtFilePathButtonClick();
    void EdtTagTitleChange();
    void BtnStartClick();
    // Proposes the first of "magazine", "magazine1", ... that names nothing
    // in the output folder.
    void SuggestOutputName();

    QWidget* PnlOutputSetting = nullptr;
    QWidget* GbHtmlMeta = nullptr;
    QWidget* GbOptions = nullptr;
    QPushButton* EdtFilePathButton = nullptr;

private:
    bool HandleProjectMessage(TMessage& message);
    void ConnectProject();
    void InstallDefaultPrompts();
    // Steps 4 to 8 of New: a fresh work folder, book and project.
    void NewProject();
    bool SaveProjectTo(const QString& fileName);
    void PackProjectFile(const QString& fileName, const QString& projectXml, const QString& bookXml);
    // A digest of what a save writes. The book counts with the player
    // settings applied, so that applying the design alone changes nothing.
    QByteArray ProjectState() const;
    void MarkProjectSaved();
    // Refreshes the title a moment after the author's input.
    void ScheduleTitleUpdate();
    // The Publish tab's meta edits show the project's texts.
    void ProjectToPublishTab();
    void ReportError(const std::exception& error);

    TProjectPrompts FProjectPrompts;
    QByteArray FSavedState;
    QTimer* FTitleTimer = nullptr;
    // ---- end of project commands ----

private:
    // An event filter whose handler calls into this window; such filters are
    // removed before the window's children go, so that no event reaches a
    // window that is already being destroyed.
    QObject* AddWindowHook(QObject* hook);
    std::vector<QPointer<QObject>> FWindowHooks;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormResizeExecute();
    void BuildHeader();
    QWidget* BuildFileTab();
    QWidget* BuildPageTab();
    QWidget* BuildDesignTab();
    QWidget* BuildPublishTab();
    void HandleMessage(TMessage& message);

    void FillGalleries();
    void SetDefaultLayout();
    void SelectDefaultTheme();
    // After Open: the theme gallery shows the project's theme.
    void SelectProjectTheme();
    void StartUpdateCheck();
    void LoadChangeHintSetting();

    void CbxCategoryChange();
    void CbxElemCategoryChange();
    void PVThemeImageSelect();
    void PvButtonLayoutImageSelect();
    void PvNavBtnImageSelect();
    void PVPreloaderImageSelect();
    void ToolTipClick(QObject* sender, int param);
    void SetThumbnailSize(bool large);

    void UnloadPreview();
    void BtnAddFileClick();
    void BtnPageClick();
    void BtnDesignClick();
    void BtnPublishClick();
    bool CheckHasPages();
    void MovePageList(QWidget* panel);
    void MaxScreenExecute();
    void RestoreScreenExecute();
    void MinScreenExecute();
    void MiHelpDocumentClick();
    void MiUpdateClick();

    std::unique_ptr<TMBook> FOpenBook;
    TMChapter* FChapter = nullptr;
    TMBackground* FMainBackground = nullptr;
    int FPageIndex = 0;
    std::unique_ptr<TPWProject> FProject;
    int FThemeIndex = 0;
    int FPublishKind = 0;
    bool FZoomTaken = false;
    bool FPageDragging = false;
    std::unique_ptr<TUpdateForm> FUpdateForm;
    TMessagePort* FPort = nullptr;
    bool FFirstShowDone = false;
    bool FShown = false;
    TGalleryItems FThemes;
};

} // namespace pw
