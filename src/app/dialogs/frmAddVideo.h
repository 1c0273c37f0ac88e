#pragma once

// The dialog that creates or edits a video placed on a page.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

class QCheckBox;

namespace pw {

class TAddVideoForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddVideoForm(QWidget* parent = nullptr);

    void LoadElement(const TMVid& element);
    const TMVid& Element() const { return FElement; }

    TFileField* File = nullptr;
    QCheckBox* ChkAutoPlay = nullptr;
    QCheckBox* ChkLoop = nullptr;
    QCheckBox* ChkActive = nullptr;
    TPositionFields* Position = nullptr;

protected:
    bool WriteFields() override;

private:
    // A new preview picture in the work folder's pages folder; the element
    // keeps its old one when no picture could be made.
    void MakePreview();

    TMVid FElement;
};

} // namespace pw
