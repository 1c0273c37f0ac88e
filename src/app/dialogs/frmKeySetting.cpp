/*
 * Builds the key-setting dialog from one table, in which each row ties a form field to the
 * TPWButtons member it edits and to a default key. The constructor, Reset and OK all loop over
 * that same table, so they stay in step. The constructor loads the current keys into new editors.
 * Reset writes only the defaults into the editors. OK copies the editors back into the buttons and
 * closes with 1.
 */
#include "app/dialogs/frmKeySetting.h"

#include "app/dialogs/HotKeyEdit.h"
#include "app/dialogs/SettingDialogs.h"
#include "model/PWProject.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace pw {

namespace {

// Pointers to members let one loop reach both the form's editor slot and the matching key in
// TPWButtons.
struct TKeyField {
    THotKeyEdit* TKeySettingForm::*Edit;
    const char* Name;
    const char* Label;
    int32_t TPWButtons::*Key;
    int Default;
};

// Row order is the grid's order; a new shortcut needs a form field, a TPWButtons member and a row
// here.
const TKeyField KeyFields[] = {
    {&TKeySettingForm::EdtFullscreen, "EdtFullscreen", "Fullscreen", &TPWButtons::keyfullscreen, 122},
    {&TKeySettingForm::EdtPrevious, "EdtPrevious", "Previous Page", &TPWButtons::keyprevpage, 37},
    {&TKeySettingForm::EdtNext, "EdtNext", "Next Page", &TPWButtons::keynextpage, 39},
    {&TKeySettingForm::EdtFirstPage, "EdtFirstPage", "First Page", &TPWButtons::keyfirstpage, 36},
    {&TKeySettingForm::EdtLastPage, "EdtLastPage", "Last Page", &TPWButtons::keylastpage, 35},
    {&TKeySettingForm::EdtZoomIn, "EdtZoomIn", "Zoom In", &TPWButtons::keyzoomin, 38},
    {&TKeySettingForm::EdtZoomout, "EdtZoomout", "Zoom Out", &TPWButtons::keyzoomout, 40},
};

} // namespace

TKeySettingForm::TKeySettingForm(TPWButtons& buttons, QWidget* parent)
    : TSettingForm(QStringLiteral("Key Setting"), parent), FButtons(buttons)
{
    auto* grid = new QGridLayout;
    int row = 0;
    for (const TKeyField& field : KeyFields) {
        auto* edit = new THotKeyEdit(ContentArea());
        edit->setObjectName(QLatin1String(field.Name));
        // Only the low 16 bits of the stored key reach the editor, and OK stores back only these
        // bits, dropping any higher ones.
        edit->SetHotKey(FButtons.*field.Key & 0xFFFF);
        this->*field.Edit = edit;
        auto* caption = new QLabel(QLatin1String(field.Label), ContentArea());
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        // The third column shows each default both as key text and as its number.
        grid->addWidget(
            new QLabel(QStringLiteral("Default: %1 (%2)").arg(VirtualKeyText(field.Default)).arg(field.Default),
                       ContentArea()),
            row, 2);
        ++row;
    }
    grid->setColumnMinimumWidth(1, 140);

    BtnReset = NewCommandButton(QStringLiteral("BtnReset"), QStringLiteral("Reset"));
    SetBody(grid, BtnReset);

    connect(BtnReset, &QPushButton::clicked, this, &TKeySettingForm::BtnResetClick);
    connect(BtnOK, &QPushButton::clicked, this, &TKeySettingForm::BtnOKClick);
}

void TKeySettingForm::BtnResetClick()
{
    for (const TKeyField& field : KeyFields)
        (this->*field.Edit)->SetHotKey(field.Default);
}

void TKeySettingForm::BtnOKClick()
{
    for (const TKeyField& field : KeyFields)
        FButtons.*field.Key = (this->*field.Edit)->HotKey() & 0xFFFF;
    done(1);
}

int ShowKeySettingForm(TPWButtons& buttons, QWidget* parent)
{
    TKeySettingForm form(buttons, parent);
    return form.exec();
}

} // namespace pw
