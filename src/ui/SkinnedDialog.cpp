/*
 * Builds the frameless skinned dialog and reskins it each time it is shown. The constructor lays
 * eight frame pictures in a 3x3 grid around the content widget and puts the icon, caption and
 * close button in a layout inside the top picture. showEvent calls ApplySkin, which sets the
 * rounded mask, the window icon, the frame pictures and the button style sheets; resizeEvent
 * recomputes the mask for the new size. The event filter on the title picture, caption and icon
 * moves the window while the left button is held.
 */
#include "ui/SkinnedDialog.h"

#include "core/MorLog.h"
#include "platform/Paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>

#include <array>
#include <utility>

namespace pw {

namespace {

QString SkinFolder()
{
    return ProgramFolder() + QStringLiteral("skin/en/common/");
}

// Escapes backslashes, then quotes, for a quoted style sheet url; e.g. C:\a"b becomes
// url("C:\\a\"b"). Doing backslashes first keeps the added escapes from being doubled.
QString StyleUrl(const QString& path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("url(\"") + escaped + QStringLiteral("\")");
}

// Scaled contents stretch each picture to its cell; the explicit 1x1 minimum lets a label shrink
// below its pixmap, so an edge picture does not dictate the dialog's size.
QLabel* FramePicture(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setScaledContents(true);
    label->setMinimumSize(1, 1);
    return label;
}

} // namespace

void LoadDialogSkin(QWidget* form, const QString& skinFolder, const TDialogFrameImages& images)
{
    Q_UNUSED(form);
    // Adds the separator only when missing, so "skin" and "skin/" give the same file names.
    const QString folder = skinFolder.endsWith(QLatin1Char('/')) ? skinFolder : skinFolder + QLatin1Char('/');
    const std::array<std::pair<const char*, QLabel*>, 8> pieces{{
        {"LeftT.bmp", images.LeftT},
        {"LeftM.bmp", images.LeftM},
        {"LeftB.bmp", images.LeftB},
        {"TopM.bmp", images.TopM},
        {"BottomM.bmp", images.BottomM},
        {"RightT.bmp", images.RightT},
        {"RightM.bmp", images.RightM},
        {"RightB.bmp", images.RightB},
    }};
    // All eight pictures are loaded before any label is touched, so a failure on any one leaves
    // every label as it was.
    std::array<QPixmap, 8> pictures;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QString file = folder + QLatin1String(pieces[i].first);
        if (!pictures[i].load(file))
            throw SkinError(("Cannot load the skin picture \"" + file + "\"").toStdString());
    }
    // Null entries in images are skipped, so a caller may skin only some of the pieces.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].second)
            pieces[i].second->setPixmap(pictures[i]);
}

QString ButtonSkinStyle(const QString& up, const QString& down, const QString& hot)
{
    // %2 is the down picture and %3 the hot one; the pressed rule comes after the hover rule so
    // that, both matching while a hovered button is pressed, the down picture wins.
    return QStringLiteral("QAbstractButton { border-image: %1; border: 0; } "
                          "QAbstractButton:hover { border-image: %3; } "
                          "QAbstractButton:pressed { border-image: %2; }")
        .arg(StyleUrl(up), StyleUrl(down), StyleUrl(hot));
}

TSkinnedDialog::TSkinnedDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    FFrames.LeftT = FramePicture(this, "LeftT");
    FFrames.LeftM = FramePicture(this, "LeftM");
    FFrames.LeftB = FramePicture(this, "LeftB");
    FFrames.TopM = FramePicture(this, "TopM");
    FFrames.BottomM = FramePicture(this, "BottomM");
    FFrames.RightT = FramePicture(this, "RightT");
    FFrames.RightM = FramePicture(this, "RightM");
    FFrames.RightB = FramePicture(this, "RightB");

    // The title bar lies on the title picture, which it drags by.
    FFrames.TopM->setMinimumHeight(24);
    auto* titleBar = new QHBoxLayout(FFrames.TopM);
    titleBar->setContentsMargins(4, 2, 2, 2);
    FIcon = new QLabel(FFrames.TopM);
    FIcon->setFixedSize(16, 16);
    FIcon->setScaledContents(true);
    FCaption = new QLabel(FFrames.TopM);
    FClose = new QPushButton(FFrames.TopM);
    FClose->setObjectName(QStringLiteral("btnClose"));
    FClose->setFixedSize(20, 20);
    FClose->setFlat(true);
    titleBar->addWidget(FIcon);
    titleBar->addWidget(FCaption, 1);
    titleBar->addWidget(FClose);
    // Presses and moves on these three go through eventFilter, which drags the window; the close
    // button is not a handle.
    for (QWidget* dragHandle :
         {static_cast<QWidget*>(FFrames.TopM), static_cast<QWidget*>(FCaption), static_cast<QWidget*>(FIcon)})
        dragHandle->installEventFilter(this);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);

    FContent = new QWidget(this);
    // Row 1 and column 1 take all extra space, so the content cell grows while the corner and edge
    // pictures keep their thickness.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(FFrames.LeftT, 0, 0);
    grid->addWidget(FFrames.TopM, 0, 1);
    grid->addWidget(FFrames.RightT, 0, 2);
    grid->addWidget(FFrames.LeftM, 1, 0);
    grid->addWidget(FContent, 1, 1);
    grid->addWidget(FFrames.RightM, 1, 2);
    grid->addWidget(FFrames.LeftB, 2, 0);
    grid->addWidget(FFrames.BottomM, 2, 1);
    grid->addWidget(FFrames.RightB, 2, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
}

void TSkinnedDialog::SkinCommandButton(QAbstractButton* button)
{
    // The button is only recorded; its style is set by the next ApplySkin, which runs on every
    // show.
    FCommandButtons.push_back(button);
}

void TSkinnedDialog::SetTitle(const QString& title)
{
    setWindowTitle(title);
    FCaption->setText(title);
}

void TSkinnedDialog::ApplySkin()
{
    const QString folder = SkinFolder();
    // The mask is set before the pictures are loaded, so the corners are rounded even when the
    // skin fails.
    UpdateMask();
    const QIcon icon(folder + QStringLiteral("pgw.ico"));
    setWindowIcon(icon);
    FIcon->setPixmap(icon.pixmap(16, 16));
    try {
        LoadDialogSkin(this, folder, FFrames);
    } catch (const SkinError& e) {
        LogError(QString::fromStdString(e.what()));
    }
    FClose->setStyleSheet(ButtonSkinStyle(folder + QStringLiteral("btnClose_up.bmp"),
                                          folder + QStringLiteral("btnClose_down.bmp"),
                                          folder + QStringLiteral("btnClose_hot.bmp")));
    const QString common =
        ButtonSkinStyle(folder + QStringLiteral("btnCommon_up.bmp"), folder + QStringLiteral("btnCommon_down.bmp"),
                        folder + QStringLiteral("btnCommon_hot.bmp"));
    // A picture border leaves a button only as large as its text: it gets
    // its picture's size back, so that the picture is not squeezed behind it.
    const QSize designed = QImageReader(folder + QStringLiteral("btnCommon_up.bmp")).size();
    for (QAbstractButton* button : FCommandButtons) {
        button->setStyleSheet(common);
        // An unreadable picture yields an invalid size, and the buttons then keep their own
        // minimum.
        if (designed.isValid())
            button->setMinimumSize(designed);
    }
}

void TSkinnedDialog::UpdateMask()
{
    QPainterPath outline;
    // The outline runs one pixel past the right and bottom edges with a 2.5-pixel radius, so only
    // the corners are cut; it depends on the size, hence the call from resizeEvent.
    outline.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 2.5, 2.5);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void TSkinnedDialog::setVisible(bool visible)
{
    // Runs on each show, so buttons added after construction are covered too.
    if (visible)
        for (QPushButton* button : findChildren<QPushButton*>())
            if (!button->isDefault())
                button->setAutoDefault(false);
    QDialog::setVisible(visible);
}

void TSkinnedDialog::showEvent(QShowEvent* event)
{
    ApplySkin();
    QDialog::showEvent(event);
}

void TSkinnedDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateMask();
}

bool TSkinnedDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            FDragging = true;
            // The offset from the window's position to the cursor is kept, so the window follows
            // the cursor without jumping.
            FDragOffset = mouse->globalPosition().toPoint() - pos();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (FDragging && (mouse->buttons() & Qt::LeftButton) && !isMaximized())
            move(mouse->globalPosition().toPoint() - FDragOffset);
        break;
    }
    case QEvent::MouseButtonRelease:
        FDragging = false;
        break;
    default:
        break;
    }
    // The event is passed on rather than consumed, so the title widgets still receive their
    // presses and moves.
    return QDialog::eventFilter(watched, event);
}

} // namespace pw
