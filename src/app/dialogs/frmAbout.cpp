/*
 * Shows the About window: a frameless, fixed-size dialog whose whole surface is a picture painted
 * in code. Labels for the product name, version, notice and web link are laid over the picture.
 * The name and version are filled in on each show, and a click on the picture closes the window
 * with 2.
 */
#include "app/dialogs/frmAbout.h"

#include "app/AppSettings.h"
#include "core/FileUtils.h"
#include "core/MediaUtils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pw {

namespace {

const QColor textColor(68, 68, 68);

QFont Tahoma(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

// The picture behind the window: a soft gradient with an open book.
QPixmap AboutPicture(QSize size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from near-white at the top to light blue at the bottom. A 56-pixel dark
    // band then covers the bottom edge, behind the notice and the link.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(250, 251, 253));
    sky.setColorAt(1, QColor(214, 224, 236));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(44, 92, 150));
    painter.drawRect(0, size.height() - 56, size.width(), 56);

    // Two pages of an open book, the right one lifting as it turns.
    painter.translate(0, 30);
    // Translating and then scaling maps a drawn point (x, y) to (0.8x, 0.8y + 30), so the spine at
    // (130, 205) lands at (104, 194).
    painter.scale(0.8, 0.8);
    const QPointF spine(130, 205);
    QPainterPath left;
    left.moveTo(spine);
    left.cubicTo(105, 190, 70, 190, 40, 200);
    left.lineTo(40, 90);
    left.cubicTo(70, 80, 105, 80, spine.x(), 95);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(spine);
    right.cubicTo(155, 185, 190, 170, 222, 160);
    right.lineTo(214, 52);
    right.cubicTo(185, 62, 150, 75, spine.x(), 95);
    right.closeSubpath();
    painter.setPen(QPen(QColor(44, 92, 150), 2));
    painter.setBrush(Qt::white);
    painter.drawPath(left);
    painter.setBrush(QColor(236, 242, 250));
    painter.drawPath(right);
    painter.setPen(QPen(QColor(170, 186, 206), 2));
    // Five ruled lines on the left page, with y running from 110 to 174, each rising 4 units from
    // left to right.
    for (int line = 0; line < 5; ++line) {
        const double y = 110 + line * 16;
        painter.drawLine(QPointF(55, y + 2), QPointF(115, y - 2));
    }
    return picture;
}

} // namespace

QString TAboutForm::ProductName()
{
    return QStringLiteral("Pagewright Studio");
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(586, 343);
    setFont(Tahoma(11));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 586, 343);
    // size() already holds the fixed 586 by 343, so the picture fills both the label and the
    // window.
    Image1->setPixmap(AboutPicture(size()));
    // The filter lets a click on the picture close the frameless window, which has no title bar.
    Image1->installEventFilter(this);

    lbAppName = new QLabel(this);
    lbAppName->setObjectName(QStringLiteral("lbAppName"));
    // The label spans x 142 to 442 with right alignment, so the name ends just before the version
    // label at x 450.
    lbAppName->setGeometry(262 - 120, 128, 180 + 120, 33);
    lbAppName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbAppName->setFont(Tahoma(27));

    lbVer = new QLabel(this);
    lbVer->setObjectName(QStringLiteral("lbVer"));
    lbVer->setGeometry(450, 141, 110, 14);
    lbVer->setFont(Tahoma(12));

    lbNotice = new QLabel(QStringLiteral("Pagewright Studio is free software; it comes with no warranty."), this);
    lbNotice->setObjectName(QStringLiteral("lbNotice"));
    // The notice and the link sit at y 319 and 296, inside the dark band that starts at 287.
    lbNotice->move(150, 319);
    lbNotice->setFont(Tahoma(12));

    lbLink = new QLabel(this);
    lbLink->setObjectName(QStringLiteral("lbLink"));
    lbLink->setText(
        QStringLiteral("<a style=\"color: #c8e1ff\" href=\"%1\">Visit the web site</a>").arg(DefaultProductPage()));
    lbLink->move(289, 296);
    lbLink->setFont(Tahoma(12));
    lbLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(lbLink, &QLabel::linkActivated, this, [](const QString& link) { OpenURL(link); });

    for (QLabel* label : {lbAppName, lbVer, lbNotice}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColor);
        label->setPalette(palette);
    }
    // This loop runs after the first, so lbNotice ends up white. adjustSize is needed because
    // these labels were only moved, never given a size.
    for (QLabel* label : {lbNotice, lbLink}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Link, QColor(200, 225, 255));
        label->setPalette(palette);
        label->adjustSize();
    }
}

void TAboutForm::showEvent(QShowEvent* event)
{
    // Set on each show, so the version is read from the running executable's file.
    lbVer->setText(QStringLiteral("version ") + GetFileVersionText(QCoreApplication::applicationFilePath(), true));
    lbAppName->setText(ProductName());
    QDialog::showEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        done(2);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowAboutForm()
{
    TAboutForm form;
    form.exec();
    return 0;
}

} // namespace pw
