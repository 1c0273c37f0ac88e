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

// The File tab, the shared page list and the import command.

QWidget* TMainForm::BuildFileTab()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsFile"));
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(12, 12, 12, 12);
    BtnImport_Big = NewButton(QStringLiteral("BtnImport_Big"), QStringLiteral("Import PDF/Video/Image/SWF"), sheet);
    grid->addWidget(BtnImport_Big, 0, 0, Qt::AlignCenter);
    return sheet;
}

void TMainForm::Outline2VirtualTV()
{
}

QString TMainForm::OutlineToXML()
{
    return {};
}

void TMainForm::RefreshPageViewer()
{
}

void TMainForm::ReloadPageViewer()
{
}

void TMainForm::UpdatePageSizeFromFirstPage()
{
}

bool TMainForm::HandlePageListMessage(TMessage&)
{
    return false;
}

void TMainForm::ConnectPageList()
{
}

} // namespace pw
