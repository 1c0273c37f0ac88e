/*
 * Builds the File tab and wires up the page list. Import takes the chosen files, sends at most one
 * PDF to ImportPDF and the rest to ImportOtherFiles. Each runs inside a TWorkerScope, so commands
 * that RunCommand holds back while WorkerRunning() reports a worker are replayed when the last
 * scope ends. The thumbnail list PvPage is kept row for row in step with FChapter->Pages. Deleting
 * and drag-reordering change both, then RecaptionPages renumbers the captions. The contents tree
 * VsOutline is filled from the toc file and written back to it before an import replaces that
 * file.
 */
#include "app/windows/Main.h"

#include "app/dialogs/frmImport.h"
#include "app/dialogs/frmProgress.h"
#include "app/windows/MainWidgets.h"
#include "app/windows/VsEditors.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "import/uPDFHandler.h"
#include "media/GDIUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "model/TocFile.h"
#include "storage/uSWFStreamReader.h"

#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace pw {

// The File tab, the shared page list and the import command.

namespace {

// Qt file-dialog filter: entries are separated by ";;", and the first one lists every supported
// type so the dialog opens showing all of them.
const char* const importFilter = "Support file(*.pdf *.flv *.f4v *.mp4 *.swf *.jpg *.jpeg *.png *.gif *.bmp);;"
                                 "Portable Document Format(*.pdf);;Video file(*.flv *.f4v *.mp4);;SWF file(*.swf);;"
                                 "Image file(*.jpg *.jpeg *.png *.gif *.bmp)";

// Marks a drag as a page reorder. The payload stays empty because the dropped rows are read from
// PvPage's selection.
const char* const pageDragFormat = "application/x-pagewright-pages";

// The largest thumbnail the size sliders can ask for; pictures are read
// at most at this size so that a long book does not hold every page whole.
const QSize largestThumbnail(15 * 120 / 10, 15 * 160 / 10);

// Swaps only the last suffix, since completeBaseName keeps inner dots: "/w/p1.a.swf" with ".jpg"
// gives "/w/p1.a.jpg". A bare name gets the path ".", so "p1.swf" becomes "./p1.jpg".
QString WithExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
}

// The picture fitted and centred in a page-shaped frame, so that every
// thumbnail takes the same cell whatever the picture's proportions.
QPixmap ThumbnailPicture(const QString& file)
{
    // Decoding at the scaled size keeps memory low. A 1000x1500 picture fits 180x240 as 160x240
    // and is drawn at x = (180-160)/2 = 10, y = 0.
    QImageReader reader(file);
    // Any orientation stored in the file is applied, so the thumbnail shows the picture upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(largestThumbnail, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage picture = reader.read();
    QPixmap frame(largestThumbnail);
    // A file that is there but is no picture still gets its place in the list.
    frame.fill(picture.isNull() ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xF2, 0xF4, 0xF7));
    if (!picture.isNull()) {
        QPainter painter(&frame);
        painter.drawImage((frame.width() - picture.width()) / 2, (frame.height() - picture.height()) / 2, picture);
    }
    return frame;
}

// The selected rows, highest first, so that removing one leaves the
// positions of the rest as they were.
QList<int> SelectedRowsDescending(const QListWidget& list)
{
    QList<int> rows;
    // Each index is reduced to its row; the sort and unique below stop a repeated row from being
    // removed twice.
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Rebuilds the tree depth-first, mirroring the TTocItem nesting; a null parent puts the node at
// the top level.
void LoadOutlineNodes(const TTocItems& items, QTreeWidget& tree, QTreeWidgetItem* parent)
{
    for (const TTocItem& entry : items) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        TOutlineNodeData data;
        data.Kind = 1;
        data.Title = entry.value;
        data.Page = entry.page;
        SetOutlineNode(*item, data);
        LoadOutlineNodes(entry.Items, tree, item);
    }
}

// Inverse of LoadOutlineNodes, recursing over children in order; only the page and title fields go
// back into the item.
TTocItem OutlineNodeToItem(const QTreeWidgetItem& node)
{
    const TOutlineNodeData data = OutlineNodeOf(node);
    TTocItem item;
    item.page = data.Page;
    item.value = data.Title;
    for (int i = 0; i < node.childCount(); ++i)
        item.Items.append(OutlineNodeToItem(*node.child(i)));
    return item;
}

// Walks every node at every depth and stops at the first one whose Changed flag is nonzero.
bool OutlineWasEdited(QTreeWidget& tree)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (OutlineNodeOf(**it).Changed != 0)
            return true;
    return false;
}

// Hands the page list's events to the main window.
class TPageListFilter : public QObject {
public:
    using Handler = std::function<bool(QObject*, QEvent*)>;
    // Every event is passed to the handler; a true result consumes it, false lets the list handle
    // it as usual.
    TPageListFilter(Handler handler, QObject* parent) : QObject(parent), FHandler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return FHandler(watched, event); }

private:
    Handler FHandler;
};

} // namespace

// The sheet has no parent here, so the caller takes ownership when it adds the tab.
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

void TMainForm::ConnectPageList()
{
    // BtnImportClick asks for files only through this function.
    FImportFileChooser = [this](const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Import"), folder, filter);
    };
    // All three buttons start the same import, going through RunCommand so a click made while a
    // worker runs is queued rather than run at once.
    for (QPushButton* button : {BtnImport, BtnImport_Big, BtnAddPage})
        connect(button, &QPushButton::clicked, this, [this] { RunCommand([this] { BtnImportClick(); }); });
    for (QPushButton* button : {BtnDeleteFile, BtnDelete})
        connect(button, &QPushButton::clicked, this, [this] { RunCommand([this] { BtnDeleteFileClick(); }); });
    // Both sliders set the same icon size; neither moves the other.
    for (QSlider* slider : {TbPageThumb, TbPageThumb2})
        connect(slider, &QSlider::valueChanged, this, &TMainForm::TbPageThumbChange);

    // A child of the viewport, so its geometry uses the same coordinates as the drag positions
    // passed to PvPageDragOver.
    FDropMarker = new QWidget(PvPage->viewport());
    FDropMarker->setObjectName(QStringLiteral("PvPageDropMarker"));
    FDropMarker->setAttribute(Qt::WA_StyledBackground);
    FDropMarker->setStyleSheet(QStringLiteral("background: red;"));
    // Mouse and drag events pass through the marker to the viewport below it.
    FDropMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    FDropMarker->hide();
    // The list's own drag would reorder it on every tab and without the book.
    PvPage->setDragEnabled(false);
    PvPage->setAcceptDrops(true);
    // Drag events are delivered to the viewport, so it must accept drops as well as the list.
    PvPage->viewport()->setAcceptDrops(true);
    // One filter watches both the list and its viewport; PageListEvent tells them apart by the
    // watched object.
    QObject* filter = AddWindowHook(
        new TPageListFilter([this](QObject* watched, QEvent* event) { return PageListEvent(watched, event); }, this));
    PvPage->installEventFilter(filter);
    PvPage->viewport()->installEventFilter(filter);
}

bool TMainForm::HandlePageListMessage(TMessage& message)
{
    // Data is a list of thumbnail path and name; value() gives an empty string for a missing
    // entry, which LoadImg2Viewer reports as a missing file.
    if (message.Msg == WM_IMPORT_PAGE_ADDED) {
        const QStringList texts = message.Data.toStringList();
        LoadImg2Viewer(texts.value(0), texts.value(1));
        return true;
    }
    // WParam 0 means the page was rendered as SWF, anything else as JPEG. The page is appended at
    // the end, so an index of 0 marks the book's first page.
    if (message.Msg == WM_PDF_PAGE_IMAGE) {
        const QString file = message.Data.toString();
        if (!file.isEmpty())
            AddPageFromFile(WithExtension(file, message.WParam == 0 ? QStringLiteral(".swf") : QStringLiteral(".jpg")),
                            FChapter->Pages->Count());
        return true;
    }
    // Other messages are left for the caller to handle.
    return false;
}

// ------------------------------------------------------------------- import

TMainForm::TWorkerScope::TWorkerScope(TMainForm& form) : FForm(form)
{
    // Counts nested workers; RunCommand consults WorkerRunning() while this is above zero.
    ++FForm.FWorkersRunning;
}

TMainForm::TWorkerScope::~TWorkerScope()
{
    // Returns while an outer worker is still open, or when there is nothing to replay.
    if (--FForm.FWorkersRunning > 0 || FForm.FWaitingCommands.empty())
        return;
    // Queued, so that they run once the command that opened the worker
    // window has returned too.
    QMetaObject::invokeMethod(
        &FForm,
        [form = &FForm] {
            std::vector<std::function<void()>> commands;
            // The queue is emptied before any command runs, so a command that starts a worker and
            // queues more work adds to a fresh vector instead of the one being iterated.
            commands.swap(form->FWaitingCommands);
            for (std::function<void()>& command : commands)
                form->RunCommand(std::move(command));
        },
        Qt::QueuedConnection);
}

void TMainForm::RunCommand(std::function<void()> command)
{
    // Held commands run later, in the order they were queued.
    if (WorkerRunning())
        FWaitingCommands.push_back(std::move(command));
    else
        command();
}

void TMainForm::BtnImportClick()
{
    // An empty list means the dialog was cancelled; then only the viewer is refreshed.
    QStringList files = FImportFileChooser(Config().PDFPath, QString::fromLatin1(importFilter));
    if (!files.isEmpty()) {
        BtnImport_Big->hide();
        try {
            // A failure to save the folder is only logged; the import still goes ahead.
            SetConfigValue(QStringLiteral("PDFPath"), QFileInfo(files.first()).absolutePath());
        } catch (const std::exception& error) {
            LogError(QStringLiteral("data.cfg could not be written: ") + QString::fromUtf8(error.what()));
        }
        int pdfIndex = -1;
        // True only when two or more PDFs were chosen, and then nothing at all is imported.
        if (FindPDFInSelection(files, pdfIndex)) {
            QMessageBox::information(this, QStringLiteral("Information"),
                                     QStringLiteral("Can not import multi pdf documents one time."));
        } else {
            // The import rewrites the contents tree from "toc.xml": what the
            // author edited there goes into the file first.
            if (OutlineWasEdited(*VsOutline))
                OutlineToXML();
            // takeAt removes the PDF, so only the other files go on to ImportOtherFiles, and the
            // PDF is imported first.
            if (pdfIndex >= 0)
                ImportPDF(files.takeAt(pdfIndex));
            if (!files.isEmpty())
                ImportOtherFiles(files);
        }
        // The big button comes back only if the import left the book without pages.
        BtnImport_Big->setVisible(!HasPages());
    }
    RefreshPageViewer();
}

// index ends as -1 for no PDF or as the position of the single PDF. For {a.jpg, b.PDF, c.pdf},
// index becomes 1, then the second match sets it to -2 and returns true. The match ignores case.
bool TMainForm::FindPDFInSelection(const QStringList& files, int& index)
{
    index = -1;
    for (int i = 0; i < files.size(); ++i) {
        if (!files[i].endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            continue;
        if (index != -1) {
            index = -2;
            return true;
        }
        index = i;
    }
    return false;
}

void TMainForm::ImportPDF(const QString& file)
{
    // A fresh suffix tags this import's files, so RemoveUnjoinedPageFiles can find the ones it
    // left behind.
    const QString suffix = NewGUIDString();
    // New pages are appended after these; zero means the PDF becomes the whole book.
    const int pagesBefore = FChapter->Pages->Count();
    QStringList pages;
    QString pdf = file;
    int result = mrPDFImportCancelled;
    {
        // Inner scope: the worker count drops as soon as the import form returns, before the
        // cleanup below.
        TWorkerScope working(*this);
        result = ShowImportForm(pages, pdf, suffix, FPort, pagesBefore, this);
    }
    // A cancelled import keeps the pages that arrived; the texts, pictures
    // and one-page PDFs of the others would lie in the work folder unnamed.
    RemoveUnjoinedPageFiles(*FOpenBook, suffix, {GetPagesFolder(true), GetDownloadsFolder(true)});
    if (result == mrPDFImportFinished) {
        Outline2VirtualTV();
        if (pagesBefore == 0) {
            // Only a book that was empty before takes the PDF as its download copy.
            const QString bookPDF = GetDownloadsFolder(true) + QStringLiteral("book.pdf");
            if (QFileInfo::exists(pdf)) {
                // QFile::copy does not overwrite, so an earlier book.pdf is removed first.
                QFile::remove(bookPDF);
                if (!QFile::copy(pdf, bookPDF))
                    LogError(QStringLiteral("The PDF could not be copied to ") + bookPDF);
            }
            FOpenBook->download = bookPDF;
        }
    }
    // Pages may have arrived even from a cancelled import, so the tabs are enabled whenever the
    // list has any.
    if (PvPage->count() > 0) {
        PcMain->setEnabled(true);
        BtnImport_Big->hide();
    }
    RefreshPageViewer();
}

void TMainForm::ImportOtherFiles(const QStringList& files)
{
    // Filled by the progress form with the files it could not import.
    QList<TImportProblem> problems;
    {
        TWorkerScope working(*this);
        ShowProgressForm(FPort, files, *FProject, *FOpenBook, this, &problems);
    }
    Outline2VirtualTV();
    if (PvPage->count() > 0) {
        // Selects the first page after importing.
        PvPage->setCurrentRow(0);
        PcMain->setEnabled(true);
        BtnImport_Big->hide();
    }
    RefreshPageViewer();
    // One message for the whole import, once its worker has ended.
    if (!problems.isEmpty())
        FProjectPrompts.Notify(QStringLiteral("Information"), ImportProblemsText(problems));
}

void TMainForm::AddPageFromFile(const QString& file, int index)
{
    // The page is always appended; index only says whether it is the book's first page.
    TMPage* page = FChapter->Pages->Add();
    TMImg* element = page->elem->AddNewOf<TMImg>();
    int width = 0;
    int height = 0;
    // SWF files report their size through GetSWFSize and all other files through GetImageSize.
    if (file.endsWith(QStringLiteral(".swf"), Qt::CaseInsensitive))
        GetSWFSize(file, width, height);
    else
        GetImageSize(file, width, height);
    page->print = file;
    // Companion files share the page file's base name. "/w/p3.swf" gives "/w/p3.txt" for search,
    // "/w/p3.jpg" for the thumbnail and "p3.pdf" in the downloads folder.
    page->searchtxt = WithExtension(file, QStringLiteral(".txt"));
    page->download = GetDownloadsFolder(true) + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");

    // The first page sets the project's page size before the box is fitted below, so that page is
    // fitted into its own size.
    if (index == 0) {
        UpdatePageSizeFromFirstPage();
        BuildDesignerMovies();
    }

    const QRect box = FitIntoBox(width, height, FProject->pagewidth, FProject->pageheight);
    element->SetSrc(file);
    element->left = box.left();
    element->top = box.top();
    element->width = box.width();
    element->height = box.height();
    // The fitted size is also kept as the element's original size.
    element->orgwd = element->width;
    element->orght = element->height;
    element->thumb = WithExtension(file, QStringLiteral(".jpg"));
    LoadImg2Viewer(element->thumb, QFileInfo(file).completeBaseName());
}

void TMainForm::UpdatePageSizeFromFirstPage()
{
    if (!HasPages())
        return;
    const QSize size = FirstPageSize(*FOpenBook);
    FProject->pagewidth = size.width();
    FProject->pageheight = size.height();
}

// ---------------------------------------------------------------- page list

void TMainForm::LoadImg2Viewer(const QString& file, const QString&)
{
    // A missing file is logged and reported to the user, but its row is still added, with
    // ThumbnailPicture's grey frame.
    const bool found = !file.isEmpty() && QFileInfo(file).isFile();
    if (!found) {
        LogInfo(QStringLiteral("LoadImg2Viewer.File dont exist:") + file);
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("File \"%1\" do not exist.").arg(QDir::toNativeSeparators(file)));
    }
    // A page without its picture still takes its place, so that every
    // thumbnail stands at its page's position.
    auto* item = new QListWidgetItem(QIcon(ThumbnailPicture(file)),
                                     QStringLiteral("Page ") + QString::number(PvPage->count() + 1), PvPage);
    // The file path is kept on the item under Qt::UserRole.
    item->setData(Qt::UserRole, file);
}

void TMainForm::ReloadPageViewer()
{
    // Rebuilds from the model, so each row matches its page.
    PvPage->clear();
    for (int i = 0; i < FChapter->Pages->Count(); ++i) {
        const TMPage* page = FChapter->Pages->GetItem(i);
        QString thumb;
        // A page with no elements, or whose first element is not a visual page file, gets an empty
        // thumbnail path and triggers LoadImg2Viewer's missing-file notice.
        if (page->elem->Count() > 0)
            if (const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page->elem->GetItem(0)))
                thumb = element->thumb;
        LoadImg2Viewer(thumb, QFileInfo(thumb).completeBaseName());
    }
}

void TMainForm::RefreshPageViewer()
{
    // Forces the list to lay out items added since the last layout, before the viewport repaints.
    PvPage->doItemsLayout();
    PvPage->setFocus();
    PvPage->viewport()->update();
}

void TMainForm::RecaptionPages()
{
    for (int i = 0; i < PvPage->count(); ++i)
        PvPage->item(i)->setText(QStringLiteral("Page ") + QString::number(i + 1));
}

void TMainForm::TbPageThumbChange(int position)
{
    // Slider position 10 gives 120x160 icons, and 15 gives 180x240, which is largestThumbnail.
    PvPage->setIconSize(QSize(position * 120 / 10, position * 160 / 10));
}

void TMainForm::BtnDeleteFileClick()
{
    // Rows are taken highest first. The page is deleted only if the model has that row, but the
    // thumbnail is always removed.
    for (int row : SelectedRowsDescending(*PvPage)) {
        if (row < FChapter->Pages->Count())
            FChapter->Pages->Delete(row);
        delete PvPage->takeItem(row);
    }
    // Keeps the current page in range. With five pages, FPageIndex 4 and rows 3 and 4 deleted, it
    // becomes min(4, 2) = 2. Deleting every page leaves it at -1.
    FPageIndex = std::min(FPageIndex, FChapter->Pages->Count() - 1);
    RecaptionPages();
    BtnImport_Big->setVisible(!HasPages());
}

bool TMainForm::PageListEvent(QObject* watched, QEvent* event)
{
    const auto isPageDrag = [this](const QDropEvent& drop) {
        // Only drags started from PvPage that carry the page format count, and only while
        // BtnAddFile is checked.
        return drop.source() == PvPage && drop.mimeData()->hasFormat(QString::fromLatin1(pageDragFormat)) &&
               BtnAddFile->isChecked();
    };
    if (watched == PvPage) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's decimal key sends period or comma depending on the keyboard layout; either
        // one deletes, like Delete.
        const bool keypadPoint = key->modifiers().testFlag(Qt::KeypadModifier) &&
                                 (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma);
        if (key->key() != Qt::Key_Delete && !keypadPoint)
            return false;
        BtnDeleteFileClick();
        return true;
    }
    switch (event->type()) {
    // Press and release only arm and disarm dragging; returning false leaves selection to the
    // list.
    case QEvent::MouseButtonPress:
        FPageDragging = true;
        return false;
    case QEvent::MouseButtonRelease:
        FPageDragging = false;
        return false;
    case QEvent::MouseMove:
        // Returning true once a drag starts keeps the list from handling the move as well.
        if (!FPageDragging || !BtnAddFile->isChecked() || PvPage->selectedItems().isEmpty())
            return false;
        PvPageStartDrag();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Foreign drags are ignored but still consumed, so the list never handles them itself.
        if (!isPageDrag(*drag)) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        PvPageDragOver(drag->position().toPoint());
        return true;
    }
    case QEvent::DragLeave:
        // Hides the marker once the drag leaves the list.
        FDropMarker->hide();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (isPageDrag(*drop)) {
            drop->acceptProposedAction();
            PvPageDragDrop(drop->position().toPoint());
        }
        FDropMarker->hide();
        // The marker is hidden after every drop, accepted or not.
        return true;
    }
    default:
        return false;
    }
}

void TMainForm::PvPageStartDrag()
{
    auto* drag = new QDrag(PvPage);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(pageDragFormat), QByteArray());
    drag->setMimeData(data);
    // Uses the current item's icon at half the icon size as the drag picture.
    if (const QListWidgetItem* item = PvPage->currentItem())
        drag->setPixmap(item->icon().pixmap(PvPage->iconSize() / 2));
    // exec blocks until the drag ends, so PvPageEndDrag runs after every drag, dropped or
    // cancelled.
    drag->exec(Qt::MoveAction);
    PvPageEndDrag();
}

void TMainForm::PvPageDragOver(const QPoint& at)
{
    PvPage->viewport()->update();
    // Hovering empty space gives row -1 and hides the marker.
    const int row = PvPage->indexAt(at).row();
    if (row < 0) {
        FDropMarker->hide();
        return;
    }
    // A 2-pixel bar; with 120-pixel icons it is 100 pixels tall, and never less than 1.
    const int extent = std::max(1, PvPage->iconSize().width() - 20);
    QRect cell = PvPage->visualRect(PvPage->model()->index(row, 0));
    int x = cell.left();
    // The first thumbnail of a later row marks the end of the row above.
    if (row > 0) {
        const QRect before = PvPage->visualRect(PvPage->model()->index(row - 1, 0));
        if (before.top() != cell.top()) {
            x = before.left() + before.width();
            cell = before;
        }
    }
    FDropMarker->setGeometry(x, cell.top() + 10, 2, extent);
    FDropMarker->show();
    FDropMarker->raise();
}

// Nothing moves when the drop lands on empty space, nothing is selected, or the target is the
// highest selected row.
void TMainForm::PvPageDragDrop(const QPoint& at)
{
    FDropMarker->hide();
    const int target = PvPage->indexAt(at).row();
    const QList<int> rows = SelectedRowsDescending(*PvPage);
    if (target == -1 || rows.isEmpty() || rows.first() == target)
        return;
    // MovePages takes the positions as strings, highest first.
    QStringList positions;
    for (int row : rows)
        positions.append(QString::number(row));
    try {
        // If the model move throws, the list is left as it was, so thumbnails and pages stay in
        // step.
        FChapter->Pages->MovePages(positions, target);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[PvPageDragDrop] ") + QString::fromUtf8(error.what()));
        return;
    }
    // The thumbnails move as the pages did: the selection, in order, before
    // the target as it stood before the move.
    QList<QListWidgetItem*> moved;
    for (int row : rows)
        moved.prepend(PvPage->takeItem(row));
    // Each selected row above the target shifts it up by one. With rows {5, 2, 1} and target 4,
    // two rows lie above it, so the items go in at 2. That is just before the old row 4.
    const int insertAt =
        target - static_cast<int>(std::count_if(rows.begin(), rows.end(), [target](int row) { return row < target; }));
    for (int i = 0; i < moved.size(); ++i)
        PvPage->insertItem(insertAt + i, moved[i]);
    PvPage->clearSelection();
    for (QListWidgetItem* item : moved)
        item->setSelected(true);
    RecaptionPages();
    PvPage->viewport()->update();
}

// Clears the drag flag and the marker whatever the drop's outcome.
void TMainForm::PvPageEndDrag()
{
    FPageDragging = false;
    FDropMarker->hide();
}

// ------------------------------------------------------------------ outline

void TMainForm::Outline2VirtualTV()
{
    // Cleared first, so a missing or unreadable toc file leaves the tree empty.
    VsOutline->clear();
    const QString file = GetTocFile(true);
    if (!QFileInfo(file).isFile())
        return;
    TTocItems items;
    try {
        // A toc file that fails to load is logged, and the tree stays empty.
        items = LoadTocFile(file);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[Outline] ") + QString::fromUtf8(error.what()));
        return;
    }
    LoadOutlineNodes(items, *VsOutline, nullptr);
    VsOutline->expandAll();
}

TTocItems TMainForm::OutlineItems() const
{
    TTocItems items;
    // Top-level nodes are kept in tree order, each with its full subtree.
    for (int i = 0; i < VsOutline->topLevelItemCount(); ++i)
        items.append(OutlineNodeToItem(*VsOutline->topLevelItem(i)));
    return items;
}

QString TMainForm::OutlineToXML()
{
    const TTocItems items = OutlineItems();
    try {
        // A failed save is only logged; the returned text still holds the tree's current items.
        SaveTocFile(items, GetTocFile(true));
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[OutlineToXML] ") + QString::fromUtf8(error.what()));
    }
    return QString::fromUtf8(TocToBytes(items));
}

} // namespace pw
