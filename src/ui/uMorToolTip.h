#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace pw {

enum TToolTipFormMsgType { bmtInfo, bmtError, bmtWarning, bmtNone };
enum TToolTipFormArrowPosition { bapTopLeft, bapTopRight, bapBottomLeft, bapBottomRight };
enum TToolTipFormAnimationType {
    batNone,
    batBlend,
    batCenter,
    batSlideLeftToRight,
    batSlideRightToLeft,
    batSlideTopToBottom,
    batSlideBottomToTop,
    batWipeLeftToRight,
    batWipeRightToLeft,
    batWipeTopToBottom,
    batWipeBottomToTop
};

// Sender is the balloon's check box when that was clicked, else the part
// of the balloon that was clicked.
using TToolTipClickHandler = std::function<void(QObject* sender, int param)>;

// ---- Balloon geometry -------------------------------------------------------

inline constexpr int ToolTipArrowSize = 20; // height, width and offset from the edge

// The free room on each side of the anchor point.
struct TToolTipRoom {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// point: the anchor on the screen; halfSize: half the control's size.
TToolTipRoom ToolTipRoom(QPoint point, QSize halfSize, QSize screen);
// The largest panel the quarter with the most room can hold.
QSize ToolTipMaxPanel(const TToolTipRoom& room);
// The corner the balloon takes: arrowPos as it is without autoPosition,
// else the first corner from arrowPos on that holds the panel, else the
// quarter with the most room.
TToolTipFormArrowPosition ChooseArrowPos(const TToolTipRoom& room, QSize panel, bool autoPosition,
                                         TToolTipFormArrowPosition arrowPos);
// The window's size for a panel, its top left for an anchor, its shape.
QSize BalloonWindowSize(TToolTipFormArrowPosition corner, QSize panel);
QPoint BalloonTopLeft(TToolTipFormArrowPosition corner, QPoint anchor, QSize window);
QRegion BalloonRegion(TToolTipFormArrowPosition corner, QSize window);

// ---- The balloon window -----------------------------------------------------

class TToolTipForm : public QWidget {
    Q_OBJECT
public:
    struct TContent {
        TToolTipFormMsgType MsgType = bmtNone;
        QString Title;
        QString Text;
        int BestWidth = 300;
        QString CheckBoxTitle;
        bool Checked = false;
    };

    explicit TToolTipForm(const TContent& content, TToolTipClickHandler onClick);

    // Places the balloon at the point (screen coordinates, or relative to
    // control's top left) and shows it.
    void ShowBalloon(int x, int y, QWidget* control, bool autoPosition, int animationSpeed,
                     TToolTipFormAnimationType animationType, TToolTipFormArrowPosition arrowPos, int duration);

    void DoClick(QObject* sender, int param);

    TToolTipFormArrowPosition Corner() const { return FCorner; }
    QCheckBox* CheckBox() const { return FCheckBox; }
    QLabel* TextLabel() const { return FText; }
    QWidget* Panel() const { return FPanel; }
    int CloseAfter() const { return FDuration; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel(QSize maxPanel);

    TContent FContent;
    TToolTipClickHandler FOnClick;
    QWidget* FPanel = nullptr;
    QLabel* FText = nullptr;
    QCheckBox* FCheckBox = nullptr;
    TToolTipFormArrowPosition FCorner = bapTopLeft;
    int FDuration = 0;
};

// The balloon hint component: shows one balloon at a time next to a
// control or a screen point; a new Show closes the balloon before it.
class TMorToolTip : public QObject {
    Q_OBJECT
public:
    explicit TMorToolTip(QObject* owner = nullptr);
    ~TMorToolTip() override;

    int Duration = 0;
    TToolTipFormAnimationType AnimationType = batBlend;
    int AnimationSpeed = 300;
    bool Checked = false;
    bool AutoPosition = true;
    TToolTipFormArrowPosition ArrowPos = bapTopLeft;
    TToolTipFormMsgType MsgType = bmtInfo;
    TToolTipClickHandler OnClick;

    void Show(const QString& title, const QString& text, int bestWidth, int x, int y, QWidget* control,
              const QString& checkBoxTitle);
    // The balloon on screen, or null.
    TToolTipForm* Balloon() const { return FBalloon; }
    void CloseBalloon();

private:
    QPointer<TToolTipForm> FBalloon;
};

} // namespace pw
