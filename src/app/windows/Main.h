#pragma once

#include "app/Galleries.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QToolBox;
class QTreeWidget;

namespace pw {

class TMBackground;
class TMBook;
class TMChapter;
class TMessagePort;
class TMorToolTip;
class TPWProject;
class TUpdateForm;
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
    QLabel* SWFPage = nullptr;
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
    QLabel* SWF = nullptr;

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
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- File tab, page list and import (MainPageList.cpp) ----
public:
    void Outline2VirtualTV();
    QString OutlineToXML();
    void RefreshPageViewer();
    void ReloadPageViewer();
    void UpdatePageSizeFromFirstPage();

private:
    bool HandlePageListMessage(TMessage& message);
    void ConnectPageList();
    // ---- end of page list ----

    // ---- Page tab: designer bridge and page properties (MainDesigner.cpp) ----
public:
    void LoadPageIntoDesigner();
    void BuildDesignerMovies();
    void WriteCurrentPageXML();
    void LayoutDesignerPanel();

private:
    bool HandleDesignerMessage(TMessage& message);
    void ConnectDesigner();
    // ---- end of designer ----

    // ---- Design tab, themes and preview (MainDesign.cpp) ----
public:
    void ProjectToUI();
    void ProjectToBook();
    void RefreshPreview();
    void DisposePreview();

private:
    bool HandleDesignMessage(TMessage& message);
    void ConnectDesign();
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
    bool LoadProject(const QString& path);
    bool SaveProject();
    bool SaveProjectAs();

private:
    bool HandleProjectMessage(TMessage& message);
    void ConnectProject();
    // ---- end of project commands ----

private:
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
