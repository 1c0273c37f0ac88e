#pragma once

// The dialog that creates or edits a hotspot: a coloured clickable area.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

class QSlider;

namespace pw {

class TAddAreaForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddAreaForm(QWidget* parent = nullptr);

    void LoadElement(const TMArea& element);
    const TMArea& Element() const { return FElement; }

    TColorButton* CbColor = nullptr;
    // Tenths of opacity, 0..10.
    QSlider* TbAlpha = nullptr;
    TLinkFields* Link = nullptr;
    TPositionFields* Position = nullptr;

protected:
    bool WriteFields() override;

private:
    TMArea FElement;
};

} // namespace pw
