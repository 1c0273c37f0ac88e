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
        FHost->RaiseReadyStateChange(4);
    }
    void Unload() override { FLog << "unload"; }
    QString CallFunction(const QString& request) override
    {
        const TFlashParamParser call(request);
        FLog << "call " + call.FunctionName() + "(" + call.Arguments().join(",") + ")";
        FHost->RaiseFlashCall(R"(<invoke name="c_done" returntype="xml"><arguments/></invoke>)");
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
        host.resize(200, 100);
        host.SetMoviePlayer(std::make_unique<TRecordingMovie>(FMovieLog));
        host.OnMouseDown = [this](TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            FEvents << QString("down %1,%2").arg(x).arg(y);
        };
        host.OnMouseUp = [this](TShockwaveFlashEx*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            FEvents << "up";
        };
        host.OnClick = [this](TShockwaveFlashEx*) { FEvents << "click"; };
        host.OnMouseLeave = [this](TShockwaveFlashEx*) { FEvents << "leave"; };
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at = {10, 20})
    {
        QMouseEvent event(type, at, host.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&host, &event);
    }
    int MovieMice() const { return static_cast<int>(FMovieLog.filter("mouse").size()); }

    QStringList FMovieLog;
    QStringList FEvents;
    TShockwaveFlashEx host;
};

TEST_F(ShockwaveExTest, LoadsCallsAndUnloadsThroughTheMovie)
{
    QStringList states;
    QStringList calls;
    host.OnReadyStateChange = [&](TShockwaveFlashEx*, int state) { states << QString::number(state); };
    host.OnFlashCall = [&](TShockwaveFlashEx*, const QString& request) {
        calls << TFlashParamParser(request).FunctionName();
    };
    EXPECT_TRUE(host.CallFunction("<invoke/>").isEmpty()); // nothing loaded yet

    host.SetMovie("/opt/pw/Temp/PageEditor.swf");
    EXPECT_EQ(host.ReadyState(), 4);
    TFlashParamMerger select("d_selectElem");
    select.AddNumber("3");
    EXPECT_EQ(host.CallFunction(select.Request()), "d_selectElem");
    host.LoadMovie(0, "/somewhere/NONE.SWF");
    EXPECT_TRUE(host.Movie().isEmpty());
    EXPECT_EQ(FMovieLog, (QStringList{"load /opt/pw/Temp/PageEditor.swf", "call d_selectElem(3)", "unload"}));
    EXPECT_EQ(states, (QStringList{"4", "0"}));
    EXPECT_EQ(calls, QStringList{"c_done"});
}

TEST_F(ShockwaveExTest, LockedClicksRaiseEventsButNeverReachTheMovie)
{
    host.SetMovie("a.swf");
    host.SetLockMouseClick(true);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(FEvents, (QStringList{"down 10,20", "up", "click"}));
    EXPECT_EQ(MovieMice(), 0);

    host.SetLockMouseClick(false);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(MovieMice(), 2);
}

TEST_F(ShockwaveExTest, RightClickOpensThePopupOnlyAfterAPressInside)
{
    host.SetMovie("a.swf");
    host.SetMenu(false);
    QMenu menu;
    menu.addAction("Delete");
    host.SetPopupMenu(&menu);

    // A release without a press inside opens nothing.
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());

    const int before = MovieMice();
    Mouse(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(MovieMice(), before); // the player's own menu stays closed
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // Leaving the control forgets the press.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&host, &leave);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(FEvents, QStringList{"leave"});
}

TEST_F(ShockwaveExTest, KeyDownHandlerMayChangeOrSwallowTheKey)
{
    host.SetMovie("a.swf");
    int seen = 0;
    host.OnKeyDown = [&](TShockwaveFlashEx*, int& key, Qt::KeyboardModifiers) {
        seen = key;
        if (key == Qt::Key_Delete)
            key = 0;
    };
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&host, &del);
    EXPECT_EQ(seen, Qt::Key_Delete);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&host, &a);
    EXPECT_EQ(FMovieLog.filter("key"), QStringList{QString("key %1").arg(Qt::Key_A)});
}

} // namespace
} // namespace pw
