/*
 * Computes where a balloon hint fits around a screen point or a control, and builds the frameless
 * window that draws it. ShowBalloon first measures the free room on four sides with ToolTipRoom.
 * BuildPanel then lays out the icon, title, wrapped text and check box within the roomiest
 * quarter. Only after that is the corner picked with ChooseArrowPos, and the window sized, placed
 * and masked from that corner. Clicks reach DoClick through an application-wide event filter,
 * which also closes the balloon on presses elsewhere. TMorToolTip holds a guarded pointer to the
 * one open balloon and closes it before showing the next.
 */
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace pw {

namespace {

constexpr int margin = 10;
const QColor panelColor(255, 255, 225);

// Top corners put the balloon above the anchor, with the arrow on its lower edge.
bool IsTop(TToolTipFormArrowPosition corner)
{
    return corner == bapTopLeft || corner == bapTopRight;
}

// A corner fits when the room on its horizontal side reaches the panel's width and the room on its
// vertical side reaches its height.
bool Fits(TToolTipFormArrowPosition corner, const TToolTipRoom& room, QSize panel)
{
    const int across = (corner == bapTopLeft || corner == bapBottomLeft) ? room.Left : room.Right;
    const int upDown = IsTop(corner) ? room.Top : room.Bottom;
    return across >= panel.width() && upDown >= panel.height();
}

// Compares the areas of the four quarters in 64 bits, so two large sides cannot overflow an int.
// Ties go to the earlier test: top-left, then bottom-left, then top-right. Example: room
// 460/260/1380/740 gives areas 119600, 340400, 358800 and 1021200, so bottom-right wins.
TToolTipFormArrowPosition RoomiestCorner(const TToolTipRoom& room)
{
    const qint64 lt = qint64(room.Left) * room.Top;
    const qint64 lb = qint64(room.Left) * room.Bottom;
    const qint64 rt = qint64(room.Right) * room.Top;
    const qint64 rb = qint64(room.Right) * room.Bottom;
    if (lt >= lb && lt >= rt && lt >= rb)
        return bapTopLeft;
    if (lb >= rt && lb >= rb)
        return bapBottomLeft;
    if (rt >= rb)
        return bapTopRight;
    return bapBottomRight;
}

// The outline is a rounded body plus a triangular arrow 20 pixels in from one side. For top
// corners the arrow takes the last 18 pixels of the height; for bottom corners it takes the first
// 22, which is where ShowBalloon leaves the panel out.
QPainterPath BalloonPath(TToolTipFormArrowPosition corner, QSize window)
{
    const int w = window.width();
    const int h = window.height();
    QPainterPath path;
    // Winding fill and simplified() merge the body and the arrow into one outline, so paintEvent
    // strokes no line across the arrow's base.
    path.setFillRule(Qt::WindingFill);
    QPolygon arrow;
    if (IsTop(corner)) {
        path.addRoundedRect(QRectF(0, 0, w, h - 18), 7, 7);
        // For top-left the tip lies at x = w - 20; BalloonTopLeft shifts the window so that x
        // lands on the anchor.
        if (corner == bapTopLeft)
            arrow << QPoint(w - 40, h - 20) << QPoint(w - 20, h) << QPoint(w - 20, h - 20);
        else
            arrow << QPoint(20, h - 20) << QPoint(20, h) << QPoint(40, h - 20);
    } else {
        path.addRoundedRect(QRectF(0, 22, w, h - 22), 7, 7);
        if (corner == bapBottomRight)
            arrow << QPoint(20, 2) << QPoint(20, 22) << QPoint(40, 22);
        else
            arrow << QPoint(w - 20, 2) << QPoint(w - 20, 22) << QPoint(w - 40, 22);
    }
    path.addPolygon(arrow);
    path.closeSubpath();
    return path.simplified();
}

} // namespace

// Each side's room is what is left between the control's edge (half its size from the point) and
// the screen edge, less the margin. The arrow's 20 pixels are added across and taken off up and
// down. Example: point (500,300), half 50x10 and screen 1920x1080 give Left 460, Top 260, Right
// 1380, Bottom 740.
TToolTipRoom ToolTipRoom(QPoint point, QSize halfSize, QSize screen)
{
    const int arrow = ToolTipArrowSize;
    TToolTipRoom room;
    room.Left = point.x() + arrow - halfSize.width() - margin;
    room.Top = point.y() - halfSize.height() - arrow - margin;
    room.Right = screen.width() + arrow - point.x() - halfSize.width() - margin;
    room.Bottom = screen.height() - (point.y() + halfSize.height() + arrow + margin);
    return room;
}

// Returns the width and height of the quarter RoomiestCorner picks; the bottom-right case falls
// through to the last return.
QSize ToolTipMaxPanel(const TToolTipRoom& room)
{
    switch (RoomiestCorner(room)) {
    case bapTopLeft:
        return QSize(room.Left, room.Top);
    case bapBottomLeft:
        return QSize(room.Left, room.Bottom);
    case bapTopRight:
        return QSize(room.Right, room.Top);
    case bapBottomRight:
        break;
    }
    return QSize(room.Right, room.Bottom);
}

// Corners are tried in enum order, starting at arrowPos and wrapping. From bapBottomLeft the order
// is bottom-left, bottom-right, top-left, top-right.
TToolTipFormArrowPosition ChooseArrowPos(const TToolTipRoom& room, QSize panel, bool autoPosition,
                                         TToolTipFormArrowPosition arrowPos)
{
    if (!autoPosition)
        return arrowPos;
    for (int step = 0; step < 4; ++step) {
        const auto corner = TToolTipFormArrowPosition((int(arrowPos) + step) % 4);
        if (Fits(corner, room, panel))
            return corner;
    }
    return RoomiestCorner(room);
}

// The window is one pixel wider than the panel and at least 41 wide. Top corners add 19 pixels
// below the panel for the arrow; bottom corners add 22 above and one below. Example: a 200x100
// panel gives 201x119 for a top corner and 201x123 for a bottom one.
QSize BalloonWindowSize(TToolTipFormArrowPosition corner, QSize panel)
{
    const int width = std::max(panel.width() + 1, 41);
    const int height = IsTop(corner) ? panel.height() + 19 : 22 + panel.height() + 1;
    return QSize(width, std::max(height, 22));
}

// Places the window so the arrow tip lands on the anchor. Left corners line up the tip at w - 20
// with the anchor, right corners the tip at 20. Top windows end at the anchor's y; bottom windows
// start 2 pixels above it, where the tip is drawn.
QPoint BalloonTopLeft(TToolTipFormArrowPosition corner, QPoint anchor, QSize window)
{
    const int arrow = ToolTipArrowSize;
    switch (corner) {
    case bapTopLeft:
        return QPoint(anchor.x() + arrow - window.width(), anchor.y() - window.height());
    case bapTopRight:
        return QPoint(anchor.x() - arrow, anchor.y() - window.height());
    case bapBottomRight:
        return QPoint(anchor.x() - arrow, anchor.y() - 2);
    case bapBottomLeft:
        break;
    }
    return QPoint(anchor.x() + arrow - window.width(), anchor.y() - 2);
}

// The fill polygon of the same path becomes the window mask, so clicks and drawing outside the
// balloon shape go to whatever lies beneath.
QRegion BalloonRegion(TToolTipFormArrowPosition corner, QSize window)
{
    return QRegion(BalloonPath(corner, window).toFillPolygon().toPolygon());
}

// ---------------------------------------------------------------- TToolTipForm

TToolTipForm::TToolTipForm(const TContent& content, TToolTipClickHandler onClick)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FContent(content),
      FOnClick(std::move(onClick))
{
    // Delete on close lets TMorToolTip's guarded pointer go null once the balloon is closed.
    // Showing without activating keeps keyboard focus where it was. The translucent background
    // leaves the area outside the painted path clear.
    setObjectName(QStringLiteral("ToolTipForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Lays out the panel's children by hand from the margin down. When the content is taller or wider
// than maxPanel allows, it falls back to a scroll area; the check box always stays below, outside
// any scrolling.
void TToolTipForm::BuildPanel(QSize maxPanel)
{
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("ToolTipPanel"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    FPanel->setFont(font);
    QPalette palette = FPanel->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, panelColor);
    FPanel->setPalette(palette);

    QWidget* content = FPanel;
    int top = margin;
    int left = margin;
    QLabel* icon = nullptr;
    // With an icon, the title starts right of it and the text starts under it: 10 + 16 + 8 gives
    // 34 for both left and top.
    if (FContent.MsgType != bmtNone) {
        const QStyle::StandardPixmap kind = FContent.MsgType == bmtError     ? QStyle::SP_MessageBoxCritical
                                            : FContent.MsgType == bmtWarning ? QStyle::SP_MessageBoxWarning
                                                                             : QStyle::SP_MessageBoxInformation;
        icon = new QLabel(content);
        icon->setPixmap(style()->standardIcon(kind).pixmap(16, 16));
        icon->setGeometry(margin, margin, 16, 16);
        icon->installEventFilter(this);
        left = icon->geometry().right() + 1 + 8;
        top = icon->geometry().bottom() + 1 + 8;
    }
    // The title, when present, sits at y 12 and sets the first panel width; the text may push the
    // width further.
    int panelWidth = 0;
    if (!FContent.Title.isEmpty()) {
        auto* title = new QLabel(FContent.Title, content);
        QFont bold = font;
        bold.setBold(true);
        title->setFont(bold);
        title->adjustSize();
        title->move(left, 12);
        title->installEventFilter(this);
        top = std::max(top, title->geometry().bottom() + 1 + 8);
        panelWidth = title->geometry().right() + 1 + margin;
    }
    FText = new QLabel(FContent.Text, content);
    FText->setObjectName(QStringLiteral("ToolTipText"));
    FText->setWordWrap(true);
    FText->installEventFilter(this);
    // widest caps the text at BestWidth and at the room's width, less both margins, and never goes
    // under 40. textWidth is BestWidth less the margins, never under 20, and capped at widest.
    // Example: BestWidth 300 with 200 of room gives widest 180 and textWidth 180; BestWidth 50
    // gives textWidth 30 and widest 40.
    const int widest = std::max(40, std::min(FContent.BestWidth, maxPanel.width()) - 2 * margin);
    int textWidth = std::max(20, FContent.BestWidth - 2 * margin);
    textWidth = std::min(textWidth, widest);
    // Past the tallest the room allows, the text takes the full width.
    if (top + FText->heightForWidth(textWidth) + margin > maxPanel.height())
        textWidth = widest;
    // The text starts at the left margin, not at the title's left, so with an icon it runs under
    // the icon's column.
    FText->setGeometry(margin, top, textWidth, FText->heightForWidth(textWidth));
    panelWidth = std::max(panelWidth, FText->geometry().right() + 1 + margin);
    int bottom = FText->geometry().bottom() + 1 + margin;

    // The check box is made even with an empty title, so FCheckBox is never null once the panel is
    // built; eventFilter relies on that.
    FCheckBox = new QCheckBox(FContent.CheckBoxTitle, FPanel);
    FCheckBox->setObjectName(QStringLiteral("ToolTipCheckBox"));
    FCheckBox->setChecked(FContent.Checked);
    // Passing the check box as sender lets DoClick keep the balloon open.
    connect(FCheckBox, &QCheckBox::clicked, this, [this] { DoClick(FCheckBox, 0); });

    const int checkHeight = FCheckBox->sizeHint().height();
    // The text area may reach down to the room's height less the check box and a margin, but never
    // less than 30.
    const int maxTextBottom = std::max(3 * margin, maxPanel.height() - checkHeight - margin);
    if (bottom > maxTextBottom || panelWidth > maxPanel.width()) {
        // Too much for the room: the contents scroll inside the free area.
        auto* scroll = new QScrollArea(FPanel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setAutoFillBackground(false);
        auto* inner = new QWidget;
        inner->setPalette(palette);
        // Every child widget except the scroll area and the check box moves into the scrolled
        // widget, so icon, title and text scroll together.
        for (QObject* child : FPanel->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != scroll && widget != FCheckBox)
                widget->setParent(inner);
        inner->resize(panelWidth, bottom);
        scroll->setWidget(inner);
        // The scroll area is 20 pixels wider than the contents, capped at the room's width (at
        // least 41), and as tall as the text area allows.
        panelWidth = std::min(panelWidth + 20, std::max(41, maxPanel.width()));
        bottom = std::min(bottom, maxTextBottom);
        scroll->setGeometry(0, 0, panelWidth, bottom);
    }
    // The check box spans the panel less the left margin, or its own hint if that is wider; the
    // panel then widens to hold it.
    FCheckBox->setGeometry(margin, bottom, std::max(panelWidth - margin, FCheckBox->sizeHint().width()), checkHeight);
    panelWidth = std::max(panelWidth, FCheckBox->geometry().right() + 1);
    // The panel ends one margin below the check box; this size feeds ChooseArrowPos and
    // BalloonWindowSize.
    FPanel->resize(panelWidth, FCheckBox->geometry().bottom() + 1 + margin);
    FPanel->installEventFilter(this);
}

// Order matters: the room is measured first and the panel built within the roomiest quarter. Only
// then is the corner chosen from the panel's real size, so the corner can differ from the quarter
// that set the limit.
void TToolTipForm::ShowBalloon(int x, int y, QWidget* control, bool autoPosition, int animationSpeed,
                               TToolTipFormAnimationType animationType, TToolTipFormArrowPosition arrowPos,
                               int duration)
{
    QRect target;
    QPoint point(x, y);
    QSize half(0, 0);
    if (control) {
        target = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
        // With autoPosition the room is measured from the control's centre; otherwise x and y are
        // offsets from its top left. Without a control they are screen coordinates and half stays
        // 0.
        point = autoPosition ? target.center() : target.topLeft() + QPoint(x, y);
        half = QSize(target.width() / 2, target.height() / 2);
    }
    QScreen* screen = control && control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1024x768 screen is assumed.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const TToolTipRoom room = ToolTipRoom(point, half, screenSize);
    BuildPanel(ToolTipMaxPanel(room));
    FCorner = ChooseArrowPos(room, FPanel->size(), autoPosition, arrowPos);

    QPoint anchor = point;
    // With a control, the arrow then points at the control's corner on the chosen side (its top
    // left for bapTopLeft) rather than at its centre.
    if (control && autoPosition) {
        anchor.setX((FCorner == bapTopLeft || FCorner == bapBottomLeft) ? target.left() : target.right());
        anchor.setY(IsTop(FCorner) ? target.top() : target.bottom());
    }
    // Bottom corners leave 22 pixels above the panel for the arrow, matching BalloonWindowSize and
    // BalloonPath.
    FPanel->move(0, IsTop(FCorner) ? 0 : 22);
    const QSize window = BalloonWindowSize(FCorner, FPanel->size());
    resize(window);
    move(BalloonTopLeft(FCorner, anchor, window));
    setMask(BalloonRegion(FCorner, window));

    FDuration = duration;
    // A duration of 0 or less keeps the balloon until it is clicked or closed. The timer is tied
    // to this window, so it does nothing once the balloon is gone.
    if (duration > 0)
        QTimer::singleShot(duration, this, &QWidget::close);
    // Installed on the application, the filter sees presses on every widget, which is how a click
    // elsewhere closes the balloon.
    qApp->installEventFilter(this);
    // Only the blend animation is played, fading opacity from 0 to 1 over animationSpeed
    // milliseconds. Every other type, or a speed of 0, just shows the window.
    if (animationType == batBlend && animationSpeed > 0) {
        setWindowOpacity(0.0);
        show();
        // The animation is a child of the balloon and deletes itself when it stops.
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(animationSpeed);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        show();
    }
    repaint();
}

// The handler runs before closing, so it can still read the balloon's check box and text while the
// window exists.
void TToolTipForm::DoClick(QObject* sender, int param)
{
    if (FOnClick)
        FOnClick(sender, param);
    if (sender != FCheckBox)
        close();
}

// The half-pixel shift puts the 1-pixel outline on pixel centres, so antialiasing keeps it sharp.
void TToolTipForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(panelColor);
    painter.drawPath(BalloonPath(FCorner, size()).translated(0.5, 0.5));
}

void TToolTipForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        DoClick(this, 0);
}

// Presses on the balloon or any child except the check box go to DoClick and are swallowed.
// Presses inside the check box pass through, so it toggles and reports through its clicked signal.
bool TToolTipForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
        if (widget != FCheckBox && !FCheckBox->isAncestorOf(widget)) {
            DoClick(widget, 0);
            return true;
        }
        return false;
    }
    // A click anywhere else takes the balloon away, as losing focus would.
    if (widget)
        close();
    // A press on an object that is no widget neither closes the balloon nor is consumed.
    return false;
}

// ----------------------------------------------------------------- TMorToolTip

TMorToolTip::TMorToolTip(QObject* owner) : QObject(owner)
{
}

// The balloon window has no parent, so closing it here, which deletes it, keeps it from outliving
// the component.
TMorToolTip::~TMorToolTip()
{
    CloseBalloon();
}

void TMorToolTip::CloseBalloon()
{
    if (FBalloon)
        FBalloon->close();
}

// Copies the component's current settings into the balloon at show time. Later changes to MsgType,
// Checked, OnClick and the rest only affect the next Show.
void TMorToolTip::Show(const QString& title, const QString& text, int bestWidth, int x, int y, QWidget* control,
                       const QString& checkBoxTitle)
{
    CloseBalloon();
    TToolTipForm::TContent content;
    content.MsgType = MsgType;
    content.Title = title;
    content.Text = text;
    content.BestWidth = bestWidth;
    content.CheckBoxTitle = checkBoxTitle;
    content.Checked = Checked;
    FBalloon = new TToolTipForm(content, OnClick);
    FBalloon->ShowBalloon(x, y, control, AutoPosition, AnimationSpeed, AnimationType, ArrowPos, Duration);
}

} // namespace pw
