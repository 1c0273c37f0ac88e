#pragma once

// The frame every custom dialog of the program wears: a borderless window
// with rounded corners, a title bar with the program's icon that drags the
// window, eight frame pictures around the content, and skinned buttons, all
// loaded from the program folder's "skin/en/common/".

#include <QDialog>
#include <QPoint>
#include <QString>

#include <stdexcept>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace pw {

// A skin picture that cannot be loaded.
class SkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The eight frame pictures of a dialog, corners and edges.
struct TDialogFrameImages {
    QLabel* LeftT = nullptr;
    QLabel* LeftM = nullptr;
    QLabel* LeftB = nullptr;
    QLabel* TopM = nullptr;
    QLabel* BottomM = nullptr;
    QLabel* RightT = nullptr;
    QLabel* RightM = nullptr;
    QLabel* RightB = nullptr;
};

// Loads "LeftT.bmp" .. "RightB.bmp" from skinFolder (with or without a
// trailing separator) into the frame pictures. Raises SkinError naming the
// first picture that is missing or unreadable; nothing is changed then.
void LoadDialogSkin(QWidget* form, const QString& skinFolder, const TDialogFrameImages& images);

class TSkinnedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSkinnedDialog(QWidget* parent = nullptr);

    // The dialog's own controls go here.
    QWidget* ContentArea() const { return FContent; }
    // A button that gets the "btnCommon" pictures when the skin is applied.
    void SkinCommandButton(QAbstractButton* button);

    void SetTitle(const QString& title);
    const TDialogFrameImages& FrameImages() const { return FFrames; }
    QLabel* TitlePicture() const { return FFrames.TopM; }
    QLabel* TitleIcon() const { return FIcon; }
    QPushButton* CloseButton() const { return FClose; }

    // Loads every picture from the program folder's skin and rounds the
    // window; called when the dialog is shown. A missing skin picture is
    // logged and leaves the dialog plain, since it must still be usable.
    void ApplySkin();

    // Enter presses only a button that the dialog made its default; Qt
    // would otherwise pick the first button it finds, the title bar's
    // close button, and Enter in any field would close the dialog.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateMask();

    TDialogFrameImages FFrames;
    QLabel* FIcon = nullptr;
    QLabel* FCaption = nullptr;
    QPushButton* FClose = nullptr;
    QWidget* FContent = nullptr;
    std::vector<QAbstractButton*> FCommandButtons;
    QPoint FDragOffset;
    bool FDragging = false;
};

// The style sheet that shows a button's up, down and hot pictures.
QString ButtonSkinStyle(const QString& up, const QString& down, const QString& hot);

} // namespace pw
