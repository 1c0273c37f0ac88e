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

// The Page tab: the designer bridge and the page properties.

QWidget* TMainForm::BuildPageTab()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsPage"));

    pnlPageList = new QWidget(sheet);
    pnlPageList->setObjectName(QStringLiteral("pnlPageList"));
    pnlPageList->setFixedWidth(190);
    BtnAddPage = NewButton(QStringLiteral("BtnAddPage"), QStringLiteral("Add"), pnlPageList);
    BtnDelete = NewButton(QStringLiteral("BtnDelete"), QStringLiteral("Delete"), pnlPageList);
    TbPageThumb = NewThumbSlider(QStringLiteral("TbPageThumb"), pnlPageList);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(BtnAddPage);
    listButtons->addWidget(BtnDelete);
    auto* listLayout = new QVBoxLayout(pnlPageList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(listButtons);
    listLayout->addWidget(TbPageThumb);

    PnlPageView = new QWidget(sheet);
    PnlPageView->setObjectName(QStringLiteral("PnlPageView"));
    SWFPage = NewPlaceholder(QStringLiteral("SWFPage"),
                             QStringLiteral("The page designer shows the selected page here."), PnlPageView);
    auto* viewLayout = new QVBoxLayout(PnlPageView);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(SWFPage);

    pcElem = new QTabWidget(sheet);
    pcElem->setObjectName(QStringLiteral("pcElem"));
    pcElem->setFixedWidth(270);
    tsElem = new QWidget;
    tsElem->setObjectName(QStringLiteral("tsElem"));
    auto* elemGrid = new QGridLayout(tsElem);
    const QList<QPair<const char*, const char*>> tools = {{"BtnAddText", "Text"},        {"BtnAddImg", "Image"},
                                                          {"BtnAddSWF", "SWF"},          {"BtnAddVideo", "Video"},
                                                          {"BtnAddYTB", "Online video"}, {"BtnAddSound", "Sound"},
                                                          {"BtnAddHyperLink", "Link"},   {"BtnAddArea", "Link area"}};
    for (int i = 0; i < tools.size(); ++i) {
        QPushButton* tool =
            NewButton(QString::fromLatin1(tools[i].first), QString::fromLatin1(tools[i].second), tsElem);
        tool->setEnabled(false); // the designer arms these
        elemGrid->addWidget(tool, i / 2, i % 2);
    }
    LbElem = new QListWidget(tsElem);
    LbElem->setObjectName(QStringLiteral("LbElem"));
    elemGrid->addWidget(new QLabel(QStringLiteral("Elements of the page"), tsElem), 4, 0, 1, 2);
    elemGrid->addWidget(LbElem, 5, 0, 1, 2);
    elemGrid->setRowStretch(5, 1);

    tsClipart = new QWidget;
    tsClipart->setObjectName(QStringLiteral("tsClipart"));
    CbxElemCategory = new QComboBox(tsClipart);
    CbxElemCategory->setObjectName(QStringLiteral("CbxElemCategory"));
    PVElem = NewGallery(QStringLiteral("PVElem"), QSize(60, 60), tsClipart);
    auto* clipLayout = new QVBoxLayout(tsClipart);
    clipLayout->addWidget(CbxElemCategory);
    clipLayout->addWidget(PVElem, 1);
    connect(CbxElemCategory, &QComboBox::currentIndexChanged, this, &TMainForm::CbxElemCategoryChange);

    tsEffect = new QWidget;
    tsEffect->setObjectName(QStringLiteral("tsEffect"));
    PVEffect = NewGallery(QStringLiteral("PVEffect"), QSize(80, 80), tsEffect);
    auto* effectLayout = new QVBoxLayout(tsEffect);
    effectLayout->addWidget(PVEffect);

    pcElem->addTab(tsElem, QStringLiteral("Elements"));
    pcElem->addTab(tsClipart, QStringLiteral("Clip-art"));
    pcElem->addTab(tsEffect, QStringLiteral("Effects"));

    auto* layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pnlPageList);
    layout->addWidget(PnlPageView, 1);
    layout->addWidget(pcElem);
    return sheet;
}

void TMainForm::LoadPageIntoDesigner()
{
}

void TMainForm::BuildDesignerMovies()
{
}

void TMainForm::WriteCurrentPageXML()
{
}

void TMainForm::LayoutDesignerPanel()
{
}

bool TMainForm::HandleDesignerMessage(TMessage&)
{
    return false;
}

void TMainForm::ConnectDesigner()
{
}

} // namespace pw
