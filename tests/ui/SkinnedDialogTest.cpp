/*
 * Tests TSkinnedDialog and LoadDialogSkin against a generated skin folder. SetUp points the
 * program folder at the temporary folder and starts the log. It writes eight frame bitmaps, each a
 * different size, plus button bitmaps and an icon under skin/en/common. The tests cover loading
 * the frame pictures, the error for a missing picture, the rounded mask and skin when shown,
 * dragging by the title and Enter handling. TearDown stops the log and clears the program folder,
 * so no state leaks into the next test.
 */
#include "ui/SkinnedDialog.h"

#include "core/MorLog.h"
#include "platform/Paths.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::ReadFileBytes;
using pw::test::TempFolder;

namespace {

// Index i gets a (3 + i) x (20 + i) picture. For example TopM, at index 3, is 6x23, which the
// shown-dialog test expects.
const char* const FrameFiles[] = {"LeftT", "LeftM", "LeftB", "TopM", "BottomM", "RightT", "RightM", "RightB"};

// A skin folder whose frame pictures differ in size, so each label shows
// which file it got.
class SkinnedDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(FDir.path());
        MorLogInitialization();
        for (int i = 0; i < 8; ++i)
            Bmp(QString(FrameFiles[i]) + ".bmp", 3 + i, 20 + i);
        for (const char* name :
             {"btnClose_up", "btnClose_down", "btnClose_hot", "btnCommon_up", "btnCommon_down", "btnCommon_hot"})
            Bmp(QString(name) + ".bmp", 20, 20);
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        ASSERT_TRUE(icon.save(Skin("pgw.ico"), "ico"));
    }
    void TearDown() override
    {
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    // FDir.path() is joined without a separator, so it must already end with one.
    QString Skin(const QString& name) const { return FDir.path() + "skin/en/common/" + name; }
    void Bmp(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QDir().mkpath(FDir.path() + "skin/en/common");
        ASSERT_TRUE(image.save(Skin(name)));
    }
    // Log() reads the first log file from the Log folder under the program folder.
    QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.file("Log/log1.txt"))); }

    TempFolder FDir;
};

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(global);
    // The button that changed is NoButton for a move and LeftButton otherwise. buttons is the held
    // state, which a drag needs.
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(SkinnedDialogTest, LoadDialogSkinFillsEachFramePicture)
{
    TSkinnedDialog dialog;
    const TDialogFrameImages& frames = dialog.FrameImages();
    QLabel* const labels[] = {frames.LeftT,   frames.LeftM,  frames.LeftB,  frames.TopM,
                              frames.BottomM, frames.RightT, frames.RightM, frames.RightB};
    // Without the trailing separator too.
    LoadDialogSkin(&dialog, FDir.path() + "skin/en/common", frames);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(labels[i]->pixmap().size(), QSize(3 + i, 20 + i)) << FrameFiles[i];
}

TEST_F(SkinnedDialogTest, MissingPictureRaisesAndChangesNothing)
{
    ASSERT_TRUE(QFile::remove(Skin("RightB.bmp")));
    TSkinnedDialog dialog;
    try {
        LoadDialogSkin(&dialog, Skin(""), dialog.FrameImages());
        FAIL() << "no error for a missing picture";
    } catch (const SkinError& e) {
        EXPECT_TRUE(QString(e.what()).contains("RightB.bmp")) << e.what();
    }
    // LeftT comes first in the order and exists, yet stays empty, so no picture is applied when
    // any one is missing.
    EXPECT_TRUE(dialog.FrameImages().LeftT->pixmap().isNull());

    // Shown anyway: the dialog stays usable and the log says why.
    dialog.show();
    EXPECT_TRUE(Log().contains("RightB.bmp"));
}

TEST_F(SkinnedDialogTest, ShownDialogIsRoundedAndSkinned)
{
    TSkinnedDialog dialog;
    dialog.SetTitle("Publish");
    auto* cancel = new QPushButton("Cancel", dialog.ContentArea());
    dialog.SkinCommandButton(cancel);
    dialog.resize(433, 159);
    dialog.show();

    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    const QRegion mask = dialog.mask();
    // The rounded mask leaves out the very corner but keeps (5, 5).
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(5, 5)));
    EXPECT_TRUE(mask.contains(QPoint(dialog.width() / 2, dialog.height() / 2)));
    EXPECT_FALSE(dialog.TitleIcon()->pixmap().isNull());
    EXPECT_EQ(dialog.FrameImages().TopM->pixmap().size(), QSize(6, 23));
    // The button's style sheet names the skin picture by its full path.
    EXPECT_TRUE(cancel->styleSheet().contains(Skin("btnCommon_hot.bmp")));
    EXPECT_TRUE(dialog.CloseButton()->styleSheet().contains(Skin("btnClose_down.bmp")));
    EXPECT_EQ(dialog.windowTitle(), "Publish");
}

TEST_F(SkinnedDialogTest, TitleDragsTheWindowUnlessMaximised)
{
    TSkinnedDialog dialog;
    dialog.resize(300, 200);
    dialog.move(100, 100);
    dialog.show();
    QWidget* title = dialog.TitlePicture();
    const QPoint start = title->mapToGlobal(QPoint(40, 5));
    const QPoint before = dialog.pos();
    SendMouse(title, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(title, QEvent::MouseMove, start + QPoint(30, 20), Qt::LeftButton);
    SendMouse(title, QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::NoButton);
    // A 30x20 drag by the title moves the dialog by exactly 30x20.
    EXPECT_EQ(dialog.pos(), before + QPoint(30, 20));

    // A move without the button held does nothing.
    const QPoint after = dialog.pos();
    // Without the button held, the move is ignored.
    SendMouse(title, QEvent::MouseMove, start + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(dialog.pos(), after);
}

// Enter in a field presses the dialog's own default button, or nothing:
// never the title bar's close button or another button that merely comes first.
TEST_F(SkinnedDialogTest, EnterInAFieldPressesOnlyTheDefaultButton)
{
    for (const bool withDefault : {false, true}) {
        SCOPED_TRACE(withDefault ? "with a default OK" : "without a default button");
        TSkinnedDialog dialog;
        auto* browse = new QPushButton("...", dialog.ContentArea());
        auto* field = new QLineEdit(dialog.ContentArea());
        auto* ok = new QPushButton("OK", dialog.ContentArea());
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        int browsed = 0;
        QObject::connect(browse, &QPushButton::clicked, [&browsed] { ++browsed; });
        if (withDefault)
            ok->setDefault(true);
        dialog.show();
        field->setFocus();

        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);

        // browse is created first and comes before the field, yet Enter must never press it.
        EXPECT_EQ(browsed, 0);
        EXPECT_EQ(dialog.isVisible(), !withDefault);
        // Without a default button the dialog stays open and its result stays at the initial
        // Rejected.
        EXPECT_EQ(dialog.result(), withDefault ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
}
