#pragma once

// The dialog that creates or edits a text element.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace pw {

// The sizes the size list offers.
const QList<int>& TextSizes();

class TAddTextForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddTextForm(QWidget* parent = nullptr);

    // Copies the element into the working copy and shows it.
    void LoadElement(const TMTxt& element);
    const TMTxt& Element() const { return FElement; }

    QLabel* LblText = nullptr;
    QPlainTextEdit* MemText = nullptr;
    QToolButton* BtnBold = nullptr;
    QToolButton* BtnItalic = nullptr;
    QToolButton* BtnUnderline = nullptr;
    QComboBox* CbFont = nullptr;
    QComboBox* CbSize = nullptr;
    TColorButton* CbColor = nullptr;
    QCheckBox* ChkSelectable = nullptr;
    TLinkFields* Link = nullptr;
    TPositionFields* Position = nullptr;

    // Shows the text box in the chosen font, colour and style.
    void UpdatePreview();

protected:
    // The link dialog's variant: its own title and labels, and only the web
    // and page links.
    TAddTextForm(const QString& title, const QString& textLabel, const QString& linkTitle, bool fullLink,
                 QWidget* parent);

    void showEvent(QShowEvent* event) override;
    bool WriteFields() override;

private:
    void ShowFields();
    // Selects the entry, adding it first when the list does not hold it.
    static void SelectOrKeep(QComboBox* box, const QString& text);

    TMTxt FElement;
};

} // namespace pw
