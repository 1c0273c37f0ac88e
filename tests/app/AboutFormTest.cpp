/*
 * Checks the about form: its fixed 586x343 frameless size, the application name, and a version
 * label of "version " plus the executable's three-part version. It also checks that a left click
 * on its picture hides the form with result code 2.
 */
#include "app/dialogs/frmAbout.h"
#include "core/MediaUtils.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(AboutForm, ShowsNameAndThreeNumberVersionAndClosesOnAClick)
{
    TAboutForm form;
    EXPECT_EQ(form.size(), QSize(586, 343));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    form.show();
    EXPECT_EQ(form.lbAppName->text(), QStringLiteral("Pagewright Studio"));
    const QString version = GetFileVersionText(QCoreApplication::applicationFilePath(), true);
    EXPECT_EQ(version.count(QLatin1Char('.')), 2);
    EXPECT_EQ(form.lbVer->text(), QStringLiteral("version ") + version);

    // Press and release are sent straight to Image1 at its local point (10,10), so the click needs
    // no real pointer input.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(form.Image1, &press);
    QCoreApplication::sendEvent(form.Image1, &release);
    EXPECT_EQ(form.result(), 2);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace pw
