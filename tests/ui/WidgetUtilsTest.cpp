/*
 * Tests layout helpers. FitControlInBox and FitFlashInPanel size a control to a given aspect
 * inside a box, one-pixel margin included, and DropDownMenu opens a menu below a button.
 */
#include "ui/WidgetUtils.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(WidgetUtils, FitControlInBoxTruncatesAndCentresWithAMargin)
{
    QWidget control;
    FitControlInBox(100, 50, &control, 200, 50);
    // A 200x50 aspect in a 100x50 box is width-bound, giving 100x25. Top is (50 - 25) / 2 + 1 = 13
    // and left is 1.
    EXPECT_EQ(control.geometry(), QRect(1, 13, 100, 25));
    FitControlInBox(100, 50, &control, 30, 70);
    // Height 50, width 50 * 30 / 70 = 21.4 -> 21, left (100 - 21) / 2 + 1 = 40.
    EXPECT_EQ(control.geometry(), QRect(40, 1, 21, 50));
    FitControlInBox(100, 50, &control, 0, 70);
    EXPECT_EQ(control.geometry(), QRect(40, 1, 21, 50)) << "an empty aspect changes nothing";

    QWidget panel;
    panel.resize(102, 52);
    // A 102x52 panel gives the same geometry as the 100x50 box, and a zero aspect again leaves it
    // unchanged.
    FitFlashInPanel(&panel, &control, 200, 50);
    EXPECT_EQ(control.geometry(), QRect(1, 13, 100, 25));
    FitFlashInPanel(&panel, &control, 0, 50);
    EXPECT_EQ(control.geometry(), QRect(1, 13, 100, 25));
}

TEST(WidgetUtils, DropDownMenuOpensBelowTheButton)
{
    QWidget button;
    button.setGeometry(50, 60, 40, 20);
    button.show();
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    DropDownMenu(&button, &menu);
    EXPECT_TRUE(menu.isVisible());
    // The menu opens at the button's bottom-left corner, 20 being the button's height.
    EXPECT_EQ(menu.pos(), button.mapToGlobal(QPoint(0, 20)));
    menu.close();
}

} // namespace
} // namespace pw
