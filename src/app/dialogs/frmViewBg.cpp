/*
 * Shows the ready-made background pictures in two icon grids, one per tab, and on OK writes the
 * chosen file into the project's background, along with fill settings read from an ini file beside
 * it. The static grid is filled at construction. The dynamic grid is filled the first time its tab
 * becomes current, and FDynamicFilled records that this has happened. Selection changes and tab
 * switches re-run UpdateOK, so OK is enabled only while SelectedFile yields a name. A double-click
 * takes the same path as OK.
 */
#include "app/dialogs/frmViewBg.h"

#include "app/dialogs/SettingDialogs.h"
#include "core/FileUtils.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

// The tab captions double as folder names under res/background/ that FillGrid lists, so renaming a
// tab changes which folder is read.
const QString StaticTab = QStringLiteral("Static");
const QString DynamicTab = QStringLiteral("Dynamic");

// Single selection lets SelectedFile take the first selected item as the only one.
QListWidget* NewGrid(const QString& name, QWidget* parent)
{
    auto* grid = new QListWidget(parent);
    grid->setObjectName(name);
    grid->setViewMode(QListView::IconMode);
    grid->setIconSize(QSize(120, 90));
    grid->setGridSize(QSize(140, 120));
    grid->setResizeMode(QListView::Adjust);
    grid->setMovement(QListView::Static);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// The same path with another extension in place of the last one.
QString WithExtension(const QString& path, const QString& extension)
{
    // completeBaseName drops only the last suffix, so "a/b.x.jpg" with ".swf" gives "a/b.x.swf". A
    // bare "b.jpg" gives "./b.swf", because QFileInfo::path returns "." when there is no folder.
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
}

} // namespace

TViewBgForm::TViewBgForm(TPWProject& project, QWidget* parent)
    : TSettingForm(QStringLiteral("Background"), parent), FProject(project)
{
    setWindowTitle(QStringLiteral("View Background"));

    PcBackground = new QTabWidget(ContentArea());
    PcBackground->setObjectName(QStringLiteral("PcBackground"));
    LvStatic = NewGrid(QStringLiteral("LvStatic"), PcBackground);
    LvDynamic = NewGrid(QStringLiteral("LvDynamic"), PcBackground);
    PcBackground->addTab(LvStatic, StaticTab);
    PcBackground->addTab(LvDynamic, DynamicTab);

    auto* body = new QVBoxLayout;
    body->addWidget(PcBackground);
    SetBody(body);
    resize(620, 440);

    // Only the static grid is filled here. UpdateOK then starts OK disabled, since nothing is
    // selected yet.
    FillGrid(LvStatic, StaticTab);
    UpdateOK();
    connect(PcBackground, &QTabWidget::currentChanged, this, &TViewBgForm::TabChanged);
    for (QListWidget* grid : {LvStatic, LvDynamic}) {
        connect(grid, &QListWidget::itemSelectionChanged, this, &TViewBgForm::UpdateOK);
        connect(grid, &QListWidget::itemDoubleClicked, this, &TViewBgForm::BtnOKClick);
    }
    connect(BtnOK, &QPushButton::clicked, this, &TViewBgForm::BtnOKClick);
}

void TViewBgForm::FillGrid(QListWidget* grid, const QString& tab)
{
    grid->clear();
    QStringList files;
    ListFilesByExt(ProgramFolder() + QStringLiteral("res/background/") + tab + QLatin1Char('/'), QStringLiteral(".jpg"),
                   files, true);
    for (const QString& file : files) {
        // Each full picture is loaded, then scaled down to the grid's 120x90 icon size. Its full
        // path is kept under Qt::UserRole for SelectedFile.
        const QPixmap picture(file);
        auto* item =
            new QListWidgetItem(QIcon(picture.scaled(grid->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)),
                                QFileInfo(file).completeBaseName(), grid);
        item->setData(Qt::UserRole, file);
    }
}

void TViewBgForm::TabChanged()
{
    // The flag makes the dynamic folder load once; later visits to the tab keep the existing items
    // and selection.
    if (PcBackground->currentWidget() == LvDynamic && !FDynamicFilled) {
        FDynamicFilled = true;
        FillGrid(LvDynamic, DynamicTab);
    }
    UpdateOK();
}

QString TViewBgForm::SelectedFile() const
{
    // The cast holds because both tabs are the list widgets added in the constructor.
    const auto* grid = static_cast<const QListWidget*>(PcBackground->currentWidget());
    const QList<QListWidgetItem*> selected = grid->selectedItems();
    if (selected.isEmpty())
        return QString();
    const QString picture = selected.first()->data(Qt::UserRole).toString();
    // On the dynamic tab the grid shows .jpg stills, and the returned name is the .swf with the
    // same base name. Whether that file exists is not checked here.
    return grid == LvDynamic ? WithExtension(picture, QStringLiteral(".swf")) : picture;
}

void TViewBgForm::UpdateOK()
{
    BtnOK->setEnabled(!SelectedFile().isEmpty());
}

void TViewBgForm::BtnOKClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    TPWBackground& background = *FProject.background;
    background.filename = file;
    const QString info = WithExtension(file, QStringLiteral(".ini"));
    // filltype and scale9grid change only when an .ini sits beside the chosen file. Otherwise they
    // keep the project's earlier values.
    if (QFileInfo(info).isFile()) {
        // Dynamic backgrounds always stretch, whatever the ini says. Static ones take the ini's
        // filltype.
        background.filltype = PcBackground->currentWidget() == LvDynamic
                                  ? QStringLiteral("stretch")
                                  : IniReadString(info, QStringLiteral("info"), QStringLiteral("filltype"), QString());
        background.scale9grid = IniReadString(info, QStringLiteral("info"), QStringLiteral("scale9grid"), QString());
    }
    // Result 1 is what ShowViewBgForm returns from exec after OK.
    done(1);
}

int ShowViewBgForm(TPWProject& project, QWidget* parent)
{
    TViewBgForm form(project, parent);
    return form.exec();
}

} // namespace pw
