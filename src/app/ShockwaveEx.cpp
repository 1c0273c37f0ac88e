/*
 * Hosts a pluggable movie player inside a widget: the widget keeps the movie path and forwards
 * loading, frame, call and paint requests to the player. It also turns Qt mouse, key and hover
 * events into its On... callbacks. Every forward to the player first checks that a player is set
 * and that FMovie is non-empty, so a player without a movie receives nothing. The player answers
 * through the Raise... methods, which relay to the matching callbacks. FClickPending ties a press
 * to the following release, so a click or popup needs a press that no leave event interrupted.
 */
#include "app/ShockwaveEx.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace pw {

namespace {

// Only the file name part is compared, so "C:/x/NONE.SWF" and "none.swf" both match, while
// "None.swf.bak" does not.
bool IsNoneMovie(const QString& path)
{
    return QFileInfo(path).fileName().compare(QStringLiteral("None.swf"), Qt::CaseInsensitive) == 0;
}

int X(const QMouseEvent& event)
{
    return static_cast<int>(event.position().x());
}

int Y(const QMouseEvent& event)
{
    return static_cast<int>(event.position().y());
}

} // namespace

TShockwaveFlashEx::TShockwaveFlashEx(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking makes mouseMoveEvent fire without a button held, so OnMouseMove and the
    // player also see hover moves.
    setMouseTracking(true);
    // Strong focus lets the widget take focus by click or Tab, which keyPressEvent needs in order
    // to receive keys.
    setFocusPolicy(Qt::StrongFocus);
}

TShockwaveFlashEx::~TShockwaveFlashEx() = default;

// Takes ownership and drops any previous player. A new player is attached first and then given the
// current path, so a movie set before the player still loads.
void TShockwaveFlashEx::SetMoviePlayer(std::unique_ptr<TFlashMovie> movie)
{
    FMoviePlayer = std::move(movie);
    if (FMoviePlayer) {
        FMoviePlayer->Attach(this);
        if (!FMovie.isEmpty())
            FMoviePlayer->Load(FMovie);
    }
    // Repaints because paintEvent draws differently with and without a player.
    update();
}

void TShockwaveFlashEx::SetMovie(const QString& path)
{
    // The None movie clears the path, so every later forward and paint treats the host as empty.
    if (IsNoneMovie(path)) {
        FMovie.clear();
        if (FMoviePlayer)
            FMoviePlayer->Unload();
        // Because RaiseReadyStateChange drops repeats, this fires only when the state was not
        // already 0.
        RaiseReadyStateChange(0);
    } else {
        FMovie = path;
        // The reset to 0 comes before Load on purpose: if the previous movie had reached 4, the
        // new movie's own 4 would otherwise be dropped as a repeat.
        RaiseReadyStateChange(0);
        if (FMoviePlayer)
            FMoviePlayer->Load(path);
    }
    update();
}

void TShockwaveFlashEx::LoadMovie(int layer, const QString& path)
{
    // Only layer 0 is ever used: the whole movie.
    if (layer == 0)
        SetMovie(path);
}

int TShockwaveFlashEx::TotalFrames() const
{
    // Zero when there is no player or no movie; otherwise the player's own count.
    return FMoviePlayer && !FMovie.isEmpty() ? FMoviePlayer->TotalFrames() : 0;
}

void TShockwaveFlashEx::GotoFrame(int frame)
{
    if (FMoviePlayer && !FMovie.isEmpty()) {
        // The frame goes to the player as given; the host checks no range.
        FMoviePlayer->GotoFrame(frame);
        update();
    }
}

QString TShockwaveFlashEx::CallFunction(const QString& request)
{
    if (!FMoviePlayer || FMovie.isEmpty())
        return {};
    return FMoviePlayer->CallFunction(request);
}

void TShockwaveFlashEx::RaiseFlashCall(const QString& request)
{
    if (OnFlashCall)
        OnFlashCall(this, request);
}

void TShockwaveFlashEx::RaiseFSCommand(const QString& command, const QString& args)
{
    if (OnFSCommand)
        OnFSCommand(this, command, args);
}

void TShockwaveFlashEx::RaiseReadyStateChange(int state)
{
    // Repeats are dropped, so OnReadyStateChange sees only changes. The stored state updates even
    // when no handler is set.
    if (state == FReadyState)
        return;
    FReadyState = state;
    if (OnReadyStateChange)
        OnReadyStateChange(this, state);
}

void TShockwaveFlashEx::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // With a player and a movie, the player paints the whole widget and nothing else is drawn.
    if (FMoviePlayer && !FMovie.isEmpty()) {
        FMoviePlayer->Paint(painter, rect());
        return;
    }
    // Otherwise a light grey fill. The file name is drawn centred only when a path is set but no
    // player exists to draw it.
    painter.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
    if (!FMovie.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter, QFileInfo(FMovie).fileName());
}

// The single gate for mouse input, so every mouse handler shares the no-player and no-movie check.
void TShockwaveFlashEx::PassToMovie(const QMouseEvent& event)
{
    if (FMoviePlayer && !FMovie.isEmpty())
        FMoviePlayer->MouseInput(event);
}

void TShockwaveFlashEx::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    // On a left press, OnMouseDown fires and a click is armed. The player gets the press only
    // while LockMouseClick is off.
    if (button == Qt::LeftButton) {
        if (OnMouseDown)
            OnMouseDown(this, button, event->modifiers(), X(*event), Y(*event));
        FClickPending = true;
        if (!FLockMouseClick)
            PassToMovie(*event);
    } else if (button == Qt::RightButton) {
        // A right press arms the pending click that the right release needs to open PopupMenu.
        FClickPending = true;
        // The player's own context menu stays closed while Menu is off.
        if (FMenu)
            PassToMovie(*event);
    } else {
        // Middle and other buttons go straight to the player without any callback.
        PassToMovie(*event);
    }
    // Accepted in every branch, so the press does not propagate to the parent widget.
    event->accept();
}

void TShockwaveFlashEx::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) {
        if (OnMouseUp)
            OnMouseUp(this, button, event->modifiers(), X(*event), Y(*event));
        // OnClick needs an armed press, so a release after a leave event raises no click.
        if (FClickPending && OnClick)
            OnClick(this);
        FClickPending = false;
        if (!FLockMouseClick)
            PassToMovie(*event);
    } else if (button == Qt::RightButton) {
        // The popup opens only for an armed right press and disarms it. The right release reaches
        // the player when clicks are not locked, independent of Menu.
        if (FPopupMenu && FClickPending) {
            FClickPending = false;
            FPopupMenu->popup(event->globalPosition().toPoint());
        }
        if (!FLockMouseClick)
            PassToMovie(*event);
    } else {
        PassToMovie(*event);
    }
    event->accept();
}

void TShockwaveFlashEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks reach the player, except left ones while LockMouseClick is on, matching the
    // press and release rule.
    if (!(FLockMouseClick && event->button() == Qt::LeftButton))
        PassToMovie(*event);
    event->accept();
}

void TShockwaveFlashEx::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(this, event->modifiers(), X(*event), Y(*event));
    // Moves reach the player whatever LockMouseClick is.
    PassToMovie(*event);
    event->accept();
}

void TShockwaveFlashEx::enterEvent(QEnterEvent* event)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
    QWidget::enterEvent(event);
}

void TShockwaveFlashEx::leaveEvent(QEvent* event)
{
    // Leaving disarms any pending click, so no OnClick or popup follows this press.
    FClickPending = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
    QWidget::leaveEvent(event);
}

void TShockwaveFlashEx::keyPressEvent(QKeyEvent* event)
{
    // A local copy is passed by reference to OnKeyDown, which may rewrite it. The player gets the
    // rewritten key, and 0 keeps the key from the player.
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    if (key != 0 && FMoviePlayer && !FMovie.isEmpty())
        FMoviePlayer->KeyInput(key, event->modifiers());
    // Accepted even when the player is skipped, so keys do not reach the parent.
    event->accept();
}

} // namespace pw
