/*
 * Builds the Page tab and bridges it to the page designer movie shown in SWFPage. Each edit
 * changes the current page's element list, the LbElem rows, and the designer, the last through
 * SendToDesigner "d_" calls. Designer callbacks ("f_" names) are parsed into numbers and applied
 * back to the model. Element 0 is the page's own file and has no row, so list rows start at
 * element 1. The designer is loaded while the Page tab shows and swapped to "none.swf" when
 * another tab shows. Drawing with an armed add tool sends the press to the designer; its
 * f_onFlashMouseUp reply carries the frame that AddElemAtPoint fills through a dialog.
 */
#include "app/windows/Main.h"

#include "app/ShockwaveEx.h"
#include "app/dialogs/ElementDialogs.h"
#include "app/dialogs/frmWait.h"
#include "app/movies/PageEditorMovie.h"
#include "app/windows/MainWidgets.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/FlashParams.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "storage/uSWFStreamReader.h"
#include "ui/WidgetUtils.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace pw {

namespace {

// Hands one watched object's events to a function.
class TEventHook : public QObject {
public:
    // The hook is a child of the watched object, so it is destroyed with that object.
    TEventHook(QObject* watched, std::function<bool(QEvent*)> handler) : QObject(watched), FHandler(std::move(handler))
    {
        watched->installEventFilter(this);
    }
    // Returning true from the handler swallows the event before the watched object sees it.
    bool eventFilter(QObject*, QEvent* event) override { return FHandler(event); }

private:
    std::function<bool(QEvent*)> FHandler;
};

// The titles also act as keys: RunElemDialog and EditElem compare them to pick a dialog, so the
// text and link tools, and the image, SWF and online video tools, differ only by title.
const QString TitleText = QStringLiteral("Add Text");
const QString TitleLink = QStringLiteral("Add Link");
const QString TitleImage = QStringLiteral("Add Image");
const QString TitleSWF = QStringLiteral("Add Flash");
const QString TitleVideo = QStringLiteral("Add Video");
const QString TitleSound = QStringLiteral("Add Sound");
const QString TitleArea = QStringLiteral("Add Hotspot");
const QString TitleOnlineVideo = QStringLiteral("Add Youtobe");

QString FileNameOf(const QString& src)
{
    // Backslashes become slashes so that fileName splits Windows-style stored names on any
    // platform: "media\\clip.flv" gives "clip.flv".
    return QFileInfo(QString(src).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

bool IsSWFSrc(const QString& src)
{
    // The test ignores case, so "CLIP.SWF" also counts.
    return src.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

bool ReadInt(const QStringList& args, int index, int& value)
{
    bool ok = false;
    // value() returns an empty string past the end, which fails to convert; value is then 0 and
    // the result false.
    value = args.value(index).trimmed().toInt(&ok);
    return ok && index < args.size();
}

bool ReadFloat(const QStringList& args, int index, double& value)
{
    bool ok = false;
    value = args.value(index).trimmed().toDouble(&ok); // "." whatever the locale
    return ok && index < args.size() && std::isfinite(value);
}

// The root name an element goes to the designer under.
QString DesignerRootName(const TBasicVisualPageElement& element)
{
    // Types are tried in this order, and anything not listed, TMImg included, goes as "img".
    if (dynamic_cast<const TMArea*>(&element))
        return QStringLiteral("area");
    if (dynamic_cast<const TMVid*>(&element))
        return QStringLiteral("vid");
    if (dynamic_cast<const TMSnd*>(&element))
        return QStringLiteral("snd");
    if (dynamic_cast<const TMTxt*>(&element))
        return QStringLiteral("txt");
    return QStringLiteral("img");
}

} // namespace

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

    // The designer is placed by hand: it keeps the stage's aspect.
    PnlPageView = new QWidget(sheet);
    PnlPageView->setObjectName(QStringLiteral("PnlPageView"));
    PnlPageView->setMinimumSize(200, 200);
    SWFPage = new TShockwaveFlashEx(PnlPageView);
    SWFPage->setObjectName(QStringLiteral("SWFPage"));
    SWFPage->setAcceptDrops(true);
    // FDesignerMovie is a non-owning pointer; ownership passes to SWFPage on the next line.
    auto movie = std::make_unique<TPageEditorMovie>();
    FDesignerMovie = movie.get();
    SWFPage->SetMoviePlayer(std::move(movie));

    auto* rightPanel = new QWidget(sheet);
    rightPanel->setFixedWidth(290);
    pcElem = new QTabWidget(rightPanel);
    pcElem->setObjectName(QStringLiteral("pcElem"));
    tsElem = new QWidget;
    tsElem->setObjectName(QStringLiteral("tsElem"));
    auto* elemGrid = new QGridLayout(tsElem);
    auto* hint = new QLabel(QStringLiteral("Press your mouse to draw a frame in the middle window"), tsElem);
    hint->setWordWrap(true);
    elemGrid->addWidget(hint, 0, 0, 1, 2);
    // Each entry pairs a button field with its object name and caption; the loop stores the
    // created button through the field pointer.
    const QList<QPair<QPushButton**, QPair<const char*, const char*>>> tools = {
        {&BtnAddText, {"BtnAddText", "   Add Text"}},   {&BtnAddHyperLink, {"BtnAddHyperLink", "Add Hyperlink"}},
        {&BtnAddImg, {"BtnAddImg", "  Add Image"}},     {&BtnAddSWF, {"BtnAddSWF", "   Add SWF"}},
        {&BtnAddVideo, {"BtnAddVideo", "  Add Video"}}, {&BtnAddYTB, {"BtnAddYTB", "Add Youtube"}},
        {&BtnAddSound, {"BtnAddSound", "  Add Sound"}}, {&BtnAddArea, {"BtnAddArea", "Add Hotspot"}}};
    for (int i = 0; i < tools.size(); ++i) {
        QPushButton* tool =
            NewButton(QString::fromLatin1(tools[i].second.first), QString::fromLatin1(tools[i].second.second), tsElem);
        *tools[i].first = tool;
        // Two tools per row below the hint, which holds row 0: with 8 tools, i = 5 lands in row 3,
        // column 1, and rows 1 to 4 are filled.
        elemGrid->addWidget(tool, 1 + i / 2, i % 2);
    }
    // The stretch on row 5 keeps the tool rows packed at the top.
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
    for (QListWidget* gallery : {PVElem, PVEffect}) {
        gallery->setDragEnabled(true);
        // The galleries only start drags; SWFPage receives the drops through SWFPageDrop.
        gallery->setDragDropMode(QAbstractItemView::DragOnly);
    }

    pcElem->addTab(tsElem, QStringLiteral("Tools"));
    pcElem->addTab(tsClipart, QStringLiteral("Clip-art"));
    pcElem->addTab(tsEffect, QStringLiteral("Effects"));

    pcPageProp = new QTabWidget(rightPanel);
    pcPageProp->setObjectName(QStringLiteral("pcPageProp"));
    tsElemList = new QWidget;
    tsElemList->setObjectName(QStringLiteral("tsElemList"));
    LbElem = new QListWidget(tsElemList);
    LbElem->setObjectName(QStringLiteral("LbElem"));
    LbElem->setContextMenuPolicy(Qt::CustomContextMenu);
    BtnUpElem = NewButton(QStringLiteral("BtnUpElem"), QStringLiteral("Up"), tsElemList);
    BtnDownElem = NewButton(QStringLiteral("BtnDownElem"), QStringLiteral("Down"), tsElemList);
    BtnDeleteElem = NewButton(QStringLiteral("BtnDeleteElem"), QStringLiteral("Delete"), tsElemList);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(BtnUpElem);
    rowButtons->addWidget(BtnDownElem);
    rowButtons->addWidget(BtnDeleteElem);
    auto* listPanel = new QVBoxLayout(tsElemList);
    listPanel->addWidget(LbElem, 1);
    listPanel->addLayout(rowButtons);
    tsPageProps = BuildPagePropsPanel();
    pcPageProp->addTab(tsElemList, QStringLiteral("Elements"));
    pcPageProp->addTab(tsPageProps, QStringLiteral("Page Properties"));

    pmElem = new QMenu(this);
    pmElem->setObjectName(QStringLiteral("pmElem"));
    miEditElem = pmElem->addAction(QStringLiteral("Edit"));
    miDeleteElem = pmElem->addAction(QStringLiteral("Delete"));
    miUpElem = pmElem->addAction(QStringLiteral("Up"));
    miDownElem = pmElem->addAction(QStringLiteral("Down"));
    // The same menu serves the designer and the element list's context menu.
    SWFPage->SetPopupMenu(pmElem);

    auto* rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(pcElem, 2);
    rightLayout->addWidget(pcPageProp, 3);

    auto* layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pnlPageList);
    layout->addWidget(PnlPageView, 1);
    layout->addWidget(rightPanel);
    // The list starts empty, so this leaves the row buttons and menu items disabled.
    UpdateElemButtons();
    return sheet;
}

void TMainForm::ConnectDesigner()
{
    SWFPage->OnFlashCall = [this](TShockwaveFlashEx*, const QString& request) { SWFPageFlashCall(request); };
    SWFPage->OnFSCommand = [this](TShockwaveFlashEx*, const QString& command, const QString& args) {
        SWFPageFSCommand(command, args);
    };
    SWFPage->OnMouseDown = [this](TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        SWFPageMouseDown(x, y);
    };
    SWFPage->OnMouseEnter = [this](TShockwaveFlashEx*) { SWFPageEnter(); };
    SWFPage->OnKeyDown = [this](TShockwaveFlashEx*, int& key, Qt::KeyboardModifiers shift) {
        SWFPageKeyDown(key, shift);
    };
    // The hook sees drag and drop events on SWFPage before the control handles them.
    AddWindowHook(new TEventHook(SWFPage, [this](QEvent* event) { return SWFPageDrop(event); }));
    AddWindowHook(new TEventHook(PnlPageView, [this](QEvent* event) {
        if (event->type() == QEvent::Resize)
            LayoutDesignerPanel();
        // Returning false lets the panel still handle its own resize.
        return false;
    }));

    // At most one add tool is down; the sound tool acts at once.
    for (QPushButton* tool : {BtnAddText, BtnAddHyperLink, BtnAddVideo, BtnAddSWF, BtnAddImg, BtnAddArea, BtnAddYTB}) {
        tool->setCheckable(true);
        // Unchecking the other tools fires their toggled(false), which only updates the cursor;
        // the cursor follows every toggle.
        connect(tool, &QPushButton::toggled, this, [this, tool](bool down) {
            if (down)
                for (QPushButton* other :
                     {BtnAddText, BtnAddHyperLink, BtnAddVideo, BtnAddSWF, BtnAddImg, BtnAddArea, BtnAddYTB})
                    if (other != tool)
                        other->setChecked(false);
            SWFPageEnter();
        });
    }
    // Sound has no frame to draw, so its button adds an element at once instead of arming a tool.
    connect(BtnAddSound, &QPushButton::clicked, this, &TMainForm::BtnAddSoundClick);

    connect(LbElem, &QListWidget::itemClicked, this, &TMainForm::LbElemClick);
    connect(LbElem, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { EditElem(RowToElemId(LbElem->row(item))); });
    connect(LbElem, &QListWidget::currentRowChanged, this, &TMainForm::UpdateElemButtons);
    connect(LbElem, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmElem->popup(LbElem->viewport()->mapToGlobal(at)); });
    // Delete and the keypad's decimal key both delete; WidgetShortcut limits them to when the list
    // has focus.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::KeypadModifier | Qt::Key_Period)})
        connect(new QShortcut(keys, LbElem, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                &TMainForm::DeleteSelectedElem);
    connect(BtnUpElem, &QPushButton::clicked, this, &TMainForm::BtnUpElemClick);
    connect(BtnDownElem, &QPushButton::clicked, this, &TMainForm::BtnDownElemClick);
    connect(BtnDeleteElem, &QPushButton::clicked, this, &TMainForm::DeleteSelectedElem);
    connect(miEditElem, &QAction::triggered, this, [this] {
        if (LbElem->currentRow() >= 0)
            EditElem(RowToElemId(LbElem->currentRow()));
    });
    connect(miDeleteElem, &QAction::triggered, this, &TMainForm::DeleteSelectedElem);
    connect(miUpElem, &QAction::triggered, this, &TMainForm::BtnUpElemClick);
    connect(miDownElem, &QAction::triggered, this, &TMainForm::BtnDownElemClick);

    connect(PVElem, &QListWidget::itemDoubleClicked, this, [this] { PVElemDblClick(PVElem); });
    connect(PVEffect, &QListWidget::itemDoubleClicked, this, [this] { PVElemDblClick(PVEffect); });

    // The designer shows the selected page while the Page tab is up and is
    // unloaded when another tab shows.
    connect(PcMain, &QStackedWidget::currentChanged, this, [this](int index) {
        if (PcMain->widget(index) != tsPage) {
            // Leaving the Page tab unloads the designer.
            SWFPage->SetMovie(QStringLiteral("none.swf"));
            return;
        }
        const int row = PvPage->currentRow();
        // When the gallery has no valid current row, the last shown page index is used.
        ShowPageInDesigner(row >= 0 && HasPages() && row < FChapter->Pages->Count() ? row : FPageIndex);
    });
    connect(PvPage, &QListWidget::currentRowChanged, this, [this](int row) {
        // Selection changes reload the designer only while the Page tab is showing.
        if (PcMain->currentWidget() == tsPage && row >= 0)
            ShowPageInDesigner(row);
    });
    ConnectPageProps();
}

bool TMainForm::HandleDesignerMessage(TMessage&)
{
    return false;
}

// ------------------------------------------------------------------ pages

TMPage* TMainForm::CurrentPage() const
{
    // Null when there is no chapter or FPageIndex is out of range; every caller here treats null
    // as "no page".
    if (!FChapter || FPageIndex < 0 || FPageIndex >= FChapter->Pages->Count())
        return nullptr;
    return FChapter->Pages->GetItem(FPageIndex);
}

int TMainForm::StageWidth() const
{
    const TMPage* page = CurrentPage();
    // A simple page is shown at twice the page width: a pagewidth of 500 gives a stage 1000 wide.
    return FProject->pagewidth * (page && page->IsSimplePage() ? 2 : 1);
}

int TMainForm::StageHeight() const
{
    return FProject->pageheight;
}

void TMainForm::ShowPageInDesigner(int index)
{
    if (!FChapter || index < 0 || index >= FChapter->Pages->Count())
        return;
    // FPageIndex is set first, so CurrentPage and StageWidth in the steps below refer to the new
    // page.
    FPageIndex = index;
    // page.xml is written before the movie loads and before d_loadPDFPage is sent.
    WriteCurrentPageXML();
    ShowPageProperties(*FChapter->Pages->GetItem(index));
    LoadPageIntoDesigner();
    FillElemList();
    pcPageProp->setCurrentWidget(tsPageProps);
}

void TMainForm::LoadPageIntoDesigner()
{
    TMPage* page = CurrentPage();
    if (!page)
        return;
    SWFPage->SetMovie(QStringLiteral("none.swf"));
    // Simple pages use the single editor file, which BuildDesignerMovies sized at double width.
    SWFPage->SetMovie(page->IsSimplePage() ? GetPageEditorSingleFile(true) : GetPageEditorFile(true));
    LayoutDesignerPanel();
    // "ssnn": the XML and the work folder go as strings, the stage width and height as numbers.
    SendToDesigner(
        QStringLiteral("d_loadPDFPage"), QStringLiteral("ssnn"),
        {page->GetXML(bsmPlayer), GetWorkFolder(true), QString::number(StageWidth()), QString::number(StageHeight())});
}

void TMainForm::BuildDesignerMovies()
{
    const QString source = GetPageEditorTemplateFile(true);
    // The template is resized twice, at page size and at double width; a failure is logged and the
    // other file is still built.
    const TSWFToolResult single = ResizeSWF(source, GetPageEditorFile(true), FProject->pagewidth, FProject->pageheight);
    if (!single.Ok)
        LogError(QStringLiteral("[Designer] ") + single.Message);
    const TSWFToolResult spread =
        ResizeSWF(source, GetPageEditorSingleFile(true), FProject->pagewidth * 2, FProject->pageheight);
    if (!spread.Ok)
        LogError(QStringLiteral("[Designer] ") + spread.Message);
}

void TMainForm::WriteCurrentPageXML()
{
    const TMPage* page = CurrentPage();
    if (!page)
        return;
    try {
        // A write failure is only logged, so showing the page continues.
        page->SaveToFile(GetWorkFolder(true) + QStringLiteral("page.xml"), bsmPlayer);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[Designer] page.xml: ") + QString::fromUtf8(error.what()));
    }
}

void TMainForm::LayoutDesignerPanel()
{
    if (CurrentPage() && StageWidth() > 0) {
        // A non-positive stage height is replaced by 400 for fitting.
        FitFlashInPanel(PnlPageView, SWFPage, StageWidth(), StageHeight() > 0 ? StageHeight() : 400);
    } else {
        // With no page, the control fills the panel less a 1-pixel margin.
        SWFPage->setGeometry(PnlPageView->rect().adjusted(1, 1, -1, -1));
    }
    SWFPage->update();
}

void TMainForm::SendToDesigner(const QString& name, const QString& kinds, const QStringList& arguments)
{
    TFlashParamMerger merger(name);
    for (int i = 0; i < arguments.size(); ++i) {
        // Each argument's kind is read by position: 's' means a string, anything else or a missing
        // letter a number. With "ns" and {"3", xml}, 3 goes as a number and xml as a string.
        if (i < kinds.size() && kinds.at(i) == QLatin1Char('s'))
            merger.AddString(arguments[i]);
        else
            merger.AddNumber(arguments[i]);
    }
    SWFPage->CallFunction(merger.Request());
}

// ------------------------------------------------------------------ callbacks

void TMainForm::SWFPageFlashCall(const QString& request)
{
    const TFlashParamParser parser(request);
    const QString name = parser.FunctionName();
    const QStringList& args = parser.Arguments();
    // A callback whose numbers do not read changes nothing.
    const auto refuse = [&request] { LogError(QStringLiteral("[Designer] Callback not understood: ") + request); };

    if (name == QLatin1String("f_onElemChanged")) {
        int values[6] = {};
        double scaleX = 0;
        double scaleY = 0;
        // Argument order: id, left, top, width, height, then scaleX and scaleY at 5 and 6, and
        // rotation at 7, which lands in values[5].
        for (int i = 0; i < 5; ++i)
            if (!ReadInt(args, i, values[i]))
                return refuse();
        if (!ReadFloat(args, 5, scaleX) || !ReadFloat(args, 6, scaleY) || !ReadInt(args, 7, values[5]))
            return refuse();
        UpdateElemGeometry(values[0], values[1], values[2], values[3], values[4], scaleX, scaleY, values[5]);
    } else if (name == QLatin1String("f_onElemDClick")) {
        int id = 0;
        if (!ReadInt(args, 0, id))
            return refuse();
        EditElem(id);
    } else if (name == QLatin1String("f_onFlashMouseUp")) {
        int values[4] = {};
        // The four numbers are the drawn frame's x, y, width and height.
        for (int i = 0; i < 4; ++i)
            if (!ReadInt(args, i, values[i]))
                return refuse();
        AddElemAtPoint(values[0], values[1], values[2], values[3]);
    } else if (name == QLatin1String("f_onElemSelected")) {
        int id = 0;
        if (!ReadInt(args, 0, id))
            return refuse();
        SelectElemById(id);
    } else if (name == QLatin1String("f_youtubeEnd")) {
        int result = 0;
        // The designer's answer is forwarded to the waiting form, if any.
        if (!ReadInt(args, 0, result))
            return refuse();
        SetYoutubeCheckResult(result);
    }
}

void TMainForm::SWFPageFSCommand(const QString& command, const QString& args)
{
    // Any other command is ignored.
    if (command == QLatin1String("log")) {
        LogInfo(args);
    } else if (command == QLatin1String("error")) {
        LogError(args);
        QMessageBox::critical(this, QStringLiteral("Error"), args);
    }
}

void TMainForm::SWFPageMouseDown(int x, int y)
{
    // Without an armed tool, a press is not forwarded; the zero checks also guard the divisions
    // below.
    if (!IsAddToolArmed() || SWFPage->width() <= 0 || SWFPage->height() <= 0)
        return;
    // Control pixels to stage units: a landscape stage is twice as wide.
    const qint64 stageX = qint64(x) * StageWidth() / SWFPage->width();
    const qint64 stageY = qint64(y) * StageHeight() / SWFPage->height();
    SendToDesigner(QStringLiteral("d_onPlayerMouseDown"), QStringLiteral("nn"),
                   {QString::number(stageX), QString::number(stageY)});
}

void TMainForm::SWFPageEnter()
{
    SWFPage->setCursor(IsAddToolArmed() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TMainForm::SWFPageKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Delete || (key == Qt::Key_Period && shift.testFlag(Qt::KeypadModifier))) {
        DeleteSelectedElem();
        // key is passed by reference, so setting it to 0 tells the caller the key was consumed.
        key = 0;
    }
}

bool TMainForm::SWFPageDrop(QEvent* event)
{
    const auto galleryOf = [this](const QObject* source) -> QListWidget* {
        // Only drags started from the two galleries are recognised.
        return source == PVElem ? PVElem : source == PVEffect ? PVEffect : nullptr;
    };
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (galleryOf(drag->source()) && CurrentPage())
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Drag events are always consumed here, so SWFPage never handles them itself.
        return true;
    }
    if (event->type() != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    QListWidget* gallery = galleryOf(drop->source());
    const QString picture = PictureOf(gallery ? gallery->currentItem() : nullptr);
    if (picture.isEmpty() || SWFPage->width() <= 0 || SWFPage->height() <= 0)
        return true;
    drop->acceptProposedAction();
    const QPoint at = drop->position().toPoint();
    const QFileInfo info(picture);
    // The clip is the .swf beside the gallery picture with the same base name; the drop point is
    // scaled to stage units as in SWFPageMouseDown.
    AddDroppedImage(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".swf"),
                    int(qint64(at.x()) * StageWidth() / SWFPage->width()),
                    int(qint64(at.y()) * StageHeight() / SWFPage->height()));
    return true;
}

void TMainForm::PVElemDblClick(QListWidget* gallery)
{
    const QString picture = PictureOf(gallery->currentItem());
    if (picture.isEmpty())
        return;
    const QFileInfo info(picture);
    // A double-click places the clip at the stage's top-left corner.
    AddDroppedImage(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".swf"), 0, 0);
}

// ------------------------------------------------------------------ elements

bool TMainForm::IsAddToolArmed() const
{
    for (const QPushButton* tool :
         {BtnAddText, BtnAddHyperLink, BtnAddVideo, BtnAddSWF, BtnAddImg, BtnAddArea, BtnAddYTB})
        if (tool->isChecked())
            return true;
    return false;
}

int TMainForm::RunElemDialog(TBasicVisualPageElement& element, const QString& title)
{
    // A set hook replaces every dialog; callers treat only 1 as accepted.
    if (FElemDialogHook)
        return FElemDialogHook(element, title);
    if (auto* text = dynamic_cast<TMTxt*>(&element))
        return title == TitleLink ? ShowAddLinkForm(*text, this) : ShowAddTextForm(*text, this);
    if (auto* video = dynamic_cast<TMVid*>(&element))
        return ShowAddVideoForm(*video, this);
    if (auto* sound = dynamic_cast<TMSnd*>(&element))
        return ShowAddSndForm(*sound, this);
    if (auto* area = dynamic_cast<TMArea*>(&element))
        return ShowAddAreaForm(*area, this);
    if (auto* image = dynamic_cast<TMImg*>(&element)) {
        if (title == TitleSWF)
            return ShowAddSWFForm(*image, this);
        if (title == TitleOnlineVideo)
            return ShowAddYTBForm(*image, this);
        return ShowAddImgForm(*image, this);
    }
    // 2 is returned for element types without a dialog, so callers treat them as cancelled.
    return 2;
}

void TMainForm::AddElemAtPoint(int x, int y, int width, int height)
{
    if (!CurrentPage())
        return;
    // A frame with no size gets a default capped by the page: with pagewidth 300, width 300; with
    // pagewidth 800, width 400.
    if (width <= 0)
        width = std::min(FProject->pagewidth, 400);
    if (height <= 0)
        height = std::min(FProject->pageheight, 300);
    QPushButton* armed = nullptr;
    // The first checked tool wins; the toggle handler keeps at most one checked.
    for (QPushButton* tool : {BtnAddHyperLink, BtnAddText, BtnAddVideo, BtnAddSWF, BtnAddImg, BtnAddYTB, BtnAddArea})
        if (tool->isChecked()) {
            armed = tool;
            break;
        }
    if (!armed)
        return;
    // The tool is released before the dialog, so the next press does not add another element.
    armed->setChecked(false);

    TBasicVisualPageElements* list = CurrentPage()->elem.get();
    // Generic so it works for each element type's pointer; the pointer is handed back for the
    // caller to move on.
    const auto placed = [&](auto element) {
        element->left = x;
        element->top = y;
        element->width = width;
        element->height = height;
        return element;
    };
    if (armed == BtnAddHyperLink) {
        auto text = placed(std::make_unique<TMTxt>(list));
        text->linktype = QStringLiteral("url");
        AddNewElem(std::move(text), TitleLink, QStringLiteral("d_addTextElem"), QStringLiteral("txt"));
    } else if (armed == BtnAddText) {
        auto text = placed(std::make_unique<TMTxt>(list));
        text->linktype = QStringLiteral("none");
        AddNewElem(std::move(text), TitleText, QStringLiteral("d_addTextElem"), QStringLiteral("txt"));
    } else if (armed == BtnAddVideo) {
        AddNewElem(placed(std::make_unique<TMVid>(list)), TitleVideo, QStringLiteral("d_addVidElem"),
                   QStringLiteral("vid"));
    } else if (armed == BtnAddSWF) {
        AddNewElem(placed(std::make_unique<TMImg>(list)), TitleSWF, QStringLiteral("d_addImgElem"),
                   QStringLiteral("img"));
    } else if (armed == BtnAddImg) {
        AddNewElem(placed(std::make_unique<TMImg>(list)), TitleImage, QStringLiteral("d_addImgElem"),
                   QStringLiteral("img"));
    } else if (armed == BtnAddYTB) {
        AddNewElem(placed(std::make_unique<TMImg>(list)), TitleOnlineVideo, QStringLiteral("d_addImgElem"),
                   QStringLiteral("img"), true);
    } else if (armed == BtnAddArea) {
        auto area = placed(std::make_unique<TMArea>(list));
        // The hotspot records its drawn size as its original size.
        area->orgWidth = width;
        area->orgHeight = height;
        AddNewElem(std::move(area), TitleArea, QStringLiteral("d_addAreaElem"), QStringLiteral("area"));
    }
    pcPageProp->setCurrentWidget(tsElemList);
    LbElem->update();
}

void TMainForm::BtnAddSoundClick()
{
    if (TMPage* page = CurrentPage()) {
        AddNewElem(std::make_unique<TMSnd>(page->elem.get()), TitleSound, QStringLiteral("d_addSndElem"),
                   QStringLiteral("snd"));
        pcPageProp->setCurrentWidget(tsElemList);
    }
}

bool TMainForm::AddNewElem(std::unique_ptr<TBasicVisualPageElement> element, const QString& title, const QString& call,
                           const QString& rootName, bool onlineVideo)
{
    TMPage* page = CurrentPage();
    // The element is owned here until Add, so a cancelled dialog just destroys it.
    if (!page || RunElemDialog(*element, title) != 1)
        return false;
    // The dialog may have let events run; the page must still be the one the element was made for.
    if (CurrentPage() != page || element->Owner != page->elem.get())
        return false;
    TBasicVisualPageElement* added = element.get();
    // Add returns the new element's id, which the designer also uses.
    const int id = page->elem->Add(std::move(element));
    if (onlineVideo) {
        // Made before the call, so an answer that comes at once is kept.
        delete FWaitForm;
        FWaitForm = new TWaitForm(this, FWaitTimeLimit);
    }
    SendToDesigner(call, QStringLiteral("s"), {added->GetXML(rootName, bsmPlayer)});
    if (onlineVideo) {
        // Blocks until SetYoutubeCheckResult finishes the form or it closes another way; nested
        // events may run meanwhile.
        const int result = FWaitForm->exec();
        delete FWaitForm;
        FWaitForm = nullptr;
        if (result != 1) {
            // Removal happens only if the same page is current and slot id still holds this
            // element, since events during the wait may have changed the list.
            if (page == CurrentPage() && id < page->elem->Count() && page->elem->GetItem(id) == added) {
                page->elem->Delete(id);
                // The designer already shows it; model and designer keep one list.
                SendToDesigner(QStringLiteral("d_removeElem"), QStringLiteral("n"), {QString::number(id)});
            }
            return false;
        }
    }
    // The row is added and selected only after a successful add.
    AddElemListRow(*added);
    LbElem->setCurrentRow(LbElem->count() - 1);
    UpdateElemButtons();
    return true;
}

void TMainForm::SetYoutubeCheckResult(int result)
{
    if (FWaitForm)
        FWaitForm->Finish(result == 0 ? 1 : 2);
}

void TMainForm::AddDroppedImage(const QString& file, int x, int y)
{
    TMPage* page = CurrentPage();
    if (!page)
        return;
    int width = 0;
    int height = 0;
    // The size comes from the movie first; failing that, from the gallery's .jpg of the same name;
    // with neither, nothing is added.
    const TSWFToolResult size = GetSWFSize(file, width, height);
    if (!size.Ok || width <= 0 || height <= 0) {
        // The gallery's picture of the clip gives its size when the clip gives none.
        const QFileInfo info(file);
        if (!GetImageSize(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".jpg"), width,
                          height)) {
            LogError(QStringLiteral("[Designer] Cannot read movie: ") + file);
            return;
        }
    }
    auto image = std::make_unique<TMImg>(page->elem.get());
    image->left = x;
    image->top = y;
    image->width = width;
    image->height = height;
    const bool effect = pcElem->currentWidget() == tsEffect;
    // Effects are fitted into the page box and do not take the mouse, while clip-art keeps its own
    // size at the drop point.
    if (effect) {
        const QRect fitted = FitIntoBox(width, height, FProject->pagewidth, FProject->pageheight);
        if (!fitted.isEmpty()) {
            image->left = fitted.left();
            image->top = fitted.top();
            image->width = fitted.width();
            image->height = fitted.height();
        }
    }
    image->SetSrc(file);
    image->mouseenabled = !effect;
    TMImg* added = image.get();
    // Model first, then the list row, then the designer, so all three end with the element in the
    // same last place.
    page->elem->Add(std::move(image));
    AddElemListRow(*added);
    LbElem->setCurrentRow(LbElem->count() - 1);
    UpdateElemButtons();
    SendToDesigner(QStringLiteral("d_addImgElem"), QStringLiteral("s"),
                   {added->GetXML(QStringLiteral("img"), bsmPlayer)});
    pcPageProp->setCurrentWidget(tsElemList);
    LbElem->update();
}

void TMainForm::EditElem(int id)
{
    TMPage* page = CurrentPage();
    // The page's own file is edited in the page properties, not here.
    if (!page || id < 1 || id >= page->elem->Count()) {
        LogError(QStringLiteral("[Designer] No element %1 to edit").arg(id));
        return;
    }
    TBasicVisualPageElement* element = page->elem->GetItem(id);
    QString title;
    if (dynamic_cast<TMTxt*>(element))
        title = TitleText;
    else if (dynamic_cast<TMVid*>(element))
        title = TitleVideo;
    else if (auto* image = dynamic_cast<TMImg*>(element))
        title = IsSWFSrc(image->Src()) ? TitleSWF : image->yt ? TitleOnlineVideo : TitleImage;
    else if (dynamic_cast<TMArea*>(element))
        title = TitleArea;
    else if (dynamic_cast<TMSnd*>(element))
        title = TitleSound;
    else
        return;
    if (RunElemDialog(*element, title) != 1)
        return;
    // The dialog may have let events run, so the page and the element in slot id are checked
    // again.
    if (CurrentPage() != page || id >= page->elem->Count() || page->elem->GetItem(id) != element)
        return;
    SendToDesigner(QStringLiteral("d_elemChanged"), QStringLiteral("ns"),
                   {QString::number(id), element->GetXML(DesignerRootName(*element), bsmPlayer)});
    // The row text is refreshed since the dialog may have changed the content or source.
    if (QListWidgetItem* row = LbElem->item(ElemIdToRow(id)))
        row->setText(ElemListRowText(*element));
}

void TMainForm::SelectElemById(int id)
{
    pcPageProp->setCurrentWidget(tsElemList);
    LbElem->update();
    const int row = ElemIdToRow(id);
    // An id with no row, such as element 0, still switches the tab but selects nothing.
    if (row < 0 || row >= LbElem->count())
        return;
    // The row is set only when it differs or is not selected, avoiding a redundant selection
    // change.
    if (LbElem->currentRow() != row || !LbElem->item(row)->isSelected()) {
        LbElem->setCurrentRow(row);
        UpdateElemButtons();
    }
}

void TMainForm::UpdateElemGeometry(int id, int left, int top, int width, int height, double scaleX, double scaleY,
                                   int rotation)
{
    TMPage* page = CurrentPage();
    // Unlike EditElem, id 0 (the page's own file) is accepted here.
    if (!page || id < 0 || id >= page->elem->Count()) {
        LogError(QStringLiteral("[Designer] No element %1 to change").arg(id));
        return;
    }
    TBasicVisualPageElement* element = page->elem->GetItem(id);
    element->left = left;
    element->top = top;
    element->width = width;
    element->height = height;
    element->rotation = rotation;
    // Both scales are stored rounded to two decimals by RoundToDecimals.
    element->scaleX = RoundToDecimals(2, scaleX);
    element->scaleY = RoundToDecimals(2, scaleY);
}

void TMainForm::LbElemClick()
{
    const int row = LbElem->currentRow();
    if (row < 0)
        return;
    UpdateElemButtons();
    SendToDesigner(QStringLiteral("d_selectElem"), QStringLiteral("n"), {QString::number(RowToElemId(row))});
}

void TMainForm::DeleteSelectedElem()
{
    TMPage* page = CurrentPage();
    const int row = LbElem->currentRow();
    const int id = RowToElemId(row);
    // An empty selection, a missing page, or a row past the model's list leaves everything as it
    // is.
    if (!page || row < 0 || id >= page->elem->Count())
        return;
    // Model, list row and designer each drop the same element, keeping ids aligned.
    page->elem->Delete(id);
    delete LbElem->takeItem(row);
    UpdateElemButtons();
    SendToDesigner(QStringLiteral("d_removeElem"), QStringLiteral("n"), {QString::number(id)});
}

void TMainForm::BtnUpElemClick()
{
    if (LbElem->currentRow() > 0)
        MoveElem(LbElem->currentRow(), LbElem->currentRow() - 1);
}

void TMainForm::BtnDownElemClick()
{
    const int row = LbElem->currentRow();
    if (row >= 0 && row < LbElem->count() - 1)
        MoveElem(row, row + 1);
}

void TMainForm::MoveElem(int row, int newRow)
{
    TMPage* page = CurrentPage();
    if (!page || row < 0 || newRow < 0 || row >= LbElem->count() || newRow >= LbElem->count() ||
        RowToElemId(std::max(row, newRow)) >= page->elem->Count())
        return;
    page->elem->Move(RowToElemId(row), RowToElemId(newRow));
    // Only the two rows' texts are swapped, matching the swap done in the model.
    const QString text = LbElem->item(row)->text();
    LbElem->item(row)->setText(LbElem->item(newRow)->text());
    LbElem->item(newRow)->setText(text);
    LbElem->setCurrentRow(newRow);
    // The designer gets element ids, not list rows.
    SendToDesigner(QStringLiteral("d_moveElem"), QStringLiteral("nn"),
                   {QString::number(RowToElemId(row)), QString::number(RowToElemId(newRow))});
    UpdateElemButtons();
}

void TMainForm::FillElemList()
{
    LbElem->clear();
    if (const TMPage* page = CurrentPage())
        for (int id = 1; id < page->elem->Count(); ++id)
            AddElemListRow(*page->elem->GetItem(id));
    UpdateElemButtons();
}

QString TMainForm::ElemListRowText(const TBasicVisualPageElement& element) const
{
    if (auto* text = dynamic_cast<const TMTxt*>(&element))
        return QStringLiteral("Text:") + text->content;
    if (auto* video = dynamic_cast<const TMVid*>(&element))
        return QStringLiteral("Video:") + FileNameOf(video->Src());
    if (auto* sound = dynamic_cast<const TMSnd*>(&element))
        return QStringLiteral("Sound:") + FileNameOf(sound->Src());
    if (dynamic_cast<const TMArea*>(&element))
        return QStringLiteral("Hotspot");
    if (auto* image = dynamic_cast<const TMImg*>(&element)) {
        if (IsSWFSrc(image->Src()))
            return QStringLiteral("SWF:") + FileNameOf(image->Src());
        if (image->yt) {
            // The identifier: after the player's "/v/" path, less the "?version=3" suffix.
            const int at = image->Src().indexOf(QLatin1String("/v/"));
            // Without "/v/", the whole source is used and the same 10 characters are chopped:
            // ".../v/abc123?version=3" gives "abc123".
            QString id = at >= 0 ? image->Src().mid(at + 3) : image->Src();
            id.chop(10);
            return QStringLiteral("Youtube:") + id;
        }
    }
    // Any other file element, a plain image included, is listed as "Image:" with its file name.
    if (auto* file = dynamic_cast<const TBasicVisualPageFileElement*>(&element))
        return QStringLiteral("Image:") + FileNameOf(file->Src());
    // Elements with no file fall back to their own name.
    return element.ElementName();
}

void TMainForm::AddElemListRow(const TBasicVisualPageElement& element)
{
    LbElem->addItem(ElemListRowText(element));
}

void TMainForm::UpdateElemButtons()
{
    const int row = LbElem->currentRow();
    const bool selected = row >= 0 && row < LbElem->count();
    // Up needs a row above and Down a row below; the menu's Up and Down copy these states.
    BtnUpElem->setEnabled(selected && row > 0);
    BtnDownElem->setEnabled(selected && row < LbElem->count() - 1);
    BtnDeleteElem->setEnabled(selected);
    miEditElem->setEnabled(selected);
    miDeleteElem->setEnabled(selected);
    miUpElem->setEnabled(BtnUpElem->isEnabled());
    miDownElem->setEnabled(BtnDownElem->isEnabled());
}

} // namespace pw
