#include "app/windows/Main.h"

#include "app/ShockwaveEx.h"
#include "app/dialogs/SettingDialogs.h"
#include "app/movies/PreviewMovie.h"
#include "app/windows/ColorEdit.h"
#include "app/windows/MainWidgets.h"
#include "app/windows/VsEditors.h"
#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/uSWFStreamReader.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace pw {

// The Design tab: its controls, how they are filled from the project and
// the book, and how each change is written back.

namespace {

const char* const pictureFilter =
    "Support file(*.swf *.jpg *.jpeg *.png);;SWF file(*.swf);;Image file(*.jpg *.jpeg *.png)";

template <class T> T* Named(const char* name, QWidget* parent)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* NewCheck(const char* name, const QString& caption, QWidget* parent)
{
    auto* box = Named<QCheckBox>(name, parent);
    box->setText(caption);
    return box;
}

QRadioButton* NewRadio(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = Named<QRadioButton>(name, parent);
    button->setText(caption);
    return button;
}

QToolButton* NewToggle(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = Named<QToolButton>(name, parent);
    button->setText(caption);
    button->setCheckable(true);
    return button;
}

QDoubleSpinBox* NewFloatEdit(const char* name, double low, double high, double step, int decimals, QWidget* parent)
{
    auto* edit = Named<QDoubleSpinBox>(name, parent);
    edit->setRange(low, high);
    edit->setSingleStep(step);
    edit->setDecimals(decimals);
    return edit;
}

QSpinBox* NewIntEdit(const char* name, int low, int high, QWidget* parent)
{
    auto* edit = Named<QSpinBox>(name, parent);
    edit->setRange(low, high);
    return edit;
}

QComboBox* NewSizeList(const char* name, QWidget* parent)
{
    auto* list = Named<QComboBox>(name, parent);
    list->setEditable(true);
    for (int size : {8, 9, 10, 12, 14, 16, 18, 20, 24, 30, 36})
        list->addItem(QString::number(size));
    // Only digits can be typed, so the size always reads as an integer.
    list->setValidator(new QIntValidator(1, 999, list));
    return list;
}

// A line edit with its file button on the right.
QWidget* FileRow(QLineEdit*& edit, QToolButton*& button, const char* editName, const char* buttonName, QWidget* parent)
{
    auto* row = new QWidget(parent);
    edit = Named<QLineEdit>(editName, row);
    button = Named<QToolButton>(buttonName, row);
    button->setText(QStringLiteral("..."));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

QFormLayout* NewForm(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setContentsMargins(6, 4, 6, 4);
    return form;
}

QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget* widget : widgets) {
        widget->setParent(row);
        layout->addWidget(widget);
    }
    layout->addStretch();
    return row;
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; color: #234d7d; margin-top: 6px;"));
    return label;
}

QScrollArea* Scrolled(QWidget* page)
{
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

void SelectText(QComboBox* list, const QString& text)
{
    const int found = list->findText(text, Qt::MatchFixedString);
    if (found >= 0)
        list->setCurrentIndex(found);
    else if (list->isEditable())
        list->setEditText(text);
}

QString GradientTypeOfControl(const QString& shown)
{
    if (shown == QLatin1String("linear-h"))
        return QStringLiteral("linear-horziontal");
    if (shown == QLatin1String("linear-v"))
        return QStringLiteral("linear-vertical");
    return QStringLiteral("radial");
}

QString ControlOfGradientType(const QString& stored)
{
    if (stored == QLatin1String("linear-horziontal"))
        return QStringLiteral("linear-h");
    if (stored == QLatin1String("linear-vertical"))
        return QStringLiteral("linear-v");
    return QStringLiteral("radial");
}

// A picture's size, a movie's stage size, 0 x 0 for anything else.
QSize NaturalSize(const QString& path)
{
    int width = 0;
    int height = 0;
    if (path.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive))
        GetSWFSize(path, width, height);
    else if (!GetImageSize(path, width, height))
        return {};
    return QSize(width, height);
}

const char* const logoPositions[] = {"logo_left_top", "logo_left_bottom", "logo_right_bottom", "logo_right_top"};

} // namespace

// ------------------------------------------------------------------ building

QWidget* TMainForm::BuildDesignTab()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsDesign"));

    auto* side = new QWidget(sheet);
    side->setFixedWidth(320);
    PcTemplate = new QStackedWidget(side);
    PcTemplate->setObjectName(QStringLiteral("PcTemplate"));

    tsViewer = new QWidget;
    tsViewer->setObjectName(QStringLiteral("tsViewer"));
    cbxCategory = new QComboBox(tsViewer);
    cbxCategory->setObjectName(QStringLiteral("cbxCategory"));
    PVTheme = NewGallery(QStringLiteral("PVTheme"), QSize(120, 120), tsViewer);
    BtnCustomize = NewButton(QStringLiteral("BtnCustomize"), QStringLiteral("Customize..."), tsViewer);
    auto* viewerLayout = new QVBoxLayout(tsViewer);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(new QLabel(QStringLiteral("Category"), tsViewer));
    categoryRow->addWidget(cbxCategory, 1);
    viewerLayout->addLayout(categoryRow);
    viewerLayout->addWidget(PVTheme, 1);
    viewerLayout->addWidget(BtnCustomize);
    connect(cbxCategory, &QComboBox::currentIndexChanged, this, &TMainForm::CbxCategoryChange);
    connect(PVTheme, &QListWidget::itemClicked, this, &TMainForm::PVThemeImageSelect);
    connect(BtnCustomize, &QPushButton::clicked, this, [this] { PcTemplate->setCurrentWidget(tsCustomize); });

    tsCustomize = new QWidget;
    tsCustomize->setObjectName(QStringLiteral("tsCustomize"));
    BtnBackCategory = NewButton(QStringLiteral("BtnBackCategory"), QStringLiteral("\u2190 Themes"), tsCustomize);
    connect(BtnBackCategory, &QPushButton::clicked, this, [this] { PcTemplate->setCurrentWidget(tsViewer); });
    gbCustom = new QToolBox(tsCustomize);
    gbCustom->setObjectName(QStringLiteral("gbCustom"));
    pvButtonLayout = NewGallery(QStringLiteral("pvButtonLayout"), QSize(115, 115), gbCustom);
    pvNavBtn = NewGallery(QStringLiteral("pvNavBtn"), QSize(100, 60), gbCustom);
    PVPreloader = NewGallery(QStringLiteral("PVPreloader"), QSize(90, 70), gbCustom);
    VsOutline = new QTreeWidget(gbCustom);
    VsOutline->setObjectName(QStringLiteral("VsOutline"));
    VsOutline->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Page")});
    VsOutline->header()->resizeSection(0, 150);
    VsOutline->setItemDelegate(new TPropertyEditLink(VsOutline));
    VsOutline->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    gbCustom->addItem(Scrolled(BuildMainSettingsGroup()), QStringLiteral("Main Settings"));
    gbCustom->addItem(Scrolled(BuildNavBarGroup()), QStringLiteral("NavigationBar Settings"));
    gbCustom->addItem(Scrolled(BuildButtonSettingsGroup()), QStringLiteral("Button Settings"));
    gbCustom->addItem(pvNavBtn, QStringLiteral("Button Style"));
    gbCustom->addItem(pvButtonLayout, QStringLiteral("Button Layout"));
    gbCustom->addItem(PVPreloader, QStringLiteral("Preloader Settings"));
    gbCustom->addItem(Scrolled(BuildOtherSettingsGroup()), QStringLiteral("Other Settings"));
    gbCustom->addItem(Scrolled(BuildSoundGroup()), QStringLiteral("Sound"));
    gbCustom->addItem(VsOutline, QStringLiteral("Table of contents"));
    auto* customLayout = new QVBoxLayout(tsCustomize);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(BtnBackCategory, 0, Qt::AlignLeft);
    customLayout->addWidget(gbCustom, 1);
    connect(pvButtonLayout, &QListWidget::itemClicked, this, &TMainForm::PvButtonLayoutImageSelect);
    connect(pvNavBtn, &QListWidget::itemClicked, this, &TMainForm::PvNavBtnImageSelect);
    connect(PVPreloader, &QListWidget::itemClicked, this, &TMainForm::PVPreloaderImageSelect);
    tsCustomize->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tsCustomize, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        connect(menu.addAction(QStringLiteral("Expand All")), &QAction::triggered, this, &TMainForm::miExpandAllClick);
        connect(menu.addAction(QStringLiteral("Collapse All")), &QAction::triggered, this,
                &TMainForm::miCollapseAllClick);
        menu.exec(tsCustomize->mapToGlobal(at));
    });

    PcTemplate->addWidget(tsViewer);
    PcTemplate->addWidget(tsCustomize);
    BtnApplyChange = NewButton(QStringLiteral("BtnApplyChange"), QStringLiteral("Apply"), side);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(PcTemplate, 1);
    sideLayout->addWidget(BtnApplyChange, 0, Qt::AlignRight);

    for (QListWidget* gallery : {PVTheme, pvButtonLayout}) {
        gallery->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(gallery, &QWidget::customContextMenuRequested, this, [this, gallery](const QPoint& at) {
            QMenu menu;
            QAction* small = menu.addAction(QStringLiteral("120x120"));
            QAction* large = menu.addAction(QStringLiteral("240x240"));
            if (QAction* chosen = menu.exec(gallery->viewport()->mapToGlobal(at)))
                SetThumbnailSize(chosen == large && chosen != small);
        });
    }

    SWF = new TShockwaveFlashEx(sheet);
    SWF->setObjectName(QStringLiteral("SWF"));
    SWF->setMinimumSize(200, 200);
    SWF->SetMoviePlayer(std::make_unique<TPreviewMovie>());
    auto* layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(side);
    layout->addWidget(SWF, 1);
    return sheet;
}

QWidget* TMainForm::BuildMainSettingsGroup()
{
    auto* page = new QWidget;
    auto* form = NewForm(page);

    form->addRow(Heading(QStringLiteral("Title"), page));
    EdtTitle = Named<QLineEdit>("EdtTitle", page);
    form->addRow(EdtTitle);
    EdtTitleURL = Named<QLineEdit>("EdtTitleURL", page);
    form->addRow(QStringLiteral("URL"), EdtTitleURL);
    CeTitle = new TColorEdit(QStringLiteral("CeTitle"), page);
    CbxTitleSize = NewSizeList("CbxTitleSize", page);
    form->addRow(QStringLiteral("Size"), Row(page, {CbxTitleSize, CeTitle}));
    CbTitleFont = Named<QFontComboBox>("CbTitleFont", page);
    form->addRow(CbTitleFont);
    BtnTitleBold = NewToggle("BtnTitleBold", QStringLiteral("B"), page);
    BtnTitleItalic = NewToggle("BtnTitleItalic", QStringLiteral("I"), page);
    BtnTitleUnderline = NewToggle("BtnTitleUnderline", QStringLiteral("U"), page);
    form->addRow(Row(page, {BtnTitleBold, BtnTitleItalic, BtnTitleUnderline}));

    form->addRow(Heading(QStringLiteral("Book"), page));
    CbxRight2Left = NewCheck("CbxRight2Left", QStringLiteral("Right To Left"), page);
    CbxHardCover = NewCheck("CbxHardCover", QStringLiteral("Hard Cover"), page);
    CbxHardPage = NewCheck("CbxHardPage", QStringLiteral("Hard Page"), page);
    CbxCanClose = NewCheck("CbxCanClose", QStringLiteral("Cover Can Close"), page);
    CbxCanClose->setToolTip(QStringLiteral("If false, the book will be open in page 2."));
    CbxCenterCover = NewCheck("CbxCenterCover", QStringLiteral("Center Cover"), page);
    CbxCenterCover->setToolTip(QStringLiteral("If true, the book will move to center when it is closed."));
    CbxShowArrow = NewCheck("CbxShowArrow", QStringLiteral("Show Arrow"), page);
    form->addRow(Row(page, {CbxRight2Left, CbxCanClose}));
    form->addRow(Row(page, {CbxHardCover, CbxHardPage}));
    form->addRow(Row(page, {CbxCenterCover, CbxShowArrow}));
    CbxPassword = NewCheck("CbxPassword", QStringLiteral("Password"), page);
    EdtPassword = Named<QLineEdit>("EdtPassword", page);
    EdtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(CbxPassword, EdtPassword);
    EdtDragArea = Named<QLineEdit>("EdtDragArea", page);
    EdtDragArea->setToolTip(QStringLiteral("top,middle,bottom"));
    form->addRow(QStringLiteral("Drag Area"), EdtDragArea);
    EdtDragRange = Named<QLineEdit>("EdtDragRange", page);
    EdtDragRange->setToolTip(QStringLiteral("Input a number or \"auto\""));
    form->addRow(QStringLiteral("Drag Range"), EdtDragRange);
    EdtGA = Named<QLineEdit>("EdtGA", page);
    EdtGA->setToolTip(QStringLiteral("UA-xxxxx-yy"));
    form->addRow(QStringLiteral("Google Analytics"), EdtGA);
    EdtSpine = NewFloatEdit("EdtSpine", -0.5, 0.5, 0.1, 1, page);
    EdtSpine->setToolTip(QStringLiteral("Recommend to set a positive value for hardcover books."));
    form->addRow(QStringLiteral("Spine Curvature"), EdtSpine);
    EdtPageThickness = NewFloatEdit("EdtPageThickness", 0, 5, 0.1, 1, page);
    form->addRow(QStringLiteral("Page Thickness"), EdtPageThickness);

    form->addRow(Heading(QStringLiteral("Background"), page));
    rbBgColor = NewRadio("rbBgColor", QStringLiteral("Color"), page);
    rbBgFile = NewRadio("rbBgFile", QStringLiteral("File"), page);
    auto* backgroundKind = new QButtonGroup(page);
    backgroundKind->addButton(rbBgColor);
    backgroundKind->addButton(rbBgFile);
    CeBgColor1 = new TColorEdit(QStringLiteral("CeBgColor1"), page);
    CeBgColor2 = new TColorEdit(QStringLiteral("CeBgColor2"), page);
    form->addRow(rbBgColor, Row(page, {CeBgColor1, CeBgColor2}));
    CbxBgUseGradient = NewCheck("CbxBgUseGradient", QStringLiteral("Gradient"), page);
    CbxBgGradientType = Named<QComboBox>("CbxBgGradientType", page);
    CbxBgGradientType->addItems({QStringLiteral("radial"), QStringLiteral("linear-h"), QStringLiteral("linear-v")});
    form->addRow(CbxBgUseGradient, CbxBgGradientType);
    form->addRow(rbBgFile, FileRow(EdtBgFile, EdtBgFileButton, "EdtBgFile", "EdtBgFileButton", page));
    BtnViewBg = NewButton(QStringLiteral("BtnViewBg"), QStringLiteral("Backgrounds..."), page);
    CbxBgFillType = Named<QComboBox>("CbxBgFillType", page);
    CbxBgFillType->addItems({QStringLiteral("Tile"), QStringLiteral("Stretch"), QStringLiteral("Center")});
    form->addRow(BtnViewBg, CbxBgFillType);
    tbBgAlpha = Named<QSlider>("tbBgAlpha", page);
    tbBgAlpha->setOrientation(Qt::Horizontal);
    tbBgAlpha->setRange(0, 10);
    tbBgAlpha->setToolTip(QStringLiteral("Background transparency"));
    lbBgAlpha = Named<QLabel>("lbBgAlpha", page);
    lbBgAlpha->setText(QStringLiteral("100%"));
    lbBgAlpha->setMinimumWidth(36);
    form->addRow(lbBgAlpha, tbBgAlpha);
    return page;
}

QWidget* TMainForm::BuildNavBarGroup()
{
    auto* page = new QWidget;
    auto* form = NewForm(page);
    CbxNavTop = NewCheck("CbxNavTop", QStringLiteral("Top Bar"), page);
    CbxNavBottom = NewCheck("CbxNavBottom", QStringLiteral("Bottom Bar"), page);
    form->addRow(Row(page, {CbxNavTop, CbxNavBottom}));
    rbNavBgColor = NewRadio("rbNavBgColor", QStringLiteral("Color"), page);
    rbNavBgFile = NewRadio("rbNavBgFile", QStringLiteral("File"), page);
    auto* barKind = new QButtonGroup(page);
    barKind->addButton(rbNavBgColor);
    barKind->addButton(rbNavBgFile);
    CeNavBgColor = new TColorEdit(QStringLiteral("CeNavBgColor"), page);
    form->addRow(rbNavBgColor, CeNavBgColor);
    CbxNavBarFile = new QComboBox(page);
    CbxNavBarFile->setObjectName(QStringLiteral("CbxNavBarFile"));
    CbxNavBarFile->setIconSize(QSize(120, 24));
    form->addRow(rbNavBgFile, CbxNavBarFile);
    edtNavBarLeft = NewIntEdit("edtNavBarLeft", 0, 999, page);
    form->addRow(QStringLiteral("Left"), edtNavBarLeft);
    edtNavBarRight = NewIntEdit("edtNavBarRight", 0, 999, page);
    form->addRow(QStringLiteral("Right"), edtNavBarRight);
    edtNavBarHeight = NewIntEdit("edtNavBarHeight", 0, 999, page);
    form->addRow(QStringLiteral("Height"), edtNavBarHeight);
    return page;
}

QWidget* TMainForm::BuildButtonSettingsGroup()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(Heading(QStringLiteral("Visible"), page), 0, 0, 1, 2);
    CbxFirstPage = NewCheck("CbxFirstPage", QStringLiteral("FrontCover && BackCover"), page);
    CbxPrevious = NewCheck("CbxPrevious", QStringLiteral("Previous && Next"), page);
    CbxPlay = NewCheck("CbxPlay", QStringLiteral("Play && Stop"), page);
    CbxFullscreen = NewCheck("CbxFullscreen", QStringLiteral("Fullscreen && Exit Fullscreen"), page);
    CbxDownload = NewCheck("CbxDownload", QStringLiteral("Download"), page);
    BtnDownloadSetting = NewButton(QStringLiteral("BtnDownloadSetting"), QStringLiteral("Edit"), page);
    CbxShare = NewCheck("CbxShare", QStringLiteral("Share"), page);
    CbxPrint = NewCheck("CbxPrint", QStringLiteral("Print"), page);
    CbxToc = NewCheck("CbxToc", QStringLiteral("Table of content"), page);
    CbxThumbnail = NewCheck("CbxThumbnail", QStringLiteral("Thumbnail"), page);
    CbxZoom = NewCheck("CbxZoom", QStringLiteral("ZoomIn && Zoom Out"), page);
    CbxSearch = NewCheck("CbxSearch", QStringLiteral("Search"), page);
    CbxBookmarks = NewCheck("CbxBookmarks", QStringLiteral("Bookmarks"), page);
    CbxMusic = NewCheck("CbxMusic", QStringLiteral("Music"), page);
    CbxSearchBox = NewCheck("CbxSearchBox", QStringLiteral("Search Box"), page);
    int row = 1;
    for (QCheckBox* box : {CbxFirstPage, CbxPrevious, CbxPlay, CbxFullscreen, CbxDownload, CbxShare, CbxPrint, CbxToc,
                           CbxThumbnail, CbxZoom, CbxSearch, CbxBookmarks, CbxMusic, CbxSearchBox}) {
        grid->addWidget(box, row, 0);
        if (box == CbxDownload)
            grid->addWidget(BtnDownloadSetting, row, 1);
        ++row;
    }
    CbxKey = NewCheck("CbxKey", QStringLiteral("Use Keyboard Shortcuts"), page);
    BtnKeyEdit = NewButton(QStringLiteral("BtnKeyEdit"), QStringLiteral("Settings"), page);
    grid->addWidget(CbxKey, row, 0);
    grid->addWidget(BtnKeyEdit, row++, 1);
    BtnEditInViewMode = NewButton(QStringLiteral("BtnEditInViewMode"), QStringLiteral("Edit Margins"), page);
    grid->addWidget(BtnEditInViewMode, row++, 0);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TMainForm::BuildOtherSettingsGroup()
{
    auto* page = new QWidget;
    auto* form = NewForm(page);

    CbxPagination = NewCheck("CbxPagination", QStringLiteral("Pagination"), page);
    form->addRow(CbxPagination);
    gbPagination = new QWidget(page);
    auto* pagination = new QFormLayout(gbPagination);
    pagination->setContentsMargins(12, 0, 0, 0);
    CePageNum = new TColorEdit(QStringLiteral("CePageNum"), gbPagination);
    CbxPageNumSize = NewSizeList("CbxPageNumSize", gbPagination);
    pagination->addRow(QStringLiteral("Size"), Row(gbPagination, {CbxPageNumSize, CePageNum}));
    CbxPageNumFont = Named<QFontComboBox>("CbxPageNumFont", gbPagination);
    pagination->addRow(CbxPageNumFont);
    BtnPageNumBold = NewToggle("BtnPageNumBold", QStringLiteral("B"), gbPagination);
    BtnPageNumItalic = NewToggle("BtnPageNumItalic", QStringLiteral("I"), gbPagination);
    BtnPageNumUnderLine = NewToggle("BtnPageNumUnderLine", QStringLiteral("U"), gbPagination);
    pagination->addRow(Row(gbPagination, {BtnPageNumBold, BtnPageNumItalic, BtnPageNumUnderLine}));
    form->addRow(gbPagination);

    form->addRow(Heading(QStringLiteral("Zoom"), page));
    EdtZoom = NewFloatEdit("EdtZoom", 0, 3, 0.1, 2, page);
    CbxZoomInStart = NewCheck("CbxZoomInStart", QStringLiteral("Zoom in start"), page);
    form->addRow(CbxZoomInStart, EdtZoom);

    CbxLogo = NewCheck("CbxLogo", QStringLiteral("Logo"), page);
    form->addRow(CbxLogo);
    gbLogo = new QWidget(page);
    auto* logo = new QFormLayout(gbLogo);
    logo->setContentsMargins(12, 0, 0, 0);
    logo->addRow(QStringLiteral("File"),
                 FileRow(EdtLogoFile, EdtLogoFileButton, "EdtLogoFile", "EdtLogoFileButton", gbLogo));
    EdtLogoWd = NewIntEdit("EdtLogoWd", 1, 1000, gbLogo);
    EdtLogoHt = NewIntEdit("EdtLogoHt", 1, 1000, gbLogo);
    logo->addRow(QStringLiteral("Width"), EdtLogoWd);
    logo->addRow(QStringLiteral("Height"), EdtLogoHt);
    EdtLogoURL = Named<QLineEdit>("EdtLogoURL", gbLogo);
    logo->addRow(QStringLiteral("Link"), EdtLogoURL);
    RbLogoLeftTop = NewRadio("RbLogoLeftTop", QStringLiteral("Left Top"), gbLogo);
    RbLogoRightTop = NewRadio("RbLogoRightTop", QStringLiteral("Right Top"), gbLogo);
    RbLogoLeftBottom = NewRadio("RbLogoLeftBottom", QStringLiteral("Left Bottom"), gbLogo);
    RbLogoRightBottom = NewRadio("RbLogoRightBottom", QStringLiteral("Right Bottom"), gbLogo);
    auto* logoPosition = new QButtonGroup(gbLogo);
    for (QRadioButton* button : {RbLogoLeftTop, RbLogoRightTop, RbLogoLeftBottom, RbLogoRightBottom})
        logoPosition->addButton(button);
    logo->addRow(Row(gbLogo, {RbLogoLeftTop, RbLogoRightTop}));
    logo->addRow(Row(gbLogo, {RbLogoLeftBottom, RbLogoRightBottom}));
    form->addRow(gbLogo);

    form->addRow(Heading(QStringLiteral("Auto Play"), page));
    EdtSlideDelay = NewFloatEdit("EdtSlideDelay", 0.1, 3600, 0.1, 1, page);
    form->addRow(QStringLiteral("Duration"), EdtSlideDelay);
    Cbxslidestart = NewCheck("Cbxslidestart", QStringLiteral("Autoplay in start"), page);
    CbxSlideRepeat = NewCheck("CbxSlideRepeat", QStringLiteral("Repeat"), page);
    form->addRow(Row(page, {Cbxslidestart, CbxSlideRepeat}));
    return page;
}

QWidget* TMainForm::BuildSoundGroup()
{
    auto* page = new QWidget;
    auto* form = NewForm(page);
    CbxBackgroundSound = NewCheck("CbxBackgroundSound", QStringLiteral("Enable Background Sound"), page);
    form->addRow(CbxBackgroundSound);
    form->addRow(QStringLiteral("File"), FileRow(EdtBackgroundFile, EdtBackgroundFileButton, "EdtBackgroundFile",
                                                 "EdtBackgroundFileButton", page));
    CbxPageSound = NewCheck("CbxPageSound", QStringLiteral("Enable Page Sounds"), page);
    CbxPageSound->setToolTip(QStringLiteral("Play sounds when dragging / turning pages."));
    form->addRow(CbxPageSound);
    return page;
}

// ------------------------------------------------------------------ wiring

namespace {

// Runs the handler with the control whenever the control's value changes.
void Watch(QWidget* control, QObject* context, const std::function<void(QObject*)>& handler)
{
    const auto run = [control, handler] { handler(control); };
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        QObject::connect(edit, &QLineEdit::textChanged, context, run);
    else if (auto* list = qobject_cast<QComboBox*>(control))
        QObject::connect(list, &QComboBox::currentTextChanged, context, run);
    else if (auto* button = qobject_cast<QAbstractButton*>(control); button && !dynamic_cast<TColorEdit*>(control))
        QObject::connect(button, &QAbstractButton::toggled, context, run);
    else if (auto* floatEdit = qobject_cast<QDoubleSpinBox*>(control))
        QObject::connect(floatEdit, &QDoubleSpinBox::valueChanged, context, run);
    else if (auto* intEdit = qobject_cast<QSpinBox*>(control))
        QObject::connect(intEdit, &QSpinBox::valueChanged, context, run);
    else if (auto* slider = qobject_cast<QSlider*>(control))
        QObject::connect(slider, &QSlider::valueChanged, context, run);
    if (auto* colour = dynamic_cast<TColorEdit*>(control))
        colour->OnChange = run;
}

} // namespace

void TMainForm::ConnectDesign()
{
    const auto main = [this](QObject* changed) { OnMainSettingChange(changed); };
    for (QWidget* control : std::initializer_list<QWidget*>{
             EdtTitle,         EdtTitleURL,         CeTitle,           CbxTitleSize,   CbTitleFont,
             BtnTitleBold,     BtnTitleItalic,      BtnTitleUnderline, CbxRight2Left,  CbxHardCover,
             CbxHardPage,      CbxCanClose,         CbxCenterCover,    CbxPassword,    EdtPassword,
             EdtDragArea,      EdtDragRange,        CbxShowArrow,      EdtGA,          EdtSpine,
             EdtPageThickness, rbBgColor,           rbBgFile,          CeBgColor1,     CeBgColor2,
             CbxBgUseGradient, CbxBgGradientType,   EdtBgFile,         CbxBgFillType,  tbBgAlpha,
             CbxPagination,    CePageNum,           CbxPageNumSize,    CbxPageNumFont, BtnPageNumBold,
             BtnPageNumItalic, BtnPageNumUnderLine, EdtSlideDelay,     Cbxslidestart,  CbxSlideRepeat})
        Watch(control, this, main);
    for (QWidget* control :
         std::initializer_list<QWidget*>{CbxNavTop, CbxNavBottom, rbNavBgColor, rbNavBgFile, CeNavBgColor,
                                         CbxNavBarFile, edtNavBarLeft, edtNavBarRight, edtNavBarHeight})
        Watch(control, this, [this](QObject* changed) { OnNavBarChange(changed); });
    for (QWidget* control : std::initializer_list<QWidget*>{
             CbxFirstPage, CbxPrevious, CbxPlay, CbxFullscreen, CbxDownload, CbxShare, CbxPrint, CbxToc, CbxThumbnail,
             CbxZoom, CbxSearch, CbxBookmarks, CbxMusic, CbxSearchBox, CbxKey})
        Watch(control, this, [this](QObject* changed) { OnNavBtnVisibleChange(changed); });
    for (QWidget* control :
         std::initializer_list<QWidget*>{CbxLogo, EdtLogoFile, EdtLogoWd, EdtLogoHt, EdtLogoURL, RbLogoLeftTop,
                                         RbLogoLeftBottom, RbLogoRightBottom, RbLogoRightTop})
        Watch(control, this, [this](QObject* changed) { CbxLogoClick(changed); });
    for (QWidget* control : std::initializer_list<QWidget*>{EdtZoom, CbxZoomInStart})
        Watch(control, this, [this](QObject* changed) { EdtZoomChange(changed); });
    for (QWidget* control : std::initializer_list<QWidget*>{CbxBackgroundSound, EdtBackgroundFile})
        Watch(control, this, [this](QObject* changed) { CbxBackgroundSoundClick(changed); });
    Watch(CbxPageSound, this, [this](QObject* changed) { CbxPageSoundClick(changed); });

    connect(EdtBgFileButton, &QToolButton::clicked, this, &TMainForm::EdtBgFileClick);
    connect(BtnViewBg, &QPushButton::clicked, this, &TMainForm::BtnViewBgClick);
    connect(EdtLogoFileButton, &QToolButton::clicked, this, &TMainForm::EdtLogoFileButtonClick);
    connect(EdtBackgroundFileButton, &QToolButton::clicked, this, &TMainForm::EdtBackgroundFileButtonClick);
    connect(BtnKeyEdit, &QPushButton::clicked, this, &TMainForm::BtnKeyEditClick);
    connect(BtnEditInViewMode, &QPushButton::clicked, this, &TMainForm::BtnEditInViewModeClick);
    connect(BtnDownloadSetting, &QPushButton::clicked, this, &TMainForm::BtnDownloadSettingClick);
    ConnectDesignApply();
}

void TMainForm::SettingChanged(QObject* changed)
{
    if (PcTemplate->currentWidget() != tsCustomize)
        return;
    ShowApplyChangeHint();
    if (auto* control = qobject_cast<QWidget*>(changed); control && control->isVisible())
        control->setFocus();
}

void TMainForm::miExpandAllClick()
{
    // The group bar shows one group at a time: expanding shows the first.
    gbCustom->setCurrentIndex(0);
}

void TMainForm::miCollapseAllClick()
{
    gbCustom->setCurrentIndex(gbCustom->count() - 1);
}

// ------------------------------------------------------------------ change handlers

void TMainForm::OnMainSettingChange(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    TPWProject& project = *FProject;
    TPWText& title = *project.title;
    title.value = EdtTitle->text();
    title.url = EdtTitleURL->text();
    title.color = ColorToFlashRGB(CeTitle->Color());
    bool isNumber = false;
    const int titleSize = CbxTitleSize->currentText().trimmed().toInt(&isNumber);
    if (isNumber)
        title.size = titleSize;
    title.font = CbTitleFont->currentText();
    title.bold = BtnTitleBold->isChecked();
    title.italic = BtnTitleItalic->isChecked();
    title.underline = BtnTitleUnderline->isChecked();

    project.right2left = CbxRight2Left->isChecked();
    project.hardcover = CbxHardCover->isChecked();
    project.hardpage = CbxHardPage->isChecked();
    project.canclose = CbxCanClose->isChecked();
    project.centercovor = CbxCenterCover->isChecked();
    project.usepassword = CbxPassword->isChecked();
    project.password = EdtPassword->text();
    project.dragarea = EdtDragArea->text();
    project.dragrange = EdtDragRange->text();
    project.handcursor = !CbxShowArrow->isChecked();
    project.gaaccount = EdtGA->text();
    project.spinecurvature = EdtSpine->value();
    project.pagethickness = EdtPageThickness->value();
    project.slidedelay = EdtSlideDelay->value();
    project.slidestart = Cbxslidestart->isChecked();
    project.sliderepeat = CbxSlideRepeat->isChecked();

    TPWPagination& pagination = *project.pagination;
    pagination.usepagination = CbxPagination->isChecked();
    pagination.color = ColorToFlashRGB(CePageNum->Color());
    const int pageNumSize = CbxPageNumSize->currentText().trimmed().toInt(&isNumber);
    if (isNumber)
        pagination.size = pageNumSize;
    pagination.font = CbxPageNumFont->currentText();
    pagination.bold = BtnPageNumBold->isChecked();
    pagination.italic = BtnPageNumItalic->isChecked();
    pagination.underline = BtnPageNumUnderLine->isChecked();

    WriteBackground(changed);
    EnableMainSettings();
    SettingChanged(changed);
}

void TMainForm::WriteBackground(QObject* changed)
{
    TPWBackground& background = *FProject->background;
    background.usefile = rbBgFile->isChecked();
    if (background.usefile) {
        if (!EdtBgFile->text().trimmed().isEmpty()) {
            background.filename = EdtBgFile->text();
            if (changed == EdtBgFile)
                background.filenamesrc = EdtBgFile->text();
        }
        background.filltype = CbxBgFillType->currentText();
        if (changed == tbBgAlpha) {
            const int position = tbBgAlpha->value();
            lbBgAlpha->setText(QString::number(100 - position * 10) + QLatin1Char('%'));
            // The share is kept to one decimal, as the bar has ten steps.
            const double share = QString::number(double(position) / tbBgAlpha->maximum(), 'f', 1).toDouble();
            background.alpha = position == 0 ? 1.0 : std::round((1.0 - share) * 10.0) / 10.0;
        }
        const QString fill = background.filltype.toLower();
        if (fill == QLatin1String("center")) {
            const QSize size = NaturalSize(background.filename);
            background.width = size.width();
            background.height = size.height();
            background.anchors = QStringLiteral("(pw-w)/2, (ph-h)/2");
            background.backgroundrepeat = false;
            background.scale9grid.clear();
        } else {
            background.anchors = QStringLiteral("0,0,pw,ph");
            background.width = 0;
            background.height = 0;
            background.backgroundrepeat = fill == QLatin1String("tile");
            if (background.backgroundrepeat)
                background.scale9grid.clear();
        }
    } else {
        background.color = ColorToFlashRGB(CeBgColor1->Color());
        background.color2 = ColorToFlashRGB(CeBgColor2->Color());
        background.usegradient = CbxBgUseGradient->isChecked();
        background.gradienttype = GradientTypeOfControl(CbxBgGradientType->currentText());
        background.anchors = QStringLiteral("0,0,pw,ph");
        background.width = 0;
        background.height = 0;
        background.backgroundrepeat = false;
        background.scale9grid.clear();
    }
}

void TMainForm::EnableMainSettings()
{
    const bool byColor = rbBgColor->isChecked();
    const bool byFile = rbBgFile->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{CeBgColor1, CeBgColor2, CbxBgUseGradient, CbxBgGradientType})
        control->setEnabled(byColor);
    for (QWidget* control :
         std::initializer_list<QWidget*>{EdtBgFile, EdtBgFileButton, BtnViewBg, CbxBgFillType, tbBgAlpha})
        control->setEnabled(byFile);
    gbPagination->setEnabled(CbxPagination->isChecked());
}

void TMainForm::OnNavBarChange(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    TPWNavBar& bar = *FProject->navbar;
    bar.usetop = CbxNavTop->isChecked();
    bar.usebottom = CbxNavBottom->isChecked();
    bar.color = ColorToFlashRGB(CeNavBgColor->Color());
    bar.usefile = rbNavBgFile->isChecked();
    bar.name = CbxNavBarFile->currentText();
    edtNavBarHeight->setEnabled(rbNavBgColor->isChecked());

    const QString info = GetNavBarInfoFile(bar.name, true);
    const QString section = QStringLiteral("info");
    bar.topfile = IniReadString(info, section, QStringLiteral("top"), QStringLiteral("top.jpg"));
    bar.bottomfile = IniReadString(info, section, QStringLiteral("bottom"), QStringLiteral("bottom.jpg"));
    bar.scale9grid = IniReadString(info, section, QStringLiteral("scale9grid"), QStringLiteral("15,1,85,34"));
    bar.height = bar.usefile ? IniReadInteger(info, section, QStringLiteral("height"), 35) : edtNavBarHeight->value();
    bar.anchors_top = IniReadString(info, section, QStringLiteral("anchors_top"), QStringLiteral("0,0,pw"));
    bar.anchors_bottom =
        IniReadString(info, section, QStringLiteral("anchors_bottom"), QStringLiteral("0, ph-h, pw, 0"));
    bar.left = edtNavBarLeft->value();
    bar.right = edtNavBarRight->value();
    bar.backgroundrepeat = IniReadBool(info, section, QStringLiteral("backgroundrepeat"), false);
    SettingChanged(changed);
}

void TMainForm::OnNavBtnVisibleChange(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    TPWButtons& buttons = *FProject->navbtn;
    buttons.firstpage = CbxFirstPage->isChecked();
    buttons.previous = CbxPrevious->isChecked();
    buttons.play = CbxPlay->isChecked();
    buttons.fullscreen = CbxFullscreen->isChecked();
    buttons.download = CbxDownload->isChecked();
    buttons.share = CbxShare->isChecked();
    buttons.print = CbxPrint->isChecked();
    buttons.toc = CbxToc->isChecked();
    buttons.thumbnail = CbxThumbnail->isChecked();
    buttons.zoomin = CbxZoom->isChecked();
    buttons.search = CbxSearch->isChecked();
    buttons.bookmarks = CbxBookmarks->isChecked();
    buttons.music = CbxMusic->isChecked();
    buttons.searchbox = CbxSearchBox->isChecked();
    buttons.usekey = CbxKey->isChecked();
    SettingChanged(changed);
}

void TMainForm::CbxLogoClick(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    gbLogo->setEnabled(CbxLogo->isChecked());
    TPWLogo& logo = *FProject->logo;
    logo.usefile = CbxLogo->isChecked();
    // The path keeps its letter case: file names are case-sensitive here.
    logo.filename = EdtLogoFile->text();
    logo.width = EdtLogoWd->value();
    logo.height = EdtLogoHt->value();
    logo.url = EdtLogoURL->text();
    const QRadioButton* positions[] = {RbLogoLeftTop, RbLogoLeftBottom, RbLogoRightBottom, RbLogoRightTop};
    for (int i = 0; i < 4; ++i) {
        if (positions[i]->isChecked()) {
            logo.position = QString::fromLatin1(logoPositions[i]);
            break;
        }
    }
    SettingChanged(changed);
}

void TMainForm::SetLogoFile(const QString& path)
{
    {
        const QSignalBlocker quiet(EdtLogoFile);
        EdtLogoFile->setText(path);
    }
    QSize size = NaturalSize(path);
    if (size.width() > 300 || size.height() > 300)
        size = FitSize(size.width(), size.height(), 300, 300);
    {
        const QSignalBlocker quietWidth(EdtLogoWd);
        const QSignalBlocker quietHeight(EdtLogoHt);
        EdtLogoWd->setValue(size.width());
        EdtLogoHt->setValue(size.height());
    }
    CbxLogoClick(EdtLogoFile);
    const QString folder = QFileInfo(path).absolutePath();
    try {
        SetConfigValue(QStringLiteral("LogoPath"), folder);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("data.cfg could not be written: ") + QString::fromUtf8(error.what()));
        Config().LogoPath = folder;
    }
}

void TMainForm::EdtLogoFileButtonClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), Config().LogoPath,
                                                      QString::fromLatin1(pictureFilter));
    if (!file.isEmpty())
        SetLogoFile(file);
}

void TMainForm::EdtZoomChange(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    const bool zoomInStart = CbxZoomInStart->isChecked();
    FOpenBook->zoomliquidscaling = !zoomInStart;
    FOpenBook->zoominit = zoomInStart ? EdtZoom->value() : 0.5;
    SettingChanged(changed);
}

void TMainForm::SetZoomFromPlayer(const QString& zoom)
{
    if (FZoomTaken)
        return;
    bool isNumber = false;
    const double value = zoom.trimmed().toDouble(&isNumber);
    if (!isNumber)
        return;
    const QSignalBlocker quiet(EdtZoom);
    EdtZoom->setValue(value);
    FZoomTaken = true;
}

void TMainForm::CbxBackgroundSoundClick(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    const bool enabled = CbxBackgroundSound->isChecked();
    FProject->bgsound = enabled;
    EdtBackgroundFile->setEnabled(enabled);
    EdtBackgroundFileButton->setEnabled(enabled);
    if (FChapter)
        FChapter->bgsound = enabled ? EdtBackgroundFile->text() : QString();
    if (changed == CbxBackgroundSound)
        SettingChanged(changed);
}

void TMainForm::SetBackgroundSoundFile(const QString& path)
{
    {
        const QSignalBlocker quiet(EdtBackgroundFile);
        EdtBackgroundFile->setText(path);
    }
    if (FChapter)
        FChapter->bgsound = path;
    Config().SoundPath = QFileInfo(path).absolutePath();
    SettingChanged(EdtBackgroundFile);
}

void TMainForm::EdtBackgroundFileButtonClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), Config().SoundPath,
                                                      QStringLiteral("Support file(*.mp3)"));
    if (!file.isEmpty())
        SetBackgroundSoundFile(file);
}

void TMainForm::CbxPageSoundClick(QObject* changed)
{
    if (FFillingPanels || !FProject || !FOpenBook)
        return;
    FOpenBook->pagesounds = CbxPageSound->isChecked();
    SettingChanged(changed);
}

void TMainForm::SetBackgroundFile(const QString& path)
{
    EdtBgFile->setText(path);
    FProject->background->scale9grid.clear();
}

void TMainForm::EdtBgFileClick()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open"), Config().BgPath, QString::fromLatin1(pictureFilter));
    if (!file.isEmpty())
        SetBackgroundFile(file);
}

void TMainForm::BtnViewBgClick()
{
    if (ShowViewBgForm(*FProject, this) != 1)
        return;
    {
        const bool filling = FFillingPanels;
        FFillingPanels = true;
        EdtBgFile->setText(FProject->background->filename);
        SelectText(CbxBgFillType, FProject->background->filltype);
        FFillingPanels = filling;
    }
    OnMainSettingChange(EdtBgFile);
    FProject->background->filenamesrc = EdtBgFile->text();
    ShowApplyChangeHint();
}

void TMainForm::BtnKeyEditClick()
{
    if (ShowKeySettingForm(*FProject->navbtn, this) == 1)
        ShowApplyChangeHint();
}

void TMainForm::BtnEditInViewModeClick()
{
    if (ShowBtnMarginsForm(*FProject->navbtn, this) == 1)
        ShowApplyChangeHint();
}

void TMainForm::BtnDownloadSettingClick()
{
    if (ShowDownloadSettingForm(*FOpenBook, this) == 1)
        ShowApplyChangeHint();
}

// ------------------------------------------------------------------ panel fillers

void TMainForm::ProjectToUI()
{
    ReloadPageViewer();
    ProjectToPanels();
    EdtTagTitle->setText(FProject->tag_title);
    EdtTagKeywords->setText(FProject->tag_keywords);
    EdtTagDescription->setText(FProject->tag_description);
    BtnImport_Big->setVisible(!HasPages());
    EdtExeTitle->setText(FProject->exetitle);
}

void TMainForm::ProjectToPanels()
{
    const bool filling = FFillingPanels;
    FFillingPanels = true;
    FillTitle();
    FillBackground();
    FillMainOthers();
    FillNavBar();
    FillNavButtons();
    FillGallerySelections();
    FillPagination();
    FillLogo();
    FillZoom();
    // The spin edit's range bounds the delay that goes back to the project.
    FProject->slidedelay = EdtSlideDelay->value();
    FProject->slidestart = Cbxslidestart->isChecked();
    FProject->sliderepeat = CbxSlideRepeat->isChecked();
    FillSound();
    EnableMainSettings();
    FFillingPanels = filling;
}

void TMainForm::FillTitle()
{
    const TPWText& title = *FProject->title;
    EdtTitle->setText(title.value);
    EdtTitleURL->setText(title.url);
    CeTitle->SetColor(FlashRGBToColor(title.color));
    CbxTitleSize->setEditText(QString::number(title.size));
    SelectText(CbxTitleSize, QString::number(title.size));
    CbTitleFont->setCurrentText(title.font);
    BtnTitleBold->setChecked(title.bold);
    BtnTitleItalic->setChecked(title.italic);
    BtnTitleUnderline->setChecked(title.underline);
}

void TMainForm::FillBackground()
{
    TPWBackground& background = *FProject->background;
    (background.usefile ? rbBgFile : rbBgColor)->setChecked(true);
    if (!background.filename.trimmed().isEmpty() && !HasDrive(background.filename))
        background.filename = ProgramFolder() + StoredNameToNative(background.filename);
    EdtBgFile->setText(background.filename);
    SelectText(CbxBgFillType, background.filltype);
    const int position = int(std::lround((1.0 - background.alpha) * tbBgAlpha->maximum()));
    tbBgAlpha->setValue(position);
    lbBgAlpha->setText(QString::number(100 - tbBgAlpha->value() * 10) + QLatin1Char('%'));
    CeBgColor1->SetColor(FlashRGBToColor(background.color));
    CeBgColor2->SetColor(FlashRGBToColor(background.color2));
    CbxBgUseGradient->setChecked(background.usegradient);
    SelectText(CbxBgGradientType, ControlOfGradientType(background.gradienttype));
}

void TMainForm::FillMainOthers()
{
    const TPWProject& project = *FProject;
    CbxRight2Left->setChecked(project.right2left);
    CbxHardCover->setChecked(project.hardcover);
    CbxHardPage->setChecked(project.hardpage);
    CbxCanClose->setChecked(project.canclose);
    CbxCenterCover->setChecked(project.centercovor);
    CbxPassword->setChecked(project.usepassword);
    EdtPassword->setText(project.password);
    EdtDragArea->setText(project.dragarea);
    EdtDragRange->setText(project.dragrange);
    CbxShowArrow->setChecked(!project.handcursor);
    EdtGA->setText(project.gaaccount);
    EdtSpine->setValue(project.spinecurvature);
    EdtPageThickness->setValue(project.pagethickness);
    EdtSlideDelay->setValue(project.slidedelay);
    Cbxslidestart->setChecked(project.slidestart);
    CbxSlideRepeat->setChecked(project.sliderepeat);
}

void TMainForm::FillNavBar()
{
    const TPWNavBar& bar = *FProject->navbar;
    CbxNavTop->setChecked(bar.usetop);
    CbxNavBottom->setChecked(bar.usebottom);
    (bar.usefile ? rbNavBgFile : rbNavBgColor)->setChecked(true);
    edtNavBarHeight->setValue(bar.height);
    edtNavBarHeight->setEnabled(!bar.usefile);
    CbxNavBarFile->setCurrentIndex(CbxNavBarFile->findText(bar.name));
    edtNavBarLeft->setValue(bar.left);
    edtNavBarRight->setValue(bar.right);
    CeNavBgColor->SetColor(FlashRGBToColor(bar.color));
}

void TMainForm::FillNavButtons()
{
    const TPWButtons& buttons = *FProject->navbtn;
    CbxFirstPage->setChecked(buttons.firstpage);
    CbxPrevious->setChecked(buttons.previous);
    CbxPlay->setChecked(buttons.play);
    CbxFullscreen->setChecked(buttons.fullscreen);
    CbxDownload->setChecked(buttons.download);
    CbxShare->setChecked(buttons.share);
    CbxPrint->setChecked(buttons.print);
    CbxToc->setChecked(buttons.toc);
    CbxThumbnail->setChecked(buttons.thumbnail);
    CbxZoom->setChecked(buttons.zoomin);
    CbxSearch->setChecked(buttons.search);
    CbxBookmarks->setChecked(buttons.bookmarks);
    CbxMusic->setChecked(buttons.music);
    CbxSearchBox->setChecked(buttons.searchbox);
    CbxKey->setChecked(buttons.usekey);
}

void TMainForm::FillGallerySelections()
{
    for (int i = 0; i < pvNavBtn->count(); ++i) {
        if (pvNavBtn->item(i)->text() == FProject->navbtn->name)
            pvNavBtn->setCurrentRow(i);
    }
    for (int i = 0; i < pvButtonLayout->count(); ++i) {
        const QString toolbar = QFileInfo(PictureOf(pvButtonLayout->item(i))).path() + QStringLiteral("/toolbar.swf");
        if (NativeToStoredName(StripPrefix(toolbar, ProgramFolder()))
                .compare(FProject->layoutfile, Qt::CaseInsensitive) == 0)
            pvButtonLayout->setCurrentRow(i);
    }
    for (int i = 0; i < PVPreloader->count(); ++i) {
        if (PreloaderMovieName(PictureOf(PVPreloader->item(i))) == FProject->preloader->filename)
            PVPreloader->setCurrentRow(i);
    }
}

void TMainForm::FillPagination()
{
    const TPWPagination& pagination = *FProject->pagination;
    CbxPagination->setChecked(pagination.usepagination);
    CePageNum->SetColor(FlashRGBToColor(pagination.color));
    SelectText(CbxPageNumSize, QString::number(pagination.size));
    CbxPageNumFont->setCurrentText(pagination.font);
    BtnPageNumBold->setChecked(pagination.bold);
    BtnPageNumItalic->setChecked(pagination.italic);
    BtnPageNumUnderLine->setChecked(pagination.underline);
}

void TMainForm::FillLogo()
{
    const TPWLogo& logo = *FProject->logo;
    CbxLogo->setChecked(logo.usefile);
    gbLogo->setEnabled(logo.usefile);
    EdtLogoFile->setText(logo.filename);
    EdtLogoWd->setValue(logo.width);
    EdtLogoHt->setValue(logo.height);
    EdtLogoURL->setText(logo.url.trimmed().isEmpty() ? QStringLiteral("http://") : logo.url);
    QRadioButton* positions[] = {RbLogoLeftTop, RbLogoLeftBottom, RbLogoRightBottom, RbLogoRightTop};
    for (int i = 0; i < 4; ++i) {
        if (logo.position == QLatin1String(logoPositions[i]))
            positions[i]->setChecked(true);
    }
}

void TMainForm::FillZoom()
{
    CbxZoomInStart->setChecked(!FOpenBook->zoomliquidscaling);
    EdtZoom->setValue(FOpenBook->zoominit);
}

void TMainForm::FillSound()
{
    CbxBackgroundSound->setChecked(FProject->bgsound);
    EdtBackgroundFile->setText(FChapter ? FChapter->bgsound : QString());
    EdtBackgroundFile->setEnabled(FProject->bgsound);
    EdtBackgroundFileButton->setEnabled(FProject->bgsound);
    CbxPageSound->setChecked(FOpenBook->pagesounds);
}

} // namespace pw
