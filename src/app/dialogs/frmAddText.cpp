/*
 * Edits one text element through a working copy. LoadElement assigns the copy and ShowFields
 * spreads it over the text box, the style buttons, the font, size and colour lists, and the link
 * and position parts. UpdatePreview restyles the text box whenever a style button, the font or the
 * colour changes, and ShowFields calls it once after filling the fields. WriteFields copies
 * everything back, and the link part can refuse the whole write. The protected constructor lets a
 * derived dialog give its own title and labels and a reduced link part.
 */
#include "app/dialogs/frmAddText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

const QList<int>& TextSizes()
{
    // The sizes are built once into a function-local static and shared by reference, so the list
    // is never rebuilt or copied.
    static const QList<int> sizes{12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 56, 64, 72, 80, 90, 100};
    return sizes;
}

namespace {

// Makes a checkable tool button that shows a single style letter and is used as a bold, italic or
// underline toggle.
QToolButton* StyleButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setCheckable(true);
    return button;
}

} // namespace

// Delegates to the full constructor with the text dialog's own title and labels and the full link
// set.
TAddTextForm::TAddTextForm(QWidget* parent)
    : TAddTextForm(QStringLiteral("Add Text"), tr("Text:"), tr("Action"), true, parent)
{
    setObjectName(QStringLiteral("TAddTextForm"));
}

TAddTextForm::TAddTextForm(const QString& title, const QString& textLabel, const QString& linkTitle, bool fullLink,
                           QWidget* parent)
    : TElementForm(title, parent)
{
    QWidget* area = ContentArea();
    LblText = new QLabel(textLabel, area);
    MemText = new QPlainTextEdit(area);
    MemText->setObjectName(QStringLiteral("MemText"));

    auto* style = new QGroupBox(tr("Style"), area);
    BtnBold = StyleButton(style, "BtnBold", QStringLiteral("B"));
    BtnItalic = StyleButton(style, "BtnItalic", QStringLiteral("I"));
    BtnUnderline = StyleButton(style, "BtnUnderline", QStringLiteral("U"));
    CbFont = new QComboBox(style);
    CbFont->setObjectName(QStringLiteral("CbFont"));
    CbFont->addItems(QFontDatabase::families());
    CbSize = new QComboBox(style);
    CbSize->setObjectName(QStringLiteral("CbSize"));
    for (int size : TextSizes())
        CbSize->addItem(QString::number(size));
    CbColor = new TColorButton(style);
    CbColor->setObjectName(QStringLiteral("CbColor"));
    ChkSelectable = new QCheckBox(tr("Selectable"), style);
    ChkSelectable->setObjectName(QStringLiteral("ChkSelectable"));
    auto* styleRow = new QHBoxLayout(style);
    styleRow->addWidget(BtnBold);
    styleRow->addWidget(BtnItalic);
    styleRow->addWidget(BtnUnderline);
    styleRow->addWidget(CbFont, 1);
    styleRow->addWidget(CbSize);
    styleRow->addWidget(CbColor);
    styleRow->addWidget(ChkSelectable);

    Link = new TLinkFields(linkTitle, fullLink, area);
    Position = new TPositionFields(area);

    auto* fields = new QVBoxLayout;
    fields->addWidget(LblText);
    fields->addWidget(MemText, 1);
    fields->addWidget(style);
    fields->addWidget(Link);
    fields->addWidget(Position);
    FinishLayout(fields);

    // The style toggles, the font and the colour restyle the text box as soon as they change.
    for (QToolButton* button : {BtnBold, BtnItalic, BtnUnderline})
        connect(button, &QToolButton::toggled, this, &TAddTextForm::UpdatePreview);
    connect(CbFont, &QComboBox::currentIndexChanged, this, &TAddTextForm::UpdatePreview);
    connect(CbColor, &TColorButton::ColorChanged, this, &TAddTextForm::UpdatePreview);
    resize(560, 520);
}

void TAddTextForm::LoadElement(const TMTxt& element)
{
    FElement.Assign(element);
    ShowFields();
}

void TAddTextForm::SelectOrKeep(QComboBox* box, const QString& text)
{
    int index = box->findText(text);
    if (index < 0) {
        // A value from another machine or an older book stays as it is.
        box->insertItem(0, text);
        index = 0;
    }
    box->setCurrentIndex(index);
}

void TAddTextForm::ShowFields()
{
    MemText->setPlainText(FElement.content);
    BtnBold->setChecked(FElement.bold);
    BtnItalic->setChecked(FElement.italic);
    BtnUnderline->setChecked(FElement.underline);
    SelectOrKeep(CbFont, FElement.font);
    // The size is matched as text, so a size outside TextSizes, such as 15, is added to the list
    // instead of being replaced.
    SelectOrKeep(CbSize, QString::number(FElement.size));
    // The stored colour holds only the low 24 bits; fromRgb treats the colour as opaque.
    CbColor->SetColor(QColor::fromRgb(FElement.color & 0xFFFFFFu));
    ChkSelectable->setChecked(FElement.selectable);
    Link->ShowFrom(FElement);
    Position->ShowFrom(FElement);
    // The preview is refreshed here even though the fields above may not have fired any signal,
    // for example when a value already matched.
    UpdatePreview();
}

void TAddTextForm::UpdatePreview()
{
    QFont font(CbFont->currentText());
    font.setBold(BtnBold->isChecked());
    font.setItalic(BtnItalic->isChecked());
    font.setUnderline(BtnUnderline->isChecked());
    MemText->setFont(font);
    QPalette palette = MemText->palette();
    palette.setColor(QPalette::Text, CbColor->Color());
    MemText->setPalette(palette);
}

void TAddTextForm::showEvent(QShowEvent* event)
{
    TElementForm::showEvent(event);
    // Focus moves to the text after the base handler runs, so the author can type as soon as the
    // dialog appears.
    MemText->setFocus();
}

bool TAddTextForm::WriteFields()
{
    // The link is written first: when it refuses, the method returns before any other field of the
    // working copy is changed.
    if (!Link->WriteTo(FElement))
        return false;
    FElement.content = MemText->toPlainText();
    FElement.bold = BtnBold->isChecked();
    FElement.italic = BtnItalic->isChecked();
    FElement.underline = BtnUnderline->isChecked();
    FElement.font = CbFont->currentText();
    FElement.size = CbSize->currentText().toInt();
    // rgb() carries a full alpha byte, and the mask drops it. For example, opaque red 0xFFFF0000
    // is stored as 0xFF0000, matching what ShowFields reads back.
    FElement.color = CbColor->Color().rgb() & 0xFFFFFFu;
    FElement.selectable = ChkSelectable->isChecked();
    Position->WriteTo(FElement);
    return true;
}

} // namespace pw
