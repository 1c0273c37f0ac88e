#pragma once

// The dialog that creates or edits a text that carries a link.

#include "app/dialogs/frmAddText.h"

namespace pw {

class TAddLinkForm : public TAddTextForm {
    Q_OBJECT
public:
    explicit TAddLinkForm(QWidget* parent = nullptr);
};

} // namespace pw
