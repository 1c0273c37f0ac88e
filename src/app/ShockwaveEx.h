#pragma once

// The movie host that the designer and the preview place. No SWF can be
// played here: a stand-in movie of our own plugs in behind the host and
// speaks the same ExternalInterface requests and callbacks.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QMouseEvent;
class QPainter;

namespace pw {

class TShockwaveFlashEx;

// What a stand-in movie gives the host. It reports back through the host's
// Raise... calls.
class TFlashMovie {
public:
    virtual ~TFlashMovie() = default;

    // Called once when the movie is plugged into its host.
    virtual void Attach(TShockwaveFlashEx* host) { Q_UNUSED(host); }
    virtual void Load(const QString& path) = 0;
    virtual void Unload() = 0;
    // Request and result are ExternalInterface XML.
    virtual QString CallFunction(const QString& request) = 0;
    virtual int TotalFrames() const { return 1; }
    virtual void GotoFrame(int frame) { Q_UNUSED(frame); }
    virtual void Paint(QPainter& painter, const QRect& area) = 0;
    // Input that the host lets through to the movie.
    virtual void MouseInput(const QMouseEvent& event) { Q_UNUSED(event); }
    virtual void KeyInput(int key, Qt::KeyboardModifiers shift)
    {
        Q_UNUSED(key);
        Q_UNUSED(shift);
    }
};

class TShockwaveFlashEx : public QWidget {
    Q_OBJECT
public:
    explicit TShockwaveFlashEx(QWidget* parent = nullptr);
    ~TShockwaveFlashEx() override;

    void SetMoviePlayer(std::unique_ptr<TFlashMovie> movie);
    TFlashMovie* MoviePlayer() const { return FMoviePlayer.get(); }

    // "None.swf" in any letter case, with or without folder, unloads.
    QString Movie() const { return FMovie; }
    void SetMovie(const QString& path);
    void LoadMovie(int layer, const QString& path);
    bool Menu() const { return FMenu; }
    void SetMenu(bool value) { FMenu = value; }
    // Left clicks still raise the events but do not reach the movie.
    bool LockMouseClick() const { return FLockMouseClick; }
    void SetLockMouseClick(bool value) { FLockMouseClick = value; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    int ReadyState() const { return FReadyState; }
    int TotalFrames() const;
    void GotoFrame(int frame);

    // Empty when no movie is loaded.
    QString CallFunction(const QString& request);

    // For the movie: its callbacks and its load state.
    void RaiseFlashCall(const QString& request);
    void RaiseFSCommand(const QString& command, const QString& args);
    void RaiseReadyStateChange(int state);

    std::function<void(TShockwaveFlashEx*, const QString&)> OnFlashCall;
    std::function<void(TShockwaveFlashEx*, const QString&, const QString&)> OnFSCommand;
    std::function<void(TShockwaveFlashEx*, int)> OnReadyStateChange;
    std::function<void(TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void(TShockwaveFlashEx*, Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(TShockwaveFlashEx*)> OnClick;
    std::function<void(TShockwaveFlashEx*)> OnMouseEnter;
    std::function<void(TShockwaveFlashEx*)> OnMouseLeave;
    // The handler may change the key; 0 keeps it from the movie.
    std::function<void(TShockwaveFlashEx*, int&, Qt::KeyboardModifiers)> OnKeyDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PassToMovie(const QMouseEvent& event);

    std::unique_ptr<TFlashMovie> FMoviePlayer;
    QString FMovie;
    bool FMenu = true;
    bool FLockMouseClick = false;
    bool FClickPending = false;
    int FReadyState = 0;
    QMenu* FPopupMenu = nullptr;
};

} // namespace pw
