/*
 * Editing support for a two-column outline tree: column 0 holds a node's title and column 1 its
 * page, while kind and changed flags sit in column 0's item data. StoreOutlineEdit is the one rule
 * for applying typed text. It is used both to probe an edit for validity and to write it back, and
 * OutlineNodeOf and SetOutlineNode convert between tree items and node data. TPropertyEditLink
 * opens filtered line edits, and its event filter validates before committing on Enter or arrow
 * keys and reverts on Escape.
 */
#include "app/windows/VsEditors.h"

#include "core/MediaUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

namespace pw {

namespace {

// Both roles live on column 0. The reading, writing and editor-creating code all rely on these
// same values.
constexpr int kindRole = Qt::UserRole;
constexpr int changedRole = Qt::UserRole + 1;

// Keeps its column so keystrokes can be filtered for page entry and EditIsValid knows which rule
// to apply.
class TOutlineEdit : public QLineEdit {
public:
    TOutlineEdit(int column, QWidget* parent) : QLineEdit(parent), FColumn(column) {}
    int Column() const { return FColumn; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        // Only single printable characters in the page column are filtered, so non-digit text can
        // still arrive by other routes and is checked again on commit.
        if (FColumn == 1 && text.size() == 1 && text[0].isPrint() && !AcceptOutlineChar(FColumn, text[0]))
            return; // dropped as typed
        QLineEdit::keyPressEvent(event);
    }

private:
    int FColumn;
};

} // namespace

TOutlineEditResult StoreOutlineEdit(TOutlineNodeData& node, int column, const QString& text, QString& error)
{
    if (column == 1) {
        // Blank or whitespace-only page text counts as page 0; for example, "  " stores 0.
        const QString number = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
        int page = 0;
        // Refused text leaves the node untouched and fills error for the caller to show.
        if (!TryParseInteger(number, page)) {
            error = QStringLiteral("'%1' is not a valid integer value").arg(text);
            return TOutlineEditResult::Refused;
        }
        // Re-entering the current page reports Unchanged, so Changed is not set.
        if (page == node.Page)
            return TOutlineEditResult::Unchanged;
        node.Page = page;
        node.Changed = 1;
        return TOutlineEditResult::Stored;
    }
    // Any title text is stored, including an empty one. Columns other than 0 and 1 never change
    // the node.
    if (column == 0 && text != node.Title) {
        node.Title = text;
        node.Changed = 1;
        return TOutlineEditResult::Stored;
    }
    return TOutlineEditResult::Unchanged;
}

bool AcceptOutlineChar(int column, QChar ch)
{
    return column != 1 || ch == QLatin1Char('.') || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
}

TOutlineNodeData OutlineNodeOf(const QTreeWidgetItem& item)
{
    TOutlineNodeData node;
    // A page text that is not a number reads as 0 through toInt.
    node.Kind = std::uint8_t(item.data(0, kindRole).toUInt());
    node.Title = item.text(0);
    node.Page = item.text(1).toInt();
    node.Changed = std::uint8_t(item.data(0, changedRole).toUInt());
    return node;
}

void SetOutlineNode(QTreeWidgetItem& item, const TOutlineNodeData& node)
{
    item.setData(0, kindRole, node.Kind);
    item.setText(0, node.Title);
    item.setText(1, QString::number(node.Page));
    item.setData(0, changedRole, node.Changed);
    // Only nodes with a nonzero kind become editable, and the flag is never cleared here.
    if (node.Kind != 0)
        item.setFlags(item.flags() | Qt::ItemIsEditable);
}

QWidget* TPropertyEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Returning no editor keeps kind-0 rows read-only, even if their item flags allow editing.
    if (index.siblingAtColumn(0).data(kindRole).toUInt() == 0)
        return nullptr;
    auto* edit = new TOutlineEdit(index.column(), parent);
    edit->setFrame(false);
    return edit;
}

void TPropertyEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Columns beyond 1 start with an empty editor.
    static_cast<QLineEdit*>(editor)->setText(index.column() <= 1 ? index.data(Qt::EditRole).toString() : QString());
}

bool TPropertyEditLink::EditIsValid(QWidget* editor) const
{
    // The edit is applied to a throwaway node, so only the Refused outcome matters and nothing in
    // the tree is written.
    auto* edit = static_cast<TOutlineEdit*>(editor);
    TOutlineNodeData probe;
    QString error;
    if (StoreOutlineEdit(probe, edit->Column(), edit->text(), error) != TOutlineEditResult::Refused)
        return true;
    // While the modal message box holds focus, FRefusing makes eventFilter swallow the editor's
    // focus-out, so the editor is not committed or closed behind it. Focus then returns to the
    // editor for correction.
    FRefusing = true;
    QMessageBox::critical(editor, QStringLiteral("Error"), error);
    FRefusing = false;
    editor->setFocus();
    return false;
}

void TPropertyEditLink::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* tree = qobject_cast<QTreeWidget*>(parent());
    QTreeWidgetItem* item = tree ? tree->itemFromIndex(index) : nullptr;
    if (!item) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    TOutlineNodeData node = OutlineNodeOf(*item);
    QString error;
    // Only a Stored result rewrites the item, with Changed set to 1. A refused or unchanged edit
    // leaves the item as it was.
    if (StoreOutlineEdit(node, index.column(), static_cast<QLineEdit*>(editor)->text(), error) ==
        TOutlineEditResult::Stored)
        SetOutlineNode(*item, node);
}

void TPropertyEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    QRect rect = option.rect;
    if (auto* tree = qobject_cast<QTreeView*>(parent())) {
        const QHeaderView* header = tree->header();
        // The editor is stretched to the end of its column's section; for example, a section at
        // 100 with size 80 gives a right edge of 179.
        rect.setRight(header->sectionViewportPosition(index.column()) + header->sectionSize(index.column()) - 1);
    }
    editor->setGeometry(rect);
}

bool TPropertyEditLink::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && FRefusing && event->type() == QEvent::FocusOut)
        return true;
    // Key presses aside, events go to the default delegate handling, which also commits on a
    // normal focus-out.
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (EditIsValid(editor)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        return true;
    case Qt::Key_Escape:
        // Escape closes the editor without committing, so the typed text is discarded.
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Returning false lets modified arrows, or arrows pressed while a mouse button is down,
        // reach the line edit itself.
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) ||
            QApplication::mouseButtons() != Qt::NoButton)
            return false;
        if (auto* view = qobject_cast<QAbstractItemView*>(parent()); view && EditIsValid(editor)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The same arrow is posted again to the view after the editor closes, so the current
            // row moves as if no editor had been open.
            QApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, key->key(), Qt::NoModifier));
        }
        return true;
    default:
        return QStyledItemDelegate::eventFilter(watched, event);
    }
}

} // namespace pw
