#pragma once

// Asks for the name under which the current settings become a theme of
// the author's own, in the themes folder's "custom" category.

#include "app/dialogs/SettingForm.h"

class QLabel;
class QLineEdit;

namespace pw {

// True for a name that makes one file in the themes folder: not blank, no
// folder separator or drive colon, no control character, not "." or "..".
bool IsPlainThemeName(const QString& name);

class TSaveAsTemplateForm : public TSettingForm {
    Q_OBJECT
public:
    explicit TSaveAsTemplateForm(QWidget* parent = nullptr);

    QLineEdit* EdtName = nullptr;
    QLabel* LblHint = nullptr;

    // "custom" + the first number whose theme file does not exist yet.
    static QString ProposeName();
    // The theme file a name stands for.
    static QString ThemeFile(const QString& name);
    // Asks before an existing theme is replaced; its answer is the result.
    void BtnOKClick();

private:
    void NameChanged();
};

} // namespace pw
