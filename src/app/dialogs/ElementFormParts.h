#pragma once

// What the element dialogs have in common: the skinned frame with OK and
// Cancel, the position fields, the link fields, a file field with its
// browse button and a colour button.

#include "ui/SkinnedDialog.h"

#include <QColor>
#include <QGroupBox>
#include <QPushButton>
#include <QString>

#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace pw {

class TBasicVisualPageElement;

// Modal results of every element dialog.
inline constexpr int mrElementOK = 1;
inline constexpr int mrElementCancel = 2;

// The widest range the position fields accept either way.
inline constexpr int PositionLimit = 9999;

// Base of the eight element dialogs: Cancel and the close button end with
// 2; OK ends with 1 only when every field could be written.
class TElementForm : public TSkinnedDialog {
    Q_OBJECT
public:
    explicit TElementForm(const QString& title, QWidget* parent = nullptr);

    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Writes the fields into the working copy and closes with 1; a field
    // that is refused leaves the dialog open.
    void BtnOKClick();
    // Cancel, the close button and Escape.
    void reject() override;

protected:
    // False when a field was refused (after telling the author why).
    virtual bool WriteFields() = 0;
    // Adds the OK and Cancel row below the dialog's own fields.
    void FinishLayout(QLayout* fields);
};

// "Left", "Top", "Width" and "Height" of an element.
class TPositionFields : public QGroupBox {
    Q_OBJECT
public:
    explicit TPositionFields(QWidget* parent = nullptr);

    void ShowFrom(const TBasicVisualPageElement& element);
    void WriteTo(TBasicVisualPageElement& element) const;

    QSpinBox* SeLeft = nullptr;
    QSpinBox* SeTop = nullptr;
    QSpinBox* SeWidth = nullptr;
    QSpinBox* SeHeight = nullptr;
};

// The link of a text, picture, clip or hotspot: what a click does, its
// address, page, e-mail address and window.
class TLinkFields : public QGroupBox {
    Q_OBJECT
public:
    // withMailAndNone false: only "Hyperlink" and "Go to a page", as the
    // link dialog has them.
    TLinkFields(const QString& title, bool withMailAndNone, QWidget* parent = nullptr);

    // pageShift is added to the stored page when shown and taken off the
    // typed page when written.
    template <class E> void ShowFrom(const E& element, int pageShift = 0)
    {
        ShowLink(element.linktype, element.url, ShiftPage(element.page, pageShift), element.email, element.target);
    }
    // False, with the conversion error shown, when the page is no integer;
    // the element is then left alone.
    template <class E> bool WriteTo(E& element, int pageShift = 0)
    {
        int page = 0;
        if (!ReadPage(page))
            return false;
        element.linktype = LinkType();
        element.url = AddressWithScheme();
        element.page = ShiftPage(page, -pageShift);
        if (FWithMailAndNone)
            element.email = EmailText();
        element.target = Target();
        return true;
    }

    // The page moved by shift, held within the integers.
    static int ShiftPage(int page, int shift);

    QRadioButton* RbURL = nullptr;
    QRadioButton* RbPage = nullptr;
    QRadioButton* RbEmail = nullptr;
    QRadioButton* RbNone = nullptr;
    QLineEdit* EdtURL = nullptr;
    QLineEdit* EdtPage = nullptr;
    QLineEdit* EdtEmail = nullptr;
    QComboBox* CbTarget = nullptr;

private:
    void ShowLink(const QString& linkType, const QString& url, int page, const QString& email, const QString& target);
    QString LinkType() const;
    QString Target() const;
    QString EmailText() const;
    // The address with "http://" put in front (also in the edit) unless it
    // is blank or already names a web scheme.
    QString AddressWithScheme();
    bool ReadPage(int& page);

    bool FWithMailAndNone;
};

// An edit for a file name with a browse button that remembers its folder
// under a settings key.
class TFileField : public QWidget {
    Q_OBJECT
public:
    // filters: description and pattern pairs, patterns joined by ";".
    TFileField(const QString& configKey, std::vector<std::pair<QString, QString>> filters, QWidget* parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString& fileName);
    // True when the edit names an existing file; otherwise the author is
    // warned with "Invalid filename!".
    bool CheckExists();
    // The browse button's handler.
    void Browse();
    // The filter as the file-open dialog takes it.
    QString DialogFilter() const;

    QLineEdit* EdtFile = nullptr;
    QPushButton* BtnBrowse = nullptr;

private:
    QString RememberedFolder() const;

    QString FConfigKey;
    std::vector<std::pair<QString, QString>> FFilters;
};

// A button that shows a colour and lets the author pick another.
class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);

signals:
    void ColorChanged(const QColor& color);

private:
    void Pick();

    QColor FColor = Qt::black;
};

// True when the address begins with "http://" or "https://" in any letter
// case.
bool HasWebScheme(const QString& address);

} // namespace pw
