/*
 * Builds the frame shared by the setting dialogs. A subclass makes its own fields and hands their
 * layout to SetBody, which adds the command row beneath them.
 */
#include "app/dialogs/SettingForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

TSettingForm::TSettingForm(const QString& title, QWidget* parent) : TSkinnedDialog(parent)
{
    SetTitle(title);
}

QPushButton* TSettingForm::NewCommandButton(const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, ContentArea());
    button->setObjectName(name);
    button->setMinimumSize(80, 26);
    SkinCommandButton(button);
    return button;
}

void TSettingForm::SetBody(QLayout* body, QPushButton* leftButton)
{
    // Made last, so that they come last in the focus chain.
    BtnOK = NewCommandButton(QStringLiteral("BtnOK"), QStringLiteral("OK"));
    // OK is the default button, so Return presses it. No click handler is connected to OK here.
    BtnOK->setDefault(true);
    BtnCancel = NewCommandButton(QStringLiteral("BtnCancel"), QStringLiteral("Cancel"));
    connect(BtnCancel, &QPushButton::clicked, this, &TSettingForm::reject);
    auto* commands = new QHBoxLayout;
    if (leftButton)
        commands->addWidget(leftButton);
    commands->addStretch(1);
    commands->addWidget(BtnOK);
    commands->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->setContentsMargins(12, 12, 12, 10);
    // A stretch of 1 gives the body any extra height and keeps the command row at the bottom.
    layout->addLayout(body, 1);
    layout->addSpacing(8);
    layout->addLayout(commands);
}

void TSettingForm::reject()
{
    // 2 is the Cancel result that every setting dialog returns.
    done(2);
}

} // namespace pw
