/*
 * Edits a hotspot on a private copy. LoadElement puts the element into the fields. WriteFields,
 * called on OK, writes the fields back into the copy that Element returns.
 */
#include "app/dialogs/frmAddArea.h"

#include "core/MediaUtils.h"

#include <QFormLayout>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// The player counts hotspot pages from 0, the author from 1.
constexpr int PageShift = 1;

} // namespace

TAddAreaForm::TAddAreaForm(QWidget* parent) : TElementForm(QStringLiteral("Add Hotspot"), parent)
{
    setObjectName(QStringLiteral("TAddAreaForm"));
    QWidget* area = ContentArea();
    CbColor = new TColorButton(area);
    CbColor->setObjectName(QStringLiteral("CbColor"));
    TbAlpha = new QSlider(Qt::Horizontal, area);
    TbAlpha->setObjectName(QStringLiteral("TbAlpha"));
    TbAlpha->setRange(0, 10);
    TbAlpha->setTickPosition(QSlider::TicksBelow);
    Link = new TLinkFields(tr("Action"), true, area);
    Position = new TPositionFields(area);
    auto* fields = new QVBoxLayout;
    auto* look = new QFormLayout;
    look->addRow(tr("Color:"), CbColor);
    look->addRow(tr("Transparency:"), TbAlpha);
    fields->addLayout(look);
    fields->addWidget(Link);
    fields->addWidget(Position);
    FinishLayout(fields);
    resize(480, 340);
}

void TAddAreaForm::LoadElement(const TMArea& element)
{
    FElement.Assign(element);
    CbColor->SetColor(QColor::fromRgb(FElement.bgcolor & 0xFFFFFFu));
    // Alpha is scaled to tenths and clamped, so an alpha of 1.5 gives 15 and the slider shows 10.
    TbAlpha->setValue(std::clamp(RoundHalfEven(FElement.alpha * 10), 0, 10));
    Link->ShowFrom(FElement, PageShift);
    Position->ShowFrom(FElement);
}

bool TAddAreaForm::WriteFields()
{
    // The link is written first, so a page that is not an integer returns false before any field
    // of the copy changes.
    if (!Link->WriteTo(FElement, PageShift))
        return false;
    // rgb() puts an opaque alpha byte in its top 8 bits, and the mask keeps only red, green and
    // blue.
    FElement.bgcolor = CbColor->Color().rgb() & 0xFFFFFFu;
    FElement.alpha = TbAlpha->value() / 10.0;
    Position->WriteTo(FElement);
    return true;
}

} // namespace pw
