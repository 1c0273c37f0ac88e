#pragma once

// The distances of the player's four corner buttons from the stage's
// edges, with a preview that moves as the fields change.

#include "app/dialogs/SettingForm.h"

class QLabel;
class QSpinBox;

namespace pw {

class TPWButtons;

class TBtnMarginsForm : public TSettingForm {
    Q_OBJECT
public:
    // Works on buttons itself; only OK stores into it.
    explicit TBtnMarginsForm(TPWButtons& buttons, QWidget* parent = nullptr);

    QSpinBox* EdtLeftTopX = nullptr;
    QSpinBox* EdtLeftTopY = nullptr;
    QSpinBox* EdtRightTopX = nullptr;
    QSpinBox* EdtLeftBottomX = nullptr;
    QSpinBox* EdtLeftBottomY = nullptr;
    QSpinBox* EdtRightBottomX = nullptr;
    // The preview panel and its four corner pictures.
    QWidget* Pnl = nullptr;
    QLabel* ImgLeftTop = nullptr;
    QLabel* ImgRightTop = nullptr;
    QLabel* ImgLeftBottom = nullptr;
    QLabel* ImgRightBottom = nullptr;

    // Places the pictures by the fields; a field that holds no integer
    // counts as 0.
    void MovePictures();
    // Stores all six fields, or none when one of them holds no integer.
    void BtnOKClick();

private:
    TPWButtons& FButtons;
};

} // namespace pw
