#pragma once

// The dialog that creates or edits a picture placed on a page.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

namespace pw {

class TAddImgForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddImgForm(QWidget* parent = nullptr);

    void LoadElement(const TMImg& element);
    const TMImg& Element() const { return FElement; }

    TFileField* File = nullptr;
    TLinkFields* Link = nullptr;
    TPositionFields* Position = nullptr;

protected:
    // The SWF dialog's variant: its own title, settings key and filter.
    TAddImgForm(const QString& title, const QString& configKey, std::vector<std::pair<QString, QString>> filters,
                QWidget* parent);

    bool WriteFields() override;

private:
    TMImg FElement;
};

} // namespace pw
