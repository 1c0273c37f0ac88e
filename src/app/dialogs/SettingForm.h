#pragma once

// What the setting dialogs share: the skinned frame, OK and Cancel at the
// bottom right, and 2 as the result of Cancel, the close button and Escape.

#include "ui/SkinnedDialog.h"

class QLayout;
class QPushButton;

namespace pw {

class TSettingForm : public TSkinnedDialog {
    Q_OBJECT
public:
    explicit TSettingForm(const QString& title, QWidget* parent = nullptr);

    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    void reject() override;

protected:
    // A command button that wears the skin's button pictures.
    QPushButton* NewCommandButton(const QString& name, const QString& caption);
    // Puts body above the command row, making OK and Cancel; leftButton,
    // when given, stands at the row's left end.
    void SetBody(QLayout* body, QPushButton* leftButton = nullptr);
};

} // namespace pw
