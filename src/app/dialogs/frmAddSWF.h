#pragma once

// The dialog that creates or edits an SWF clip placed on a page.

#include "app/dialogs/frmAddImg.h"

namespace pw {

class TAddSWFForm : public TAddImgForm {
    Q_OBJECT
public:
    explicit TAddSWFForm(QWidget* parent = nullptr);
};

} // namespace pw
