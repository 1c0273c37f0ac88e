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

// The project commands and the Publish tab.

QWidget* TMainForm::BuildPublishTab()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsPublish"));
    auto* kinds = new QWidget(sheet);
    kinds->setFixedWidth(220);
    auto* kindLayout = new QVBoxLayout(kinds);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    auto* kindGroup = new QButtonGroup(this);
    BtnPublishHTML = NewButton(QStringLiteral("BtnPublishHTML"), QStringLiteral("HTML"), kinds);
    BtnPublishZIP = NewButton(QStringLiteral("BtnPublishZIP"), QStringLiteral("ZIP"), kinds);
    BtnPublishEXE = NewButton(QStringLiteral("BtnPublishEXE"), QStringLiteral("Program (EXE)"), kinds);
    BtnPublishMac = NewButton(QStringLiteral("BtnPublishMac"), QStringLiteral("Mac application"), kinds);
    int kind = 0;
    for (QPushButton* button : {BtnPublishHTML, BtnPublishZIP, BtnPublishEXE, BtnPublishMac}) {
        button->setCheckable(true);
        button->setMinimumHeight(44);
        kindGroup->addButton(button, kind++);
        kindLayout->addWidget(button);
    }
    BtnPublishHTML->setChecked(true);
    kindLayout->addStretch();
    connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) { FPublishKind = id; });

    auto* form = new QWidget(sheet);
    auto* formLayout = new QFormLayout(form);
    auto edit = [form](const QString& name) {
        auto* line = new QLineEdit(form);
        line->setObjectName(name);
        return line;
    };
    EdtFileName = edit(QStringLiteral("EdtFileName"));
    EdtFilePath = edit(QStringLiteral("EdtFilePath"));
    EdtTagTitle = edit(QStringLiteral("EdtTagTitle"));
    EdtTagKeywords = edit(QStringLiteral("EdtTagKeywords"));
    EdtTagDescription = edit(QStringLiteral("EdtTagDescription"));
    EdtExeTitle = edit(QStringLiteral("EdtExeTitle"));
    formLayout->addRow(QStringLiteral("Name"), EdtFileName);
    formLayout->addRow(QStringLiteral("Output folder"), EdtFilePath);
    formLayout->addRow(QStringLiteral("Page title"), EdtTagTitle);
    formLayout->addRow(QStringLiteral("Keywords"), EdtTagKeywords);
    formLayout->addRow(QStringLiteral("Description"), EdtTagDescription);
    formLayout->addRow(QStringLiteral("Program title"), EdtExeTitle);
    BtnStart = NewButton(QStringLiteral("BtnStart"), QStringLiteral("Publish"), form);
    BtnStart->setEnabled(false); // publishing arrives with the publish windows
    formLayout->addRow(QString(), BtnStart);

    auto* layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);
    layout->addWidget(kinds);
    layout->addWidget(form, 1);
    return sheet;
}

bool TMainForm::LoadProject(const QString& path)
{
    (void)path;
    return false;
}

bool TMainForm::SaveProject()
{
    return false;
}

bool TMainForm::SaveProjectAs()
{
    return false;
}

bool TMainForm::HandleProjectMessage(TMessage&)
{
    return false;
}

void TMainForm::ConnectProject()
{
}

} // namespace pw
