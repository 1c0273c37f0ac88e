/*
 * Tests TShockwaveFlashEx, the host control, with a recording player in place of a real one.
 * TRecordingMovie logs every load, unload, call, key and mouse input that reaches it. It also
 * calls back into the host to raise ready-state and flash-call events as a player would. The
 * fixture wires the host's mouse events into FEvents, so each test can compare what the host
 * reports with what the player received, which shows the input the host keeps for itself.
 */
#include "app/ShockwaveEx.h"

#include "model/FlashParams.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Records what reaches the movie; answers every call with its function name.
class TRecordingMovie : public TFlashMovie {
public:
    explicit TRecordingMovie(QStringList& log) : FLog(log) {}
    void Attach(TShockwaveFlashEx* host) override { FHost = host; }
    void Load(const QString& path) override
    {
        FLog << "load " + path;
        // Ready state 4 is raised from inside Load, so the host already reports 4 when SetMovie
        // returns.
        FHost->RaiseReadyStateChange(4);
    }
    void Unload() override { FLog << "unload"; }
    QString CallFunction(const QString& request) override
    {
        const TFlashParamParser call(request);
        FLog << "call " + call.FunctionName() + "(" + call.Arguments().join(",") + ")";
        // The reply is raised before returning, so OnFlashCall sees c_done during CallFunction.
        FHost->RaiseFlashCall(R"(<invoke name="c_done" returntype="xml"><arguments/></invoke>)");
        // Echoing the function name lets a test check that the host returns the player's answer.
        return call.FunctionName();
    }
    void Paint(QPainter&, const QRect&) override {}
    void KeyInput(int key, Qt::KeyboardModifiers) override { FLog << QString("key %1").arg(key); }
    void MouseInput(const QMouseEvent& event) override
    {
        FLog << QString("mouse %1 %2").arg(int(event.type())).arg(int(event.button()));
    }

private:
    QStringList& FLog;
    TShockwaveFlashEx* FHost = nullptr;
};

class ShockwaveExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FHost.resize(200, 100);
        // The host takes ownership of the player, while the log stays in the fixture.
        FHost.SetMoviePlayer(std::make_unique<TRecordingMovie>(FMovieLog));
        FHost.OnMouseDown = [this](TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            FEvents << QString("down %1,%2").arg(x).arg(y);
        };
        FHost.OnMouseUp = [this](TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            FEvents << "up";
        };
        FHost.OnClick = [this](TShockwaveFlashEx*) { FEvents << "click"; };
        FHost.OnMouseLeave = [this](TShockwaveFlashEx*) { FEvents << "leave"; };
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at = {10, 20})
    {
        // A release carries no held buttons, as real releases do.
        QMouseEvent event(type, at, FHost.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&FHost, &event);
    }
    // Counts the mouse inputs the player has received.
    int MovieMice() const { return static_cast<int>(FMovieLog.filter("mouse").size()); }

    QStringList FMovieLog;
    QStringList FEvents;
    TShockwaveFlashEx FHost;
};

TEST_F(ShockwaveExTest, LoadsCallsAndUnloadsThroughTheMovie)
{
    QStringList states;
    QStringList calls;
    FHost.OnReadyStateChange = [&](TShockwaveFlashEx*, int state) { states << QString::number(state); };
    FHost.OnFlashCall = [&](TShockwaveFlashEx*, const QString& request) {
        calls << TFlashParamParser(request).FunctionName();
    };
    // With no movie loaded, the host answers with an empty string.
    EXPECT_TRUE(FHost.CallFunction("<invoke/>").isEmpty()); // nothing loaded yet

    FHost.SetMovie("/opt/pw/Temp/PageEditor.swf");
    EXPECT_EQ(FHost.ReadyState(), 4);
    TFlashParamMerger select("d_selectElem");
    select.AddNumber("3");
    EXPECT_EQ(FHost.CallFunction(select.Request()), "d_selectElem");
    // Loading NONE.SWF into level 0 unloads: the movie path empties, the player logs unload, and
    // the ready state falls to 0.
    FHost.LoadMovie(0, "/somewhere/NONE.SWF");
    EXPECT_TRUE(FHost.Movie().isEmpty());
    EXPECT_EQ(FMovieLog, (QStringList{"load /opt/pw/Temp/PageEditor.swf", "call d_selectElem(3)", "unload"}));
    EXPECT_EQ(states, (QStringList{"4", "0"}));
    EXPECT_EQ(calls, QStringList{"c_done"});
}

TEST_F(ShockwaveExTest, LockedClicksRaiseEventsButNeverReachTheMovie)
{
    FHost.SetMovie("a.swf");
    FHost.SetLockMouseClick(true);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    // With clicks locked, the host still raises down, up and click for these three events while
    // the player gets none. Once unlocked, the press and the release both reach the player.
    EXPECT_EQ(FEvents, (QStringList{"down 10,20", "up", "click"}));
    EXPECT_EQ(MovieMice(), 0);

    FHost.SetLockMouseClick(false);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(MovieMice(), 2);
}

TEST_F(ShockwaveExTest, RightClickOpensThePopupOnlyAfterAPressInside)
{
    FHost.SetMovie("a.swf");
    FHost.SetMenu(false);
    QMenu menu;
    menu.addAction("Delete");
    FHost.SetPopupMenu(&menu);

    // A release without a press inside opens nothing.
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());

    const int before = MovieMice();
    // With its own menu turned off, the host keeps the right press from the player and opens the
    // popup on the matching release.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(MovieMice(), before); // the player's own menu stays closed
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // Leaving the control forgets the press.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton);
    // Leave clears the remembered press and raises OnMouseLeave, so the next release opens
    // nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&FHost, &leave);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(FEvents, QStringList{"leave"});
}

TEST_F(ShockwaveExTest, KeyDownHandlerMayChangeOrSwallowTheKey)
{
    FHost.SetMovie("a.swf");
    int seen = 0;
    // The key is passed by reference; setting it to 0 stops it from reaching the player.
    FHost.OnKeyDown = [&](TShockwaveFlashEx*, int& key, Qt::KeyboardModifiers) {
        seen = key;
        if (key == Qt::Key_Delete)
            key = 0;
    };
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&FHost, &del);
    EXPECT_EQ(seen, Qt::Key_Delete);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&FHost, &a);
    EXPECT_EQ(FMovieLog.filter("key"), QStringList{QString("key %1").arg(Qt::Key_A)});
}

} // namespace
} // namespace pw
