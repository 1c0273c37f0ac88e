#pragma once

// The dialog that places an online video, kept as a picture element whose
// source is the service's player address.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

class QLabel;
class QLineEdit;

namespace pw {

// The service's player address up to the video's identifier.
inline constexpr const char* OnlineVideoPrefix = "http://www.youtube.com/v/";
// What the empty identifier edit shows until the author clicks into it.
inline constexpr const char* SampleVideoId = "M7lc1UVf-VE";

class TAddYTBForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddYTBForm(QWidget* parent = nullptr);

    void LoadElement(const TMImg& element);
    const TMImg& Element() const { return FElement; }

    QLabel* LblPrefix = nullptr;
    QLineEdit* EdtVideoId = nullptr;
    TPositionFields* Position = nullptr;

protected:
    bool WriteFields() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMImg FElement;
    bool FSampleShown = false;
};

} // namespace pw
