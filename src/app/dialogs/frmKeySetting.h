#pragma once

// The player's keyboard shortcuts: one key field per command.

#include "app/dialogs/SettingForm.h"

class QPushButton;

namespace pw {

class THotKeyEdit;
class TPWButtons;

class TKeySettingForm : public TSettingForm {
    Q_OBJECT
public:
    // Works on buttons itself; only OK stores into it.
    explicit TKeySettingForm(TPWButtons& buttons, QWidget* parent = nullptr);

    THotKeyEdit* EdtFullscreen = nullptr;
    THotKeyEdit* EdtPrevious = nullptr;
    THotKeyEdit* EdtNext = nullptr;
    THotKeyEdit* EdtFirstPage = nullptr;
    THotKeyEdit* EdtLastPage = nullptr;
    THotKeyEdit* EdtZoomIn = nullptr;
    THotKeyEdit* EdtZoomout = nullptr;
    QPushButton* BtnReset = nullptr;

    // Puts the default keys into the fields; nothing is stored yet.
    void BtnResetClick();
    void BtnOKClick();

private:
    TPWButtons& FButtons;
};

} // namespace pw
