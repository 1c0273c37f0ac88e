/*
 * The picture dialog with its own title, its own settings key and a filter for *.swf only.
 */
#include "app/dialogs/frmAddSWF.h"

namespace pw {

TAddSWFForm::TAddSWFForm(QWidget* parent)
    : TAddImgForm(QStringLiteral("Add Flash"), QStringLiteral("SWFPath"),
                  {{QStringLiteral("*.swf"), QStringLiteral("*.swf")}}, parent)
{
    setObjectName(QStringLiteral("TAddSWFForm"));
}

} // namespace pw
