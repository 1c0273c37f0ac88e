/*
 * Stands in for the page designer movie inside a host control. It takes text requests in
 * CallFunction, keeps the page's elements and the selection, draws them, and turns mouse and key
 * input into edits. Those edits go back to the host as queued calls through Send. Element 0 is the
 * page file itself: it is drawn first, under the others, is never hit-tested, and is never moved
 * by keys. Positions are in stage units, and ToStage and PixelsPerUnit convert from host pixels
 * using the host's current size. Load sets the movie and its initial stage size, and LoadPage
 * replaces all elements.
 */
#include "app/movies/PageEditorMovie.h"

#include "model/FlashParams.h"
#include "storage/uSWFStreamReader.h"

#include <pugixml.hpp>

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pw {

namespace {

// What an element without a size of its own (a sound) takes on the stage.
constexpr double IconSize = 32;
// Handle sizes and distances in control pixels.
constexpr double HandleRadius = 6;
// Gap between the rotate knob and the midpoint of the top edge, in control pixels. It is divided
// by PixelsPerUnit wherever it becomes stage units.
constexpr double RotateOffset = 22;
// The most requests kept for the host's tests.
constexpr int RequestsKept = 400;
// A frame smaller than this, in stage units, is a plain click.
constexpr double ClickTolerance = 3;
// Pictures larger than this are scaled down when read; the page never shows them larger.
constexpr int LargestPicture = 2048;

// Surrounding spaces are ignored; empty or non-numeric text gives the fallback.
int ToInt(const QString& text, int fallback = 0)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

double ToDouble(const QString& text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // "." whatever the locale
    // Infinite and NaN results also give the fallback, so scales stay finite.
    return ok && std::isfinite(value) ? value : fallback;
}

bool IsTrue(const QString& text)
{
    // Only the word true counts, in any letter case; "1" or "yes" reads as false.
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString FromXML(const char* text)
{
    return QString::fromUtf8(text);
}

// Copies every attribute first, then derives the geometry from them. Missing or bad numbers become
// 0, and negative sizes are clamped to 0.
void ReadElement(const pugi::xml_node& node, TDesignerElement& element)
{
    element.Kind = FromXML(node.name());
    element.Attributes.clear();
    for (const pugi::xml_attribute& attribute : node.attributes())
        element.Attributes.insert(FromXML(attribute.name()), FromXML(attribute.value()));
    element.Left = ToInt(element.Attr(QStringLiteral("left")));
    element.Top = ToInt(element.Attr(QStringLiteral("top")));
    element.Width = std::max(0, ToInt(element.Attr(QStringLiteral("width"))));
    element.Height = std::max(0, ToInt(element.Attr(QStringLiteral("height"))));
    element.Rotation = ToInt(element.Attr(QStringLiteral("rotation")));
    element.ScaleX = ToDouble(element.Attr(QStringLiteral("scaleX")), 1.0);
    element.ScaleY = ToDouble(element.Attr(QStringLiteral("scaleY")), 1.0);
    const int orgWidth = ToInt(element.Attr(QStringLiteral("orgwd")));
    const int orgHeight = ToInt(element.Attr(QStringLiteral("orght")));
    // The unscaled size prefers orgwd/orght. Otherwise it is the size divided by the scale: width
    // 200 at scaleX 0.5 gives base 400. A zero or negative scale keeps the width as the base.
    element.BaseWidth = orgWidth > 0 ? orgWidth : element.ScaleX > 0 ? element.Width / element.ScaleX : element.Width;
    element.BaseHeight = orgHeight > 0        ? orgHeight
                         : element.ScaleY > 0 ? element.Height / element.ScaleY
                                              : element.Height;
}

QColor RGBColor(std::uint32_t rgb)
{
    // The top byte is ignored here; callers that need alpha set it separately.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QString ScaleText(double value)
{
    // Ten significant digits: 0.5 gives "0.5", and 1/3 gives "0.3333333333".
    return QString::number(value, 'g', 10); // always "." as the separator
}

} // namespace

void TPageEditorMovie::Attach(TShockwaveFlashEx* host)
{
    FHost = host;
}

void TPageEditorMovie::Load(const QString& path)
{
    // Unload clears every earlier element, the selection, the picture cache and any drag before
    // the new movie is set.
    Unload();
    FMovie = path;
    // The stage the movie was written with, until a page says otherwise.
    int width = 0;
    int height = 0;
    // The size is taken only when GetSWFSize reports Ok with positive sizes. Otherwise it stays 0
    // from Unload, which keeps drawing and mouse input off until a page gives a size.
    if (GetSWFSize(path, width, height).Ok && width > 0 && height > 0) {
        FStageWidth = width;
        FStageHeight = height;
    }
}

void TPageEditorMovie::Unload()
{
    FMovie.clear();
    FWorkFolder.clear();
    FElements.clear();
    FSelected = -1;
    FStageWidth = 0;
    FStageHeight = 0;
    // The same default colour that LoadPage falls back to when bgcolor does not parse.
    FPageColor = 0xFFCCCCCC;
    FPictures.clear();
    FFrameArmed = false;
    FDrag = TDrag::None;
}

QString TPageEditorMovie::CallFunction(const QString& request)
{
    // Every request is logged first, known or not. Past 400 entries the oldest is dropped, so the
    // log is a sliding window.
    FRequests << request;
    if (FRequests.size() > RequestsKept)
        FRequests.removeFirst();
    const TFlashParamParser parser(request);
    const QString name = parser.FunctionName();
    const QStringList& args = parser.Arguments();
    // Missing or non-numeric arguments read as 0, through value's empty default and ToInt.
    const auto number = [&args](int index) { return ToInt(args.value(index)); };

    bool known = true;
    if (name == QLatin1String("d_loadPDFPage") && args.size() >= 4) {
        // The arguments are page XML, work folder, stage width and page height.
        LoadPage(args[0], args[1], number(2), number(3));
    } else if (name.startsWith(QLatin1String("d_add")) && name.endsWith(QLatin1String("Elem")) && !args.isEmpty()) {
        TDesignerElement element;
        if (ParseElement(args[0], element)) {
            FElements.push_back(element);
            FSelected = static_cast<int>(FElements.size()) - 1;
            // The online video's player reports whether the address plays; here
            // that is whether it names a video after the player's "/v/" path.
            if (element.Kind == QLatin1String("img") && IsTrue(element.Attr(QStringLiteral("yt")))) {
                const QString src = element.Attr(QStringLiteral("src"));
                const int at = src.indexOf(QLatin1String("/v/"));
                // For ".../v/abc" the character after "/v/" is 'a', so it plays and 0 is sent.
                // "/v/" at the end, or followed by a space, '?' or '&', sends 1.
                const bool plays = at >= 0 && src.size() > at + 3 && !src.at(at + 3).isSpace() &&
                                   src.at(at + 3) != QLatin1Char('?') && src.at(at + 3) != QLatin1Char('&');
                Send(QStringLiteral("f_youtubeEnd"), {plays ? QStringLiteral("0") : QStringLiteral("1")});
            }
        }
    } else if (name == QLatin1String("d_elemChanged") && args.size() >= 2) {
        TDesignerElement element;
        // Replaces the whole element. A bad id or bad XML leaves the list unchanged.
        if (ValidId(number(0)) && ParseElement(args[1], element))
            FElements[static_cast<size_t>(number(0))] = element;
    } else if (name == QLatin1String("d_removeElem") && !args.isEmpty()) {
        const int id = number(0);
        if (ValidId(id)) {
            // Erasing shifts every later id down by one. A selection above the removed id shifts
            // too: removing 2 while 5 is selected leaves 4 selected.
            FElements.erase(FElements.begin() + id);
            if (FSelected == id)
                FSelected = -1;
            else if (FSelected > id)
                --FSelected;
        }
    } else if (name == QLatin1String("d_moveElem") && args.size() >= 2) {
        const int from = number(0);
        const int to = number(1);
        // to is checked against the size before the erase. Insert puts the element at index to of
        // the shortened list, which is at most its end, so both steps stay in range.
        if (ValidId(from) && ValidId(to) && from != to) {
            TDesignerElement moved = FElements[static_cast<size_t>(from)];
            FElements.erase(FElements.begin() + from);
            FElements.insert(FElements.begin() + to, moved);
            if (FSelected == from)
                FSelected = to;
        }
    } else if (name == QLatin1String("d_selectElem") && !args.isEmpty()) {
        // An out-of-range id clears the selection.
        FSelected = ValidId(number(0)) ? number(0) : -1;
    } else if (name == QLatin1String("d_propChanged") && args.size() >= 7) {
        // The argument order is page colour, stage width and height, then the page element's left,
        // top, width and height.
        bool ok = false;
        const qint64 color = args[0].trimmed().toLongLong(&ok);
        // A colour that does not parse keeps the current one.
        if (ok)
            FPageColor = color;
        // Non-positive stage sizes are ignored. The page geometry applies only when element 0
        // exists.
        if (number(1) > 0 && number(2) > 0) {
            FStageWidth = number(1);
            FStageHeight = number(2);
        }
        if (!FElements.empty()) {
            TDesignerElement& page = FElements.front();
            page.Left = number(3);
            page.Top = number(4);
            page.Width = std::max(0, number(5));
            page.Height = std::max(0, number(6));
        }
    } else if (name == QLatin1String("d_onPlayerMouseDown") && args.size() >= 2) {
        // Arms a frame: the next left press starts a frame drag from these coordinates instead of
        // hit-testing.
        FFrameArmed = true;
        FDragStart = FDragNow = QPointF(number(0), number(1));
    } else {
        known = false;
    }
    if (FHost)
        FHost->update();
    // A recognised name with enough arguments answers "<undefined/>" even if its id or XML was
    // rejected. Anything else gets an empty string.
    return known ? QStringLiteral("<undefined/>") : QString();
}

void TPageEditorMovie::LoadPage(const QString& pageXML, const QString& workFolder, int stageWidth, int pageHeight)
{
    // State is cleared before parsing, so XML that fails to load leaves an empty page.
    FElements.clear();
    FSelected = -1;
    FPictures.clear();
    FDrag = TDrag::None;
    FFrameArmed = false;
    FWorkFolder = workFolder;
    // The stage size changes only when both values are positive.
    if (stageWidth > 0 && pageHeight > 0) {
        FStageWidth = stageWidth;
        FStageHeight = pageHeight;
    }
    pugi::xml_document doc;
    const QByteArray text = pageXML.toUtf8();
    if (!doc.load_buffer(text.constData(), static_cast<size_t>(text.size())))
        return;
    const pugi::xml_node page = doc.document_element();
    bool ok = false;
    // The bgcolor keeps its top byte, which PaintStage uses as alpha.
    const qint64 color = FromXML(page.attribute("bgcolor").value()).toLongLong(&ok);
    FPageColor = ok ? color : 0xFFCCCCCC;
    // Only element children count, in document order, so the first becomes id 0, the page file.
    for (const pugi::xml_node& node : page.children()) {
        if (node.type() != pugi::node_element)
            continue;
        TDesignerElement element;
        ReadElement(node, element);
        FElements.push_back(element);
    }
}

bool TPageEditorMovie::ParseElement(const QString& xml, TDesignerElement& element) const
{
    pugi::xml_document doc;
    const QByteArray text = xml.toUtf8();
    // A document without a root element also fails, and the caller then keeps its list unchanged.
    if (!doc.load_buffer(text.constData(), static_cast<size_t>(text.size())) || !doc.document_element())
        return false;
    ReadElement(doc.document_element(), element);
    return true;
}

void TPageEditorMovie::Send(const QString& name, const QStringList& numbers)
{
    // Without a host the message is dropped.
    if (!FHost)
        return;
    TFlashParamMerger merger(name);
    for (const QString& value : numbers)
        merger.AddNumber(value);
    const QString request = merger.Request();
    // A movie's callbacks reach the host from its own event loop turn.
    QMetaObject::invokeMethod(
        FHost.data(),
        [host = FHost, request] {
            if (host)
                host->RaiseFlashCall(request);
        },
        Qt::QueuedConnection);
}

void TPageEditorMovie::SendChanged(int id)
{
    // Callers pass a selection already checked with ValidId.
    const TDesignerElement& element = FElements[static_cast<size_t>(id)];
    // Scale is the shown size over the base size: width 150 on base 100 gives 1.5. Without a base,
    // the stored scale is sent.
    const double scaleX = element.BaseWidth > 0 ? element.Width / element.BaseWidth : element.ScaleX;
    const double scaleY = element.BaseHeight > 0 ? element.Height / element.BaseHeight : element.ScaleY;
    Send(QStringLiteral("f_onElemChanged"),
         {QString::number(id), QString::number(element.Left), QString::number(element.Top),
          QString::number(element.Width), QString::number(element.Height), ScaleText(scaleX), ScaleText(scaleY),
          QString::number(element.Rotation)});
}

// ------------------------------------------------------------------ geometry

QPointF TPageEditorMovie::ToStage(const QPointF& controlPoint) const
{
    // Each axis is stretched on its own. With the host 400 wide and the stage 800, x 100 becomes
    // 200. Without a sized host the point is returned unchanged.
    if (!FHost || FHost->width() <= 0 || FHost->height() <= 0)
        return controlPoint;
    return QPointF(controlPoint.x() * FStageWidth / FHost->width(), controlPoint.y() * FStageHeight / FHost->height());
}

double TPageEditorMovie::PixelsPerUnit() const
{
    // Only the width ratio is used. Without a host or stage width, one pixel counts as one unit.
    if (!FHost || FStageWidth <= 0 || FHost->width() <= 0)
        return 1.0;
    return double(FHost->width()) / FStageWidth;
}

QSizeF TPageEditorMovie::ShownSize(const TDesignerElement& element) const
{
    // Elements without a size, such as sounds, take a 32x32 icon box.
    if (element.Width <= 0 || element.Height <= 0)
        return QSizeF(IconSize, IconSize);
    return QSizeF(element.Width, element.Height);
}

QTransform TPageEditorMovie::ElementTransform(const TDesignerElement& element) const
{
    // Rotation turns about the element's registration point, its top left.
    QTransform transform;
    // A local point is first rotated about the origin, then moved to Left/Top.
    transform.translate(element.Left, element.Top);
    transform.rotate(element.Rotation);
    return transform;
}

int TPageEditorMovie::HitTest(const QPointF& stagePoint) const
{
    // The page file (id 0) lies under everything and is not picked.
    for (int id = static_cast<int>(FElements.size()) - 1; id > 0; --id) {
        const TDesignerElement& element = FElements[static_cast<size_t>(id)];
        bool invertible = false;
        // The stage point is mapped into the element's unrotated frame and tested against its box.
        const QTransform inverse = ElementTransform(element).inverted(&invertible);
        if (!invertible)
            continue;
        if (QRectF(QPointF(0, 0), ShownSize(element)).contains(inverse.map(stagePoint)))
            return id;
    }
    return -1;
}

QPointF TPageEditorMovie::ResizeHandle(const TDesignerElement& element) const
{
    const QSizeF size = ShownSize(element);
    // The bottom-right corner of the shown box, in stage coordinates.
    return ElementTransform(element).map(QPointF(size.width(), size.height()));
}

QPointF TPageEditorMovie::RotateHandle(const TDesignerElement& element) const
{
    const QSizeF size = ShownSize(element);
    // The knob sits RotateOffset control pixels above the top midpoint. Converting to stage units
    // keeps that distance the same on screen at any host size.
    return ElementTransform(element).map(QPointF(size.width() / 2, -RotateOffset / PixelsPerUnit()));
}

// ------------------------------------------------------------------ input

void TPageEditorMovie::MouseInput(const QMouseEvent& event)
{
    // No input is handled until a stage size is known.
    if (FStageWidth <= 0 || FStageHeight <= 0)
        return;
    const QPointF point = ToStage(event.position());
    // The grab reach is 6 control pixels in stage units; at 2 pixels per unit that is 3 units.
    const double reach = HandleRadius / PixelsPerUnit();
    const auto near = [reach](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() <= reach; };

    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        if (event.button() != Qt::LeftButton)
            break;
        if (FFrameArmed) {
            // The host told where the frame starts (d_onPlayerMouseDown).
            FFrameArmed = false;
            FDrag = TDrag::Frame;
            FDragNow = FDragStart;
            break;
        }
        FDrag = TDrag::None;
        // Handles apply only to a selected, non-page element. Resize is checked first, so it wins
        // where the two handles overlap.
        if (FSelected > 0 && ValidId(FSelected)) {
            const TDesignerElement& selected = FElements[static_cast<size_t>(FSelected)];
            if (near(point, ResizeHandle(selected)))
                FDrag = TDrag::Resize;
            else if (near(point, RotateHandle(selected)))
                FDrag = TDrag::Rotate;
        }
        if (FDrag == TDrag::None) {
            const int id = HitTest(point);
            // A click on empty stage deselects (id -1) without a message; only a real element
            // selection is reported.
            if (id != FSelected) {
                FSelected = id;
                if (id > 0)
                    Send(QStringLiteral("f_onElemSelected"), {QString::number(id)});
            }
            if (id > 0)
                FDrag = TDrag::Move;
        }
        // At the press, the element is copied so that moves and resizes are computed from it
        // rather than added up per event, and so release can tell whether anything changed.
        // FSelected is valid whenever FDrag is set.
        FDragStart = FDragNow = point;
        if (FDrag != TDrag::None)
            FDragOrigin = FElements[static_cast<size_t>(FSelected)];
        break;
    }
    case QEvent::MouseMove: {
        if (FDrag == TDrag::None)
            break;
        FDragNow = point;
        if (FDrag == TDrag::Frame || !ValidId(FSelected))
            break;
        TDesignerElement& element = FElements[static_cast<size_t>(FSelected)];
        const QPointF moved = point - FDragStart;
        if (FDrag == TDrag::Move) {
            // The pointer's offset since the press is added to the starting position, rounded to
            // whole units.
            element.Left = FDragOrigin.Left + static_cast<int>(std::lround(moved.x()));
            element.Top = FDragOrigin.Top + static_cast<int>(std::lround(moved.y()));
        } else if (FDrag == TDrag::Resize) {
            // The pointer, mapped into the original rotated frame, becomes the new bottom-right
            // corner. Local (120.4, 79.6) gives 120x80, and the minimum is 1.
            const QPointF local = ElementTransform(FDragOrigin).inverted().map(point);
            element.Width = std::max(1, static_cast<int>(std::lround(local.x())));
            element.Height = std::max(1, static_cast<int>(std::lround(local.y())));
            if (FDragOrigin.BaseWidth <= 0 || FDragOrigin.BaseHeight <= 0) {
                // A sized icon takes its shown size as scale 1.
                const QSizeF shown = ShownSize(FDragOrigin);
                element.BaseWidth = shown.width();
                element.BaseHeight = shown.height();
            }
        } else if (FDrag == TDrag::Rotate) {
            const QSizeF size = ShownSize(FDragOrigin);
            // handleAngle is the knob's direction from Left/Top at rotation 0, and angle is the
            // pointer's direction. Their difference is the rotation: knob at atan2(-22, 50) ≈
            // -23.7° with the pointer straight right gives 24.
            const double handleAngle = std::atan2(-RotateOffset / PixelsPerUnit(), size.width() / 2);
            const double angle = std::atan2(point.y() - FDragOrigin.Top, point.x() - FDragOrigin.Left);
            // C++ % keeps the sign, so results lie in (-360, 360) and are folded into (-180, 180];
            // for example 270 becomes -90.
            int degrees = static_cast<int>(std::lround((angle - handleAngle) * 180.0 / M_PI)) % 360;
            if (degrees > 180)
                degrees -= 360;
            else if (degrees <= -180)
                degrees += 360;
            element.Rotation = degrees;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (event.button() != Qt::LeftButton || FDrag == TDrag::None)
            break;
        const TDrag drag = FDrag;
        FDrag = TDrag::None;
        if (drag == TDrag::Frame) {
            // A frame under 3 units on both sides counts as a click and reports width and height
            // as 0.
            const QRectF frame = QRectF(FDragStart, FDragNow).normalized();
            const bool click = frame.width() < ClickTolerance && frame.height() < ClickTolerance;
            const auto whole = [](double value) { return QString::number(std::lround(value)); };
            Send(QStringLiteral("f_onFlashMouseUp"),
                 {whole(frame.left()), whole(frame.top()), click ? QStringLiteral("0") : whole(frame.width()),
                  click ? QStringLiteral("0") : whole(frame.height())});
        } else if (ValidId(FSelected)) {
            const TDesignerElement& element = FElements[static_cast<size_t>(FSelected)];
            // Only a geometry change is reported, so a plain click selects without sending
            // f_onElemChanged.
            if (element.Left != FDragOrigin.Left || element.Top != FDragOrigin.Top ||
                element.Width != FDragOrigin.Width || element.Height != FDragOrigin.Height ||
                element.Rotation != FDragOrigin.Rotation)
                SendChanged(FSelected);
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        // The page element is never reported because HitTest never returns 0.
        const int id = HitTest(point);
        if (event.button() == Qt::LeftButton && id > 0)
            Send(QStringLiteral("f_onElemDClick"), {QString::number(id)});
        break;
    }
    default:
        break;
    }
    if (FHost)
        FHost->update();
}

void TPageEditorMovie::KeyInput(int key, Qt::KeyboardModifiers shift)
{
    if (FSelected <= 0 || !ValidId(FSelected))
        return;
    // Shift moves ten units per key press instead of one.
    const int step = shift.testFlag(Qt::ShiftModifier) ? 10 : 1;
    TDesignerElement& element = FElements[static_cast<size_t>(FSelected)];
    switch (key) {
    case Qt::Key_Left:
        element.Left -= step;
        break;
    case Qt::Key_Right:
        element.Left += step;
        break;
    case Qt::Key_Up:
        element.Top -= step;
        break;
    case Qt::Key_Down:
        element.Top += step;
        break;
    default:
        // Other keys return without sending or redrawing.
        return;
    }
    SendChanged(FSelected);
    if (FHost)
        FHost->update();
}

// ------------------------------------------------------------------ drawing

QImage TPageEditorMovie::Render(const QSize& size)
{
    // Starts transparent; Paint then covers the whole image, since the area is the full size.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Paint(painter, QRect(QPoint(0, 0), size));
    return image;
}

void TPageEditorMovie::Paint(QPainter& painter, const QRect& area)
{
    // The backdrop is drawn even when there is no stage yet.
    painter.fillRect(area, QColor(0x5D, 0x67, 0x73));
    if (FStageWidth <= 0 || FStageHeight <= 0 || area.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(area.topLeft());
    // The scale is set per axis, so the stage stretches to the area's shape, matching ToStage's
    // mapping.
    painter.scale(double(area.width()) / FStageWidth, double(area.height()) / FStageHeight);
    PaintStage(painter);
    painter.restore();
}

void TPageEditorMovie::PaintStage(QPainter& painter)
{
    const QRectF stage(0, 0, FStageWidth, FStageHeight);
    // White goes under the page colour, so a translucent colour blends with white rather than the
    // backdrop; a top byte of 0 leaves plain white.
    painter.fillRect(stage, Qt::white);
    QColor color = RGBColor(static_cast<std::uint32_t>(FPageColor));
    color.setAlpha(static_cast<int>((FPageColor >> 24) & 0xFF));
    painter.fillRect(stage, color);
    painter.save();
    // The clip keeps elements that reach past the stage off the backdrop.
    painter.setClipRect(stage);
    for (size_t id = 0; id < FElements.size(); ++id)
        PaintElement(painter, FElements[id], id == 0);
    // The selection is drawn after all elements so its frame and handles stay on top.
    if (ValidId(FSelected) && FSelected > 0)
        PaintSelection(painter, FElements[static_cast<size_t>(FSelected)]);
    if (FDrag == TDrag::Frame) {
        // Pen width 0 is cosmetic, one device pixel at any scale.
        QPen pen(QColor(0x20, 0x60, 0xC0), 0, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(QColor(0x20, 0x60, 0xC0, 40));
        painter.drawRect(QRectF(FDragStart, FDragNow).normalized());
    }
    painter.restore();
}

void TPageEditorMovie::PaintElement(QPainter& painter, const TDesignerElement& element, bool pageFile)
{
    painter.save();
    // Combined with the stage scaling already on the painter.
    painter.setTransform(ElementTransform(element), true);
    const QRectF box(QPointF(0, 0), ShownSize(element));
    const QString src = element.Attr(QStringLiteral("src"));
    const QString kind = element.Kind;

    // A yt image is drawn as a placeholder player; its src is never loaded.
    if (kind == QLatin1String("img") && IsTrue(element.Attr(QStringLiteral("yt")))) {
        painter.fillRect(box, QColor(0x20, 0x20, 0x20));
        const double side = std::min(box.width(), box.height()) / 3;
        const QRectF button(box.center() - QPointF(side * 0.7, side / 2), QSizeF(side * 1.4, side));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xD0, 0x20, 0x20));
        painter.drawRoundedRect(button, side / 5, side / 5);
        painter.setBrush(Qt::white);
        const QPointF c = button.center();
        painter.drawPolygon(
            QPolygonF({c + QPointF(-side / 5, -side / 4), c + QPointF(-side / 5, side / 4), c + QPointF(side / 4, 0)}));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(std::max(8, static_cast<int>(box.height() / 10)));
        painter.setFont(font);
        painter.drawText(box.adjusted(4, 0, -4, -4), Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("Online video"));
    } else if (kind == QLatin1String("img") || kind == QLatin1String("gif")) {
        // For a movie source, the .jpg with the same name beside it is shown, after backslashes
        // become slashes.
        if (QFileInfo(src).suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0) {
            // A movie shows by the picture beside it, when there is one.
            const QFileInfo movie(QString(src).replace(QLatin1Char('\\'), QLatin1Char('/')));
            const QString still = movie.path() + QLatin1Char('/') + movie.completeBaseName() + QStringLiteral(".jpg");
            PaintPicture(painter, box, still, QStringLiteral("SWF"));
        } else {
            PaintPicture(painter, box, src,
                         kind == QLatin1String("gif") ? QStringLiteral("GIF") : QStringLiteral("Image"));
        }
    } else if (kind == QLatin1String("vid")) {
        PaintPicture(painter, box, element.Attr(QStringLiteral("preview")), QStringLiteral("Video"));
        // Only non-page videos get the play symbol over their preview.
        if (!pageFile) {
            const double side = std::min(box.width(), box.height()) / 4;
            const QPointF c = box.center();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 120));
            painter.drawEllipse(c, side, side);
            painter.setBrush(Qt::white);
            painter.drawPolygon(QPolygonF(
                {c + QPointF(-side / 3, -side / 2), c + QPointF(-side / 3, side / 2), c + QPointF(side / 2, 0)}));
        }
    } else if (kind == QLatin1String("snd")) {
        const double w = box.width();
        const double h = box.height();
        painter.setPen(QPen(QColor(0x23, 0x4D, 0x7D), std::max(1.0, w / 16)));
        painter.setBrush(QColor(0x34, 0x68, 0x9F));
        painter.drawPolygon(
            QPolygonF({QPointF(w * 0.1, h * 0.35), QPointF(w * 0.3, h * 0.35), QPointF(w * 0.55, h * 0.1),
                       QPointF(w * 0.55, h * 0.9), QPointF(w * 0.3, h * 0.65), QPointF(w * 0.1, h * 0.65)}));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(w * 0.45, h * 0.3, w * 0.3, h * 0.4), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(w * 0.4, h * 0.15, w * 0.5, h * 0.7), -60 * 16, 120 * 16);
    } else if (kind == QLatin1String("txt")) {
        QFont font(element.Attr(QStringLiteral("font")));
        // Pixel size defaults to 12 and is at least 1. color is read as a decimal number, and text
        // that is not one gives 0.
        font.setPixelSize(std::max(1, ToInt(element.Attr(QStringLiteral("size")), 12)));
        font.setBold(IsTrue(element.Attr(QStringLiteral("bold"))));
        font.setItalic(IsTrue(element.Attr(QStringLiteral("italic"))));
        font.setUnderline(IsTrue(element.Attr(QStringLiteral("underline"))));
        painter.setFont(font);
        painter.setPen(RGBColor(static_cast<std::uint32_t>(element.Attr(QStringLiteral("color")).toUInt())));
        const QString align = element.Attr(QStringLiteral("align"));
        const int flags = Qt::TextWordWrap | Qt::AlignTop |
                          (align == QLatin1String("center")  ? Qt::AlignHCenter
                           : align == QLatin1String("right") ? Qt::AlignRight
                                                             : Qt::AlignLeft);
        // Text without a size of its own wraps across the whole stage.
        const QRectF textBox = element.Width > 0 && element.Height > 0 ? box : QRectF(0, 0, FStageWidth, FStageHeight);
        painter.drawText(textBox, flags, element.Attr(QStringLiteral("content")));
    } else if (kind == QLatin1String("area")) {
        QColor fill = RGBColor(static_cast<std::uint32_t>(element.Attr(QStringLiteral("bgcolor")).toUInt()));
        // Alpha defaults to 0.2 and is clamped to 0..1.
        fill.setAlphaF(static_cast<float>(std::clamp(ToDouble(element.Attr(QStringLiteral("alpha")), 0.2), 0.0, 1.0)));
        painter.fillRect(box, fill);
        painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    } else {
        // Any other kind is drawn as a dotted outline only.
        painter.setPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
    painter.restore();
}

void TPageEditorMovie::PaintPicture(QPainter& painter, const QRectF& box, const QString& file,
                                    const QString& placeholder)
{
    // A name that does not resolve, or a file that does not read, gives a null image and falls
    // through to the placeholder.
    const QImage& image = Picture(Resolve(file));
    if (!image.isNull()) {
        painter.drawImage(box, image);
        return;
    }
    painter.fillRect(box, QColor(0xE4, 0xE8, 0xEE));
    painter.setPen(QPen(QColor(0x80, 0x8A, 0x96), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    // The label is a sixth of the box height, capped at 28 and at least 8 pixels.
    font.setPixelSize(std::max(8, static_cast<int>(std::min(box.height() / 6, 28.0))));
    painter.setFont(font);
    painter.setPen(QColor(0x23, 0x4D, 0x7D));
    painter.drawText(box, Qt::AlignCenter, placeholder);
}

void TPageEditorMovie::PaintSelection(QPainter& painter, const TDesignerElement& element)
{
    // unit turns control pixels into stage units, so the handles keep one size on screen and line
    // up with ResizeHandle and RotateHandle.
    const double unit = 1.0 / PixelsPerUnit();
    painter.save();
    painter.setTransform(ElementTransform(element), true);
    const QSizeF size = ShownSize(element);
    const QColor blue(0x20, 0x60, 0xC0);
    painter.setPen(QPen(blue, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(0, 0), size));
    const QPointF top(size.width() / 2, 0);
    const QPointF knob(size.width() / 2, -RotateOffset * unit);
    painter.drawLine(top, knob);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob, HandleRadius * unit * 0.8, HandleRadius * unit * 0.8);
    painter.setBrush(blue);
    const double side = HandleRadius * unit * 1.4;
    painter.drawRect(QRectF(size.width() - side / 2, size.height() - side / 2, side, side));
    painter.restore();
}

QString TPageEditorMovie::Resolve(const QString& path) const
{
    // Backslashes become slashes, and a blank name resolves to empty.
    QString native = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (native.trimmed().isEmpty())
        return {};
    if (QFileInfo(native).isAbsolute())
        return native;
    // A relative name lives in the work folder and never climbs out of it.
    if (native.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};
    QString folder = QString(FWorkFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With an empty work folder, the name stays relative to the process's current folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + native;
}

const QImage& TPageEditorMovie::Picture(const QString& path)
{
    // Failed reads are cached too, as null images, so a missing file is not tried again on every
    // paint.
    auto found = FPictures.constFind(path);
    if (found != FPictures.constEnd())
        return *found;
    // Past 64 entries the whole cache is dropped rather than trimmed.
    if (FPictures.size() > 64)
        FPictures.clear();
    QImage image;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Large pictures are decoded already scaled down: 4096x1024 is read as 2048x512.
        if (size.width() > LargestPicture || size.height() > LargestPicture)
            reader.setScaledSize(size.scaled(LargestPicture, LargestPicture, Qt::KeepAspectRatio));
        image = reader.read();
    }
    // The returned reference points into the cache entry just stored.
    return *FPictures.insert(path, image);
}

} // namespace pw
