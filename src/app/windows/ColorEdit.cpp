/*
 * Shows the chosen colour as the button's own background and tooltip. A click opens the colour
 * dialog, and a valid choice goes through SetColor, which calls OnChange only when the colour
 * really changed.
 */
#include "app/windows/ColorEdit.h"

#include <QColorDialog>

namespace pw {

TColorEdit::TColorEdit(QWidget* parent) : QPushButton(parent)
{
    setMinimumWidth(60);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
    // Paints the default white without notifying, so a handler set later is not called for it.
    SetColor(FColor, false);
}

void TColorEdit::SetColor(const QColor& color, bool notify)
{
    // Compared by rgb(), so two colours that differ only in alpha count as unchanged and OnChange
    // is not called.
    const bool changed = color.rgb() != FColor.rgb();
    FColor = color;
    setStyleSheet(QStringLiteral("background: %1; border: 1px solid #7a8694; min-height: 18px;").arg(color.name()));
    setToolTip(color.name());
    if (changed && notify && OnChange)
        OnChange();
}

void TColorEdit::Pick()
{
    const QColor chosen = QColorDialog::getColor(FColor, this);
    if (chosen.isValid())
        SetColor(chosen);
}

} // namespace pw
