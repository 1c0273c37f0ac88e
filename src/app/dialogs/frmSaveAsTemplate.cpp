/*
 * Asks for a theme name for the current settings, proposing the first free "customN" in the custom
 * themes folder. OK stays disabled while the name is not plain. OK closes with 1 for a new name,
 * or asks before replacing an existing theme file. ShowSaveAsTemplateForm then reads the typed
 * name back together with the result.
 */
#include "app/dialogs/frmSaveAsTemplate.h"

#include "app/dialogs/SettingDialogs.h"
#include "core/uPathGetter.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace pw {

namespace {

QString CustomThemesFolder()
{
    return GetTemplatesFolder(true) + QStringLiteral("custom/");
}

} // namespace

bool IsPlainThemeName(const QString& name)
{
    // Whitespace alone counts as blank, but leading or trailing spaces around a real name pass. So
    // " a" is plain, while "a:b" and "x/y" are not.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}

TSaveAsTemplateForm::TSaveAsTemplateForm(QWidget* parent) : TSettingForm(QStringLiteral("Save as theme"), parent)
{
    EdtName = new QLineEdit(QStringLiteral("custom"), ContentArea());
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMinimumWidth(220);
    LblHint = new QLabel(QStringLiteral("A theme name is one plain name, without \\ / or :."), ContentArea());
    LblHint->setObjectName(QStringLiteral("LblHint"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Theme Name"), EdtName);
    fields->addRow(QString(), LblHint);

    SetBody(fields);

    connect(EdtName, &QLineEdit::textChanged, this, &TSaveAsTemplateForm::NameChanged);
    connect(BtnOK, &QPushButton::clicked, this, &TSaveAsTemplateForm::BtnOKClick);
    EdtName->setText(ProposeName());
    // This is called directly so OK and the hint match the proposed name from the start.
    NameChanged();
}

QString TSaveAsTemplateForm::ProposeName()
{
    // One more number than there are entries is always free.
    const qsizetype limit = QDir(CustomThemesFolder()).count() + 1;
    // The loop ends at limit at the latest. With 3 entries in the folder, limit is 4, so custom1
    // to custom3 are tested and custom4 is returned without a check.
    for (qsizetype number = 1;; ++number) {
        const QString name = QStringLiteral("custom%1").arg(number);
        if (number >= limit || !QFileInfo::exists(ThemeFile(name)))
            return name;
    }
}

QString TSaveAsTemplateForm::ThemeFile(const QString& name)
{
    return CustomThemesFolder() + name + QStringLiteral(".xml");
}

void TSaveAsTemplateForm::NameChanged()
{
    const bool plain = IsPlainThemeName(EdtName->text());
    BtnOK->setEnabled(plain);
    LblHint->setVisible(!plain);
}

void TSaveAsTemplateForm::BtnOKClick()
{
    const QString name = EdtName->text();
    if (!IsPlainThemeName(name))
        return;
    if (!QFileInfo::exists(ThemeFile(name))) {
        done(1);
        return;
    }
    const QMessageBox::StandardButton answer =
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("Template \"%1\" exist, do you want to replace it?").arg(name),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    // The box defaults to Cancel; only Ok gives 1, and any other way out of it gives 2.
    done(answer == QMessageBox::Ok ? 1 : 2);
}

int ShowSaveAsTemplateForm(QString& name, QWidget* parent)
{
    TSaveAsTemplateForm form(parent);
    const int result = form.exec();
    // The name is read back whatever the result, so the caller must check for 1 before using it.
    name = form.EdtName->text();
    return result;
}

} // namespace pw
