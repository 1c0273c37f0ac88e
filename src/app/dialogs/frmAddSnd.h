#pragma once

// The dialog that creates or edits a sound placed on a page, with a
// preview that plays the chosen file.

#include "app/dialogs/ElementFormParts.h"
#include "model/MPageElements.h"

class QCheckBox;
class QSpinBox;
class QStackedWidget;

namespace pw {

class TSoundPlayer;

class TAddSndForm : public TElementForm {
    Q_OBJECT
public:
    explicit TAddSndForm(QWidget* parent = nullptr);
    ~TAddSndForm() override;

    void LoadElement(const TMSnd& element);
    const TMSnd& Element() const { return FElement; }
    TSoundPlayer* Player() const { return FPlayer; }

    TFileField* File = nullptr;
    QCheckBox* ChkLoop = nullptr;
    QCheckBox* ChkActive = nullptr;
    QCheckBox* ChkRestart = nullptr;
    QSpinBox* SeDelay = nullptr;
    QSpinBox* SeFade = nullptr;
    QPushButton* BtnPlay = nullptr;
    QPushButton* BtnStop = nullptr;

    // The preview's buttons.
    void BtnPlayClick();
    void BtnStopClick();

protected:
    bool WriteFields() override;
    void done(int result) override;

private:
    // Play or Stop in front, the other one disabled behind it.
    void ShowPlaying(bool playing);

    TMSnd FElement;
    TSoundPlayer* FPlayer = nullptr;
    QStackedWidget* FPlayStop = nullptr;
};

} // namespace pw
