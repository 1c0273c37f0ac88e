#pragma once

#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>

class QTreeWidgetItem;

namespace pw {

// One node of the outline tree (the book's table of contents).
struct TOutlineNodeData {
    std::uint8_t Kind = 1; // 0: not editable
    QString Title;
    std::int32_t Page = 0;
    std::uint8_t Changed = 0; // set by every edit that changes the node
};

enum class TOutlineEditResult { Stored, Unchanged, Refused };

// Stores an edited cell (column 0 the title, 1 the page number) and marks
// the node changed when its value differs. A page number that is no whole
// number is refused with the message in error and nothing changes; blanks
// alone count as 0.
TOutlineEditResult StoreOutlineEdit(TOutlineNodeData& node, int column, const QString& text, QString& error);

// Whether a typed character reaches the cell: the page column takes only
// digits and '.'.
bool AcceptOutlineChar(int column, QChar ch);

// The outline tree's node data kept in its items.
TOutlineNodeData OutlineNodeOf(const QTreeWidgetItem& item);
void SetOutlineNode(QTreeWidgetItem& item, const TOutlineNodeData& node);

// The outline tree's in-place cell editor: an edit box over the cell that
// runs to the end of the column. Enter stores (a wrong page number is
// refused with a message and the box stays), Esc cancels, Up and Down move
// to the neighbouring node and go on editing there.
class TPropertyEditLink : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the editor's text may be stored; otherwise says why.
    bool EditIsValid(QWidget* editor) const;

    // Set while the refusal is shown, so that the box losing the focus to
    // the message does not end the edit.
    mutable bool FRefusing = false;
};

} // namespace pw
