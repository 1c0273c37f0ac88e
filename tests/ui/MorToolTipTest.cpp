/*
 * Tests the balloon tooltip in two layers. First come the geometry functions that measure free
 * room around an anchor point, pick the arrow's corner, and size, place and shape the window. Then
 * TMorToolTip shows real TToolTipForm windows over a button. The Balloon fixture puts the button
 * at a fixed place and sets AnimationType and MsgType to batNone and bmtNone, so the balloon is
 * visible as soon as Show returns. It also records every OnClick sender in FSenders so clicks can
 * be counted.
 */
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(ToolTipGeometry, RoomAroundThePointChoosesTheCorner)
{
    const QSize screen(1000, 800);
    // Near the top left corner the balloon opens below and to the right.
    TToolTipRoom room = ToolTipRoom(QPoint(10, 10), QSize(0, 0), screen);
    EXPECT_EQ(room.Left, 20);
    EXPECT_EQ(room.Top, -20);
    EXPECT_EQ(room.Right, 1000);
    EXPECT_EQ(room.Bottom, 760);
    EXPECT_EQ(ToolTipMaxPanel(room), QSize(1000, 760));
    // The preferred bapTopLeft does not fit, so bapBottomRight is chosen, opening below and to the
    // right.
    EXPECT_EQ(ChooseArrowPos(room, QSize(200, 80), true, bapTopLeft), bapBottomRight);

    // With room everywhere, the preferred corner is taken; without the
    // automatic position it always is.
    room = ToolTipRoom(QPoint(500, 400), QSize(20, 10), screen);
    EXPECT_EQ(ChooseArrowPos(room, QSize(200, 80), true, bapTopRight), bapTopRight);
    // With automatic positioning off, the preferred corner is kept even where it cannot fit.
    EXPECT_EQ(ChooseArrowPos(ToolTipRoom(QPoint(990, 790), QSize(0, 0), screen), QSize(200, 80), false, bapBottomRight),
              bapBottomRight);
    // Near the bottom right corner the cycle moves on to the top left.
    EXPECT_EQ(ChooseArrowPos(ToolTipRoom(QPoint(990, 790), QSize(0, 0), screen), QSize(200, 80), true, bapBottomRight),
              bapTopLeft);
}

TEST(ToolTipGeometry, TheArrowPointsAtTheAnchor)
{
    const QPoint anchor(300, 300);
    const QSize panel(200, 60);
    for (auto corner : {bapTopLeft, bapTopRight, bapBottomLeft, bapBottomRight}) {
        const QSize window = BalloonWindowSize(corner, panel);
        const QPoint topLeft = BalloonTopLeft(corner, anchor, window);
        const QRegion shape = BalloonRegion(corner, window);
        const bool top = corner == bapTopLeft || corner == bapTopRight;
        const bool left = corner == bapTopLeft || corner == bapBottomLeft;
        // The arrow's tip, one pixel inside, lies on the anchor's column.
        const QPoint tip = anchor - topLeft + QPoint(left ? -1 : 1, top ? -2 : 3);
        EXPECT_TRUE(shape.contains(tip)) << corner;
        EXPECT_EQ(window.width(), 201) << corner;
        // For a 200x60 panel the window is 201 wide, and 79 or 83 high depending on whether it
        // sits above or below.
        EXPECT_EQ(window.height(), top ? 79 : 83) << corner;
        // The panel's body sits wholly above or below the anchor.
        if (top) {
            EXPECT_LE(topLeft.y() + window.height(), anchor.y());
        } else {
            EXPECT_GE(topLeft.y(), anchor.y() - 2);
        }
    }
    // Even a 10x1 panel gets a 41x22 window.
    EXPECT_EQ(BalloonWindowSize(bapTopLeft, QSize(10, 1)), QSize(41, 22));
}

class Balloon : public ::testing::Test {
protected:
    void SetUp() override
    {
        FTarget.setGeometry(400, 300, 80, 30);
        FTarget.show();
        FTip.AnimationType = batNone;
        FTip.MsgType = bmtNone;
        // The int argument is ignored; only the sender is kept.
        FTip.OnClick = [this](QObject* sender, int) { FSenders << sender; };
    }
    // Sends only a press, with no release, at local point (2, 2).
    void Click(QWidget* widget)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    QPushButton FTarget;
    TMorToolTip FTip;
    QList<QObject*> FSenders;
};

TEST_F(Balloon, TheCheckBoxReportsAndStaysTheTextCloses)
{
    FTip.AutoPosition = false;
    FTip.ArrowPos = bapTopRight;
    FTip.Duration = 4000;
    // Anchored at the button's top centre (x = 80 / 2 = 40, y = 0), with a check box label and an
    // empty title.
    FTip.Show(QString(), QStringLiteral("Click this button to apply the change."), 300, FTarget.width() / 2, 0,
              &FTarget, QStringLiteral("Do not show this hint again."));
    TToolTipForm* balloon = FTip.Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->Corner(), bapTopRight);
    EXPECT_EQ(balloon->CloseAfter(), 4000);
    EXPECT_EQ(balloon->CheckBox()->text(), QStringLiteral("Do not show this hint again."));
    EXPECT_FALSE(balloon->CheckBox()->isChecked());
    // The arrow points at the button's top centre.
    const QPoint anchor = FTarget.mapToGlobal(QPoint(FTarget.width() / 2, 0));
    // The body ends at the anchor's row, with its left edge 20 pixels left of the anchor.
    EXPECT_EQ(balloon->pos(), QPoint(anchor.x() - 20, anchor.y() - balloon->height()));

    balloon->CheckBox()->click();
    ASSERT_EQ(FSenders.size(), 1);
    EXPECT_EQ(FSenders[0], balloon->CheckBox());
    EXPECT_TRUE(balloon->CheckBox()->isChecked());
    // Ticking the box reports a click but leaves the balloon open.
    EXPECT_TRUE(balloon->isVisible());

    // A press on the text reports a second click and hides the balloon.
    Click(balloon->TextLabel());
    EXPECT_EQ(FSenders.size(), 2);
    EXPECT_FALSE(balloon->isVisible());
}

TEST_F(Balloon, OneBalloonAtATimeAndEmptyPartsStayOut)
{
    FTip.Show(QStringLiteral("Title"), QStringLiteral("first"), 200, 0, 0, &FTarget, QStringLiteral("box"));
    // QPointer becomes null if the second Show deletes the first form, so the check below handles
    // both outcomes.
    QPointer<TToolTipForm> first = FTip.Balloon();
    // Setting Checked before the second Show must carry into the new balloon's check box.
    FTip.Checked = true;
    FTip.Show(QString(), QStringLiteral("second"), 200, 0, 0, &FTarget, QStringLiteral("box"));
    ASSERT_NE(FTip.Balloon(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(FTip.Balloon()->CheckBox()->isChecked());
    // No title and no icon: the text starts at the top.
    EXPECT_EQ(FTip.Balloon()->TextLabel()->y(), 10);
    // The text label is the panel's only label, so no title or icon label was made.
    EXPECT_TRUE(FTip.Balloon()->Panel()->findChildren<QLabel*>().size() == 1);
    Click(&FTarget);
    EXPECT_FALSE(FTip.Balloon() && FTip.Balloon()->isVisible()) << "a click elsewhere takes it away";
}

TEST_F(Balloon, ALongTextScrollsInsideTheFreeRoom)
{
    FTip.AutoPosition = true;
    // 6000 characters become 1200 "word " tokens, enough lines to exceed the room around the
    // button.
    FTip.Show(QString(), QString(6000, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word ")), 300,
              0, 0, &FTarget, QStringLiteral("box"));
    TToolTipForm* balloon = FTip.Balloon();
    ASSERT_NE(balloon, nullptr);
    const QSize screen = FTarget.screen()->geometry().size();
    EXPECT_LE(balloon->width(), screen.width());
    EXPECT_LE(balloon->height(), screen.height());
    // Qt names a scroll area's viewport "qt_scrollarea_viewport", so finding it shows the text was
    // put in a scroll area.
    EXPECT_NE(balloon->Panel()->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")), nullptr);
}

} // namespace
} // namespace pw
