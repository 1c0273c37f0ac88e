#include "app/windows/Main.h"

#include "app/windows/MainWidgets.h"
#include "app/windows/VsEditors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pw {

// The Design tab: book settings, themes, applying the design and the preview.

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
    auto* navBarPage = new QWidget(gbCustom);
    CbxNavBarFile = new QComboBox(navBarPage);
    CbxNavBarFile->setObjectName(QStringLiteral("CbxNavBarFile"));
    CbxNavBarFile->setIconSize(QSize(120, 24));
    auto* navBarLayout = new QVBoxLayout(navBarPage);
    navBarLayout->addWidget(CbxNavBarFile);
    navBarLayout->addStretch();
    PVPreloader = NewGallery(QStringLiteral("PVPreloader"), QSize(90, 70), gbCustom);
    VsOutline = new QTreeWidget(gbCustom);
    VsOutline->setObjectName(QStringLiteral("VsOutline"));
    VsOutline->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Page")});
    VsOutline->header()->resizeSection(0, 150);
    VsOutline->setItemDelegate(new TPropertyEditLink(VsOutline));
    VsOutline->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    gbCustom->addItem(pvButtonLayout, QStringLiteral("Layout"));
    gbCustom->addItem(pvNavBtn, QStringLiteral("Navigation buttons"));
    gbCustom->addItem(navBarPage, QStringLiteral("Navigation bar"));
    gbCustom->addItem(PVPreloader, QStringLiteral("Preloader"));
    gbCustom->addItem(VsOutline, QStringLiteral("Table of contents"));
    auto* customLayout = new QVBoxLayout(tsCustomize);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(BtnBackCategory, 0, Qt::AlignLeft);
    customLayout->addWidget(gbCustom, 1);
    connect(pvButtonLayout, &QListWidget::itemClicked, this, &TMainForm::PvButtonLayoutImageSelect);
    connect(pvNavBtn, &QListWidget::itemClicked, this, &TMainForm::PvNavBtnImageSelect);
    connect(PVPreloader, &QListWidget::itemClicked, this, &TMainForm::PVPreloaderImageSelect);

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

    SWF = NewPlaceholder(QStringLiteral("SWF"), QStringLiteral("The preview of the book shows here."), sheet);
    auto* layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(side);
    layout->addWidget(SWF, 1);
    return sheet;
}

void TMainForm::ProjectToUI()
{
}

void TMainForm::ProjectToBook()
{
}

void TMainForm::RefreshPreview()
{
}

void TMainForm::DisposePreview()
{
}

bool TMainForm::HandleDesignMessage(TMessage&)
{
    return false;
}

void TMainForm::ConnectDesign()
{
}

} // namespace pw
