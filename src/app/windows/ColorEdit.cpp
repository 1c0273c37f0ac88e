#include "app/windows/ColorEdit.h"

#include <QColorDialog>
#include <QPixmap>

namespace pw {

namespace {

QColor QColorOf(std::uint32_t platformColor)
{
    return QColor(int(platformColor & 0xFF), int((platformColor >> 8) & 0xFF), int((platformColor >> 16) & 0xFF));
}

} // namespace

TColorEdit::TColorEdit(const QString& name, QWidget* parent) : QToolButton(parent)
{
    setObjectName(name);
    setIconSize(QSize(36, 14));
    ShowSwatch();
    connect(this, &QToolButton::clicked, this, &TColorEdit::Choose);
}

void TColorEdit::SetColor(std::uint32_t color)
{
    color &= 0xFFFFFF;
    if (color == FColor)
        return;
    FColor = color;
    ShowSwatch();
    if (OnChange)
        OnChange();
}

void TColorEdit::Choose()
{
    const QColor chosen = QColorDialog::getColor(QColorOf(FColor), this);
    if (chosen.isValid())
        SetColor(std::uint32_t(chosen.red()) | std::uint32_t(chosen.green()) << 8 | std::uint32_t(chosen.blue()) << 16);
}

void TColorEdit::ShowSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(QColorOf(FColor));
    setIcon(QIcon(swatch));
}

} // namespace pw
