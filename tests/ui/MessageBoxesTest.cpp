#include "ui/MessageBoxes.h"

#include "core/MediaUtils.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace pw {
namespace {

struct TShownBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QWidget* Parent = nullptr;
};

// Reads and closes the modal box that the next event-loop turn finds open.
void CloseNextBox(TShownBox& shown)
{
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
        box->done(QMessageBox::Ok);
    });
}

TEST(MessageBoxes, MailResultIsAWarningBoxOverItsOwner)
{
    QWidget owner;
    TShownBox shown;
    CloseNextBox(shown);
    ShowMailResult(&owner, 1, MailResultText(1));
    EXPECT_EQ(shown.Title, QStringLiteral("Information"));
    EXPECT_EQ(shown.Text, QStringLiteral("User cancels the sending email."));
    EXPECT_EQ(shown.Icon, QMessageBox::Warning);
    EXPECT_EQ(shown.Parent, &owner);

    // An owner that is no window still gets its box, without a parent.
    QObject notAWindow;
    shown = {};
    CloseNextBox(shown);
    ShowMailResult(&notAWindow, 0, MailResultText(0));
    EXPECT_EQ(shown.Text, QStringLiteral("Send mail successfully."));
    EXPECT_EQ(shown.Parent, nullptr);
}

} // namespace
} // namespace pw
