/*
 * The text dialog without the e-mail and no-action choices; toggling ChkSelectable refreshes the
 * preview.
 */
#include "app/dialogs/frmAddLink.h"

#include <QCheckBox>

namespace pw {

TAddLinkForm::TAddLinkForm(QWidget* parent)
    : TAddTextForm(QStringLiteral("Add Link"), tr("Link Text:"), tr("Link Action"), false, parent)
{
    setObjectName(QStringLiteral("TAddLinkForm"));
    connect(ChkSelectable, &QCheckBox::toggled, this, &TAddTextForm::UpdatePreview);
}

} // namespace pw
