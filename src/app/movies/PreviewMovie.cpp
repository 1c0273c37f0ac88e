/*
 * The preview player reads a book's XML from the tail of a data movie and an optional layout XML.
 * It numbers the pages, groups them into spreads, paints the current spread with its bars,
 * toolbar, title, page numbers and logo, and turns pages on clicks and keys. Load must run Clear,
 * ReadBook, ReadLayout and LayOut in that order before a spread is shown. Paint rebuilds
 * FButtonBoxes and FSpreadBox, and MouseInput hit-tests against them, so clicks act only on what
 * was last painted. Pictures are cached by name in FPictures until Clear or a dispose call, and
 * callbacks reach the host queued through Raise.
 */
#include "app/movies/PreviewMovie.h"

#include "model/FlashParams.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pw {

namespace {

// Both names are relative to FFolder, the loaded movie's folder, and are appended to it directly.
const QString dataMovieName = QStringLiteral("res/other/mag.swf");
const QString layoutName = QStringLiteral("res/other/toolbar.swf");

// A missing attribute yields pugixml's empty value, so callers get an empty string and fall back
// to their defaults.
QString Attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// A layout placeholder that the layout builder has not filled shows as nothing.
QString Filled(const pugi::xml_node& node, const char* name)
{
    // Any value containing "###" becomes empty, so Number or Flag then returns its fallback; for
    // example a height of "###h###" reads as the default 35.
    const QString value = Attribute(node, name);
    return value.contains(QLatin1String("###")) ? QString() : value;
}

// The book writes its settings as attributes or as child elements.
QString Setting(const pugi::xml_node& node, const char* name)
{
    // When both forms are present the attribute wins; when neither is, the text is empty.
    if (const pugi::xml_attribute attribute = node.attribute(name))
        return QString::fromUtf8(attribute.value());
    return QString::fromUtf8(node.child(name).text().get());
}

// Unparsable, empty, infinite or NaN text gives the fallback; " 12.5 " gives 12.5 because it is
// trimmed first.
double Number(const QString& text, double fallback)
{
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    return isNumber && std::isfinite(value) ? value : fallback;
}

// Only "true" and "false" are recognised, in any case; "1" or "yes" give the fallback.
bool Flag(const QString& text, bool fallback)
{
    const QString value = text.trimmed().toLower();
    return value == QLatin1String("true") ? true : value == QLatin1String("false") ? false : fallback;
}

// 0xRRGGBB or 0xAARRGGBB; a colour without alpha bits is opaque.
QColor ColourOf(double value)
{
    // The value is clamped to 0..0xFFFFFFFF before the cast so negative or huge numbers cannot
    // overflow; a fraction is truncated. For example 0x80FF0000 gives red with alpha 128, and
    // 0xFF0000 has alpha byte 0 and so becomes opaque red.
    const auto bits = static_cast<quint64>(std::max(0.0, std::min(value, 4294967295.0)));
    QColor colour(int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF));
    const int alpha = int((bits >> 24) & 0xFF);
    colour.setAlpha(alpha == 0 ? 255 : alpha);
    return colour;
}

// The argument of "kind(argument)", empty when the text is of another kind.
QString Inside(const QString& text, const QString& kind)
{
    // The prefix is matched case-insensitively and the text is trimmed first. For example "
    // Color(13421772) " with kind "color" gives "13421772", while "color()" gives an empty string,
    // the same as a mismatch.
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(kind + QLatin1Char('('), Qt::CaseInsensitive) || !trimmed.endsWith(QLatin1Char(')')))
        return {};
    return trimmed.mid(kind.size() + 1, trimmed.size() - kind.size() - 2);
}

QString Request(const QString& name, const QStringList& numbers = {}, const QStringList& texts = {})
{
    // All numbers are added before all texts, whatever order the caller thinks of them in.
    TFlashParamMerger merger(name);
    for (const QString& number : numbers)
        merger.AddNumber(number);
    for (const QString& text : texts)
        merger.AddString(text);
    return merger.Request();
}

QString ButtonLabel(const QString& command)
{
    // A command missing from the table shows its first letter in upper case, so "help" shows "H"
    // and an empty command shows nothing.
    static const QHash<QString, QString> labels{
        {QStringLiteral("firstpage"), QStringLiteral("\u00AB")},
        {QStringLiteral("lastpage"), QStringLiteral("\u00BB")},
        {QStringLiteral("previous"), QStringLiteral("\u25C0")},
        {QStringLiteral("next"), QStringLiteral("\u25B6")},
        {QStringLiteral("play"), QStringLiteral("\u25B7")},
        {QStringLiteral("stop"), QStringLiteral("\u25A0")},
        {QStringLiteral("fullscreen"), QStringLiteral("\u25A1")},
        {QStringLiteral("zoomin"), QStringLiteral("+")},
        {QStringLiteral("zoomout"), QStringLiteral("\u2212")},
    };
    return labels.value(command, command.left(1).toUpper());
}

} // namespace

// ------------------------------------------------------------------ loading

void TPreviewMovie::Clear()
{
    // FFolder and FHost are left as they are: Load sets the folder right after this, and Unload
    // clears it itself. FSpreadBox is reset by Paint instead.
    FLoaded = false;
    FDisposed = false;
    FError.clear();
    FPages.clear();
    FSpreads.clear();
    FCurrent = 0;
    FPageWidth = FPageHeight = 0;
    FLtr = true;
    FStartPage = 1;
    FZoom = 1;
    FBookColor = QColor(0xCC, 0xCC, 0xCC);
    FBookBackground.clear();
    FBackgroundRepeat = false;
    FBackgroundAlpha = 1;
    FTopBar = TBar();
    FBottomBar = TBar();
    FButtons.clear();
    FTitle.clear();
    FPageNumbers = false;
    FLogoImage.clear();
    FLogoAnchors.clear();
    FLogoSize = QSize();
    // Dropping the cache makes a newly loaded book reread files that have the same names.
    FPictures.clear();
    FButtonBoxes.clear();
}

void TPreviewMovie::Load(const QString& path)
{
    Clear();
    // The trailing slash lets resource and picture names be appended without a separator.
    FFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    QString error;
    // On failure FLoaded stays false, so Paint shows the reason and mouse and key input are
    // ignored.
    if (!ReadBook(error)) {
        FError = error;
        Raise(Request(QStringLiteral("flash_error"), {}, {QStringLiteral("mag.swf"), error}));
        Repaint();
        return;
    }
    // Layout problems are silent: the book then shows without bars, title or buttons.
    ReadLayout();
    LayOut();
    FLoaded = true;
    // This runs after FLoaded is set. For example start page 3, with a cover numbered 1 and a pair
    // numbered 2 and 3, shows spread 1.
    ShowSpread(SpreadOfNumber(FStartPage));
    if (FHost)
        FHost->RaiseReadyStateChange(4);
    Raise(Request(QStringLiteral("onMagazineComplete"), {QString::number(FZoom, 'g', 6)}));
}

void TPreviewMovie::Unload()
{
    Clear();
    FFolder.clear();
}

bool TPreviewMovie::ReadBook(QString& error)
{
    // The book XML sits just before a 4-byte big-endian length at the end of the file. For example
    // a 1000-byte file ending in 00 00 01 F4 holds 500 bytes of XML at offsets 496 to 995.
    QFile file(FFolder + dataMovieName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the data movie cannot be read");
        return false;
    }
    const qint64 size = file.size();
    if (size < 8) {
        error = QStringLiteral("the data movie is too short");
        return false;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (size > MaxDataSize) {
        error = QStringLiteral("the data movie is too large");
        return false;
    }
    const QByteArray data = file.readAll();
    // A short read is reported the same way as a file that cannot be opened.
    if (data.size() != size) {
        error = QStringLiteral("the data movie cannot be read");
        return false;
    }
    const auto* tail = reinterpret_cast<const unsigned char*>(data.constData() + data.size() - 4);
    const quint32 length = quint32(tail[0]) << 24 | quint32(tail[1]) << 16 | quint32(tail[2]) << 8 | quint32(tail[3]);
    // The length must leave at least 4 bytes before the XML. In the example above 500 is at most
    // 992, so it passes; a zero length is also rejected.
    if (length == 0 || qint64(length) > size - 8) {
        error = QStringLiteral("the data movie holds no book");
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(data.constData() + (data.size() - 4 - qint64(length)), length);
    const pugi::xml_node book = document.child("book");
    if (!parsed || !book) {
        error = QStringLiteral("its book is no book XML");
        return false;
    }

    // A size of 0 means unknown and is filled in after the pages are read.
    FPageWidth = Number(Setting(book, "pagewidth"), 0);
    FPageHeight = Number(Setting(book, "pageheight"), 0);
    FLtr = Flag(Setting(book, "ltr"), true);
    // The start page is at least 1, and a fractional value is truncated.
    FStartPage = std::max(1, int(Number(Setting(book, "startpage"), 1)));
    // The book leaves out the values the player assumes.
    FZoom = Number(Setting(book, "zoominit"), 0.5);
    FBookColor = ColourOf(Number(Setting(book, "bgcolor"), 0xCCCCCC));
    FBookColor.setAlpha(255);
    // Missing background or box nodes are null pugixml nodes whose settings read as empty, so the
    // defaults apply.
    const pugi::xml_node box = book.child("background").child("box");
    FBookBackground = Setting(box, "background");
    FBackgroundRepeat = Flag(Setting(box, "backgroundrepeat"), false);
    FBackgroundAlpha = std::clamp(Number(Setting(box, "alpha"), 1), 0.0, 1.0);

    // Only the first chapter is read, and only its page and spreadpage children; any other node is
    // skipped.
    const pugi::xml_node chapter = book.child("chapter");
    for (pugi::xml_node node = chapter.first_child(); node; node = node.next_sibling()) {
        const QString name = QString::fromUtf8(node.name());
        if (name != QLatin1String("page") && name != QLatin1String("spreadpage"))
            continue;
        TPage page;
        page.Spread = name == QLatin1String("spreadpage");
        // Unlike the book colour, a page background keeps its alpha bits; the default is opaque
        // grey.
        page.Background = ColourOf(Number(Attribute(node, "bgcolor"), 0xFFCCCCCC));
        for (pugi::xml_node item = node.first_child(); item; item = item.next_sibling()) {
            TElement element;
            // Every child is stored whatever its kind, but PaintPage draws only img, gif, txt and
            // area.
            element.Kind = QString::fromUtf8(item.name());
            element.Box = QRectF(Number(Attribute(item, "left"), 0), Number(Attribute(item, "top"), 0),
                                 std::max(0.0, Number(Attribute(item, "width"), 0)),
                                 std::max(0.0, Number(Attribute(item, "height"), 0)));
            element.Source = Attribute(item, "src");
            element.Text = Attribute(item, "content");
            element.Color = ColourOf(Number(Attribute(item, "color"), 0));
            element.Color.setAlpha(255);
            element.Size = int(Number(Attribute(item, "size"), 12));
            element.Font = Attribute(item, "font");
            element.Bold = Flag(Attribute(item, "bold"), false);
            element.Italic = Flag(Attribute(item, "italic"), false);
            element.Underline = Flag(Attribute(item, "underline"), false);
            // An area takes its fill from bgcolor and alpha instead of color, so by default it is
            // white at 0.2 opacity.
            if (element.Kind == QLatin1String("area")) {
                element.Color = ColourOf(Number(Attribute(item, "bgcolor"), 0xFFFFFF));
                element.Color.setAlphaF(float(std::clamp(Number(Attribute(item, "alpha"), 0.2), 0.0, 1.0)));
            }
            page.Elements << element;
        }
        FPages << page;
    }
    // If either dimension is missing, both are replaced. For example pagewidth 500 with no
    // pageheight takes both from the first page's first element, or falls back to 600 by 800.
    if (!(FPageWidth > 0 && FPageHeight > 0)) {
        // An old book without a page size: its first page picture's.
        const TElement* first = FPages.isEmpty() || FPages[0].Elements.isEmpty() ? nullptr : &FPages[0].Elements[0];
        FPageWidth = first && first->Box.width() > 0 ? first->Box.width() : 600;
        FPageHeight = first && first->Box.height() > 0 ? first->Box.height() : 800;
    }
    return true;
}

void TPreviewMovie::ReadLayout()
{
    // The layout is optional: a missing, unreadable, oversized or unparsable file leaves every
    // bar, button and title at its cleared default.
    QFile file(FFolder + layoutName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLayoutSize)
        return;
    QByteArray text = file.readAll();
    // Parsing starts at the first '<', which skips any bytes before the XML.
    const qsizetype start = text.indexOf('<');
    if (start < 0)
        return;
    pugi::xml_document document;
    if (!document.load_buffer(text.constData() + start, size_t(text.size() - start)))
        return;
    const pugi::xml_node layout = document.child("layout");
    // Only boxes named topbar or bottombar count; a later box with the same name overwrites the
    // earlier one.
    for (pugi::xml_node box : layout.child("skin").children("box")) {
        const QString name = Filled(box, "name");
        TBar* bar = name == QLatin1String("topbar")      ? &FTopBar
                    : name == QLatin1String("bottombar") ? &FBottomBar
                                                         : nullptr;
        if (!bar)
            continue;
        bar->Shown = true;
        bar->Height = std::clamp(int(Number(Filled(box, "height"), 35)), 0, 200);
        bar->Background = Filled(box, "background");
    }
    const pugi::xml_node toolbar = layout.child("toolbar");
    for (pugi::xml_node group : toolbar.children("group")) {
        for (pugi::xml_node button : group.children("button")) {
            // Buttons are kept unless visible reads "false". Group order, then button order, is
            // their drawing and hit-test order.
            if (!Flag(Filled(button, "visible"), true))
                continue;
            TButton entry;
            entry.Group = Filled(group, "name");
            entry.Command = Filled(button, "command");
            entry.Image = Filled(button, "image");
            entry.Width = std::clamp(int(Number(Filled(button, "width"), 30)), 4, 200);
            entry.Height = std::clamp(int(Number(Filled(button, "height"), 30)), 4, 200);
            FButtons << entry;
        }
    }
    // The title colour and size are set only here. With no title node FTitle stays empty and Paint
    // skips it.
    if (const pugi::xml_node title = layout.child("title")) {
        FTitle = Filled(title, "text");
        FTitleColor = ColourOf(Number(Filled(title, "color"), 0xFFFFFF));
        FTitleColor.setAlpha(255);
        FTitleSize = std::clamp(int(Number(Filled(title, "size"), 12)), 4, 96);
    }
    // The node's presence alone turns page numbers on.
    if (const pugi::xml_node numbers = layout.child("pagenumber")) {
        FPageNumbers = true;
        FPageNumberColor = ColourOf(Number(Filled(numbers, "color"), 0xFFFFFF));
        FPageNumberColor.setAlpha(255);
    }
    if (const pugi::xml_node logo = layout.child("logo")) {
        FLogoImage = Filled(logo, "image");
        // Spaces are removed so "pw, ph" becomes "pw,ph" for PaintLogo's prefix tests.
        FLogoAnchors = Filled(logo, "anchors").remove(QLatin1Char(' '));
        FLogoSize = QSize(std::clamp(int(Number(Filled(logo, "width"), 0)), 0, 1000),
                          std::clamp(int(Number(Filled(logo, "height"), 0)), 0, 1000));
    }
}

// The cover stands alone, as does a spread page; other pages pair up. A
// spread page counts two page numbers.
void TPreviewMovie::LayOut()
{
    // A cover that is a spread numbers 2 and 3. Plain pages and then a spread numbered 1, 2, 3–4,
    // 5, 6 form the spreads {0}, {1}, {2} and {3,4}: page 1 is alone because page 2 is a spread.
    int number = !FPages.isEmpty() && FPages[0].Spread ? 2 : 1;
    for (TPage& page : FPages) {
        page.Number = number;
        page.LastNumber = number + (page.Spread ? 1 : 0);
        number = page.LastNumber + 1;
    }
    for (int i = 0; i < FPages.size();) {
        // Pages i and i+1 pair only when i is not the cover and neither is a spread; a trailing
        // odd page stands alone.
        const bool alone = i == 0 || FPages[i].Spread || i + 1 >= FPages.size() || FPages[i + 1].Spread;
        if (alone) {
            FSpreads << QList<int>{i};
            i += 1;
        } else {
            FSpreads << QList<int>{i, i + 1};
            i += 2;
        }
    }
}

// This relies on spreads being in ascending page order. With the numbering above, page 4 gives
// spread 2, page 0 gives spread 0, a number past the end gives the last spread, and a book without
// pages gives -1.
int TPreviewMovie::SpreadOfNumber(int pageNumber) const
{
    for (int s = 0; s < FSpreads.size(); ++s) {
        if (pageNumber <= FPages[FSpreads[s].last()].LastNumber)
            return s;
    }
    return int(FSpreads.size()) - 1;
}

QList<int> TPreviewMovie::CurrentSpread() const
{
    // An out-of-range FCurrent, as after an empty book, yields no pages, so Paint draws only the
    // background and bars.
    return FCurrent >= 0 && FCurrent < FSpreads.size() ? FSpreads[FCurrent] : QList<int>();
}

void TPreviewMovie::ShowSpread(int index)
{
    // With no spreads FCurrent keeps its value and nothing is repainted.
    if (FSpreads.isEmpty())
        return;
    FCurrent = std::clamp(index, 0, int(FSpreads.size()) - 1);
    Repaint();
}

void TPreviewMovie::RunCommand(const QString& command)
{
    // Other commands, such as zoomin or play, do nothing; fullscreen only answers with
    // fullscreen_error.
    if (command == QLatin1String("next"))
        Turn(1);
    else if (command == QLatin1String("previous"))
        Turn(-1);
    else if (command == QLatin1String("firstpage"))
        ShowSpread(0);
    else if (command == QLatin1String("lastpage"))
        ShowSpread(int(FSpreads.size()) - 1);
    else if (command == QLatin1String("fullscreen"))
        Raise(Request(QStringLiteral("fullscreen_error")));
}

const QImage& TPreviewMovie::Picture(const QString& name)
{
    // A static empty image lets every failure return a reference that callers test with isNull.
    static const QImage none;
    if (name.isEmpty() || FFolder.isEmpty())
        return none;
    // Failed loads are cached as null images too, so a missing file is not tried again until Clear
    // or dispose.
    const auto found = FPictures.constFind(name);
    if (found != FPictures.constEnd())
        return *found;
    QImage picture;
    // Backslashes become slashes, and cleanPath folds "." and ".." steps, so "pics\..\..\x.png"
    // becomes "../x.png" and is refused below.
    QString relative = QDir::cleanPath(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The designer's own book names its pictures by their full path in the
    // work folder; such a path counts from the book's folder like any other.
    if (QDir::isAbsolutePath(relative))
        relative = QDir(FFolder).relativeFilePath(relative);
    // Only pictures inside the book's own folder are shown.
    if (!relative.isEmpty() && !QDir::isAbsolutePath(relative) && relative != QLatin1String("..") &&
        !relative.startsWith(QLatin1String("../")) && !relative.contains(QLatin1Char(':')) &&
        !relative.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive)) {
        // The header gives the size without decoding; an unknown size or a side over 8192 pixels
        // leaves the picture null.
        QImageReader reader(FFolder + relative);
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= 8192 && size.height() <= 8192)
            picture = reader.read();
    }
    // Every name is cached, whether it loaded or not.
    return *FPictures.insert(name, picture);
}

void TPreviewMovie::Raise(const QString& request) const
{
    // A movie answers after the call that started it has returned.
    QPointer<TShockwaveFlashEx> host = FHost;
    // The timer uses the host as its context and the lambda checks its own QPointer again, so
    // nothing is raised if the host is gone by the time the queue runs.
    if (host)
        QTimer::singleShot(0, host, [host, request] {
            if (host)
                host->RaiseFlashCall(request);
        });
}

void TPreviewMovie::Repaint() const
{
    if (FHost)
        FHost->update();
}

QString TPreviewMovie::CallFunction(const QString& request)
{
    // Every function other than dispose is ignored, and all calls are answered with an undefined
    // value.
    const TFlashParamParser call(request);
    if (call.FunctionName() == QLatin1String("dispose")) {
        FDisposed = true;
        FPictures.clear();
    }
    return QStringLiteral("<undefined/>");
}

// ------------------------------------------------------------------ input

void TPreviewMovie::MouseInput(const QMouseEvent& event)
{
    // Only a left-button release acts; presses, moves and other buttons are ignored.
    if (!FLoaded || event.type() != QEvent::MouseButtonRelease || event.button() != Qt::LeftButton)
        return;
    const QPointF at = event.position();
    // Buttons are tested before the spread, so a button lying over a page wins; the first box in
    // drawing order is taken.
    for (const auto& [box, command] : FButtonBoxes) {
        if (box.contains(at)) {
            RunCommand(command);
            return;
        }
    }
    if (FSpreadBox.contains(at)) {
        // The right half turns forward in a left-to-right book and back in a right-to-left one,
        // and the left half does the opposite.
        const bool rightHalf = at.x() > FSpreadBox.center().x();
        Turn(rightHalf == FLtr ? 1 : -1);
    }
}

void TPreviewMovie::KeyInput(int key, Qt::KeyboardModifiers)
{
    if (!FLoaded)
        return;
    // The arrow keys follow the reading direction; Page Down and Page Up always go forward and
    // back.
    const int forward = FLtr ? Qt::Key_Right : Qt::Key_Left;
    const int back = FLtr ? Qt::Key_Left : Qt::Key_Right;
    if (key == forward || key == Qt::Key_PageDown)
        Turn(1);
    else if (key == back || key == Qt::Key_PageUp)
        Turn(-1);
    else if (key == Qt::Key_Home)
        ShowSpread(0);
    else if (key == Qt::Key_End)
        ShowSpread(int(FSpreads.size()) - 1);
}

// ------------------------------------------------------------------ painting

void TPreviewMovie::Paint(QPainter& painter, const QRect& area)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The hit boxes are rebuilt on every paint. While nothing is loaded none are added, so clicks
    // do nothing.
    FButtonBoxes.clear();
    FSpreadBox = QRectF();
    if (!FLoaded) {
        painter.fillRect(area, QColor(0x5d, 0x67, 0x73));
        painter.setPen(QColor(0xe8, 0xec, 0xf1));
        painter.drawText(area.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         FError.isEmpty() ? QStringLiteral("The preview of the book shows here.")
                                          : QStringLiteral("The book cannot be shown: ") + FError + QLatin1Char('.'));
        return;
    }
    PaintBackground(painter, area);
    const double topHeight = FTopBar.Shown ? FTopBar.Height : 0;
    // The bottom strip is at least 40 pixels even when its bar is hidden, leaving room for the
    // toolbar. For example an 800×600 area with a 35-pixel top bar gives a stage from y 35 to 560,
    // 525 high.
    const double bottomHeight = FBottomBar.Shown ? std::max(FBottomBar.Height, 40) : 40;
    const QRectF top(area.left(), area.top(), area.width(), topHeight);
    const QRectF bottom(area.left(), area.bottom() + 1 - bottomHeight, area.width(), bottomHeight);
    const QRectF stage(area.left(), top.bottom(), area.width(), bottom.top() - top.bottom());

    // The spread, fitted into the stage.
    const double spreadWidth = FPageWidth * 2;
    // Two page widths must fit the stage less 24 pixels, and one page height must fit less 36,
    // which leaves room for page numbers. With the stage above and 600×800 pages, min(776/1200,
    // 489/800) gives 0.611, so the spread is about 733×489.
    const double scale =
        std::max(0.01, std::min((stage.width() - 24) / spreadWidth, (stage.height() - 36) / FPageHeight));
    // The spread box is always two pages wide, so a lone page fills only one half of it.
    const QRectF spread(stage.center().x() - spreadWidth * scale / 2, stage.center().y() - FPageHeight * scale / 2,
                        spreadWidth * scale, FPageHeight * scale);
    FSpreadBox = spread;
    const QList<int> shown = CurrentSpread();
    const double pageWidth = FPageWidth * scale;
    for (int i = 0; i < shown.size(); ++i) {
        const TPage& page = FPages[shown[i]];
        bool rightSide;
        // A pair puts its second page on the right in left-to-right books and its first there
        // otherwise. A lone spread page fills the box. The cover goes right in left-to-right books
        // and left otherwise, and any other lone page takes the opposite side.
        if (shown.size() == 2)
            rightSide = (i == 1) == FLtr;
        else
            rightSide = !page.Spread && ((shown[0] == 0) == FLtr);
        const QRectF box(page.Spread || !rightSide ? spread.left() : spread.left() + pageWidth, spread.top(),
                         page.Spread ? spread.width() : pageWidth, spread.height());
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        // The shadow is drawn before the page, offset by 3 and 4 pixels, so the page covers most
        // of it.
        painter.drawRect(box.translated(3, 4));
        painter.restore();
        painter.save();
        // Clipping, then translating and scaling, lets PaintPage work in book units; a spread page
        // gets a box 1200 units wide when pages are 600 wide.
        painter.setClipRect(box);
        painter.translate(box.topLeft());
        painter.scale(scale, scale);
        PaintPage(painter, page, QRectF(0, 0, box.width() / scale, box.height() / scale));
        painter.restore();
        if (FPageNumbers) {
            painter.setPen(FPageNumberColor);
            // A spread page shows its range, for example "3–4".
            const QString number = page.Spread ? QStringLiteral("%1\u2013%2").arg(page.Number).arg(page.LastNumber)
                                               : QString::number(page.Number);
            painter.drawText(QRectF(box.left(), box.bottom() + 2, box.width(), 16), Qt::AlignCenter, number);
        }
    }
    // The bars are painted after the pages, so they cover any page part that overlaps them.
    if (FTopBar.Shown)
        PaintBar(painter, FTopBar, top);
    if (FBottomBar.Shown)
        PaintBar(painter, FBottomBar, bottom);
    if (!FTitle.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(FTitleSize + 2);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(FTitleColor);
        // Without a top bar the title goes in a 30-pixel strip at the top of the area.
        painter.drawText(FTopBar.Shown ? top : QRectF(area.left(), area.top(), area.width(), 30), Qt::AlignCenter,
                         FTitle);
    }
    // The toolbar is drawn in the bottom strip even when no bottom bar is shown.
    PaintToolbar(painter, bottom);
    PaintLogo(painter, stage);
}

void TPreviewMovie::PaintBackground(QPainter& painter, const QRectF& area)
{
    // The background is painted at FBackgroundAlpha over the book colour; save and restore keep
    // that opacity from reaching the pages.
    painter.fillRect(area, FBookColor);
    painter.save();
    painter.setOpacity(FBackgroundAlpha);
    // The recognised forms are color(n), gradient(type,outer,inner) and image(name), tried in that
    // order; anything else leaves just the book colour.
    if (const QString colour = Inside(FBookBackground, QStringLiteral("color")); !colour.isEmpty()) {
        QColor fill = ColourOf(Number(colour, 0));
        fill.setAlpha(255);
        painter.fillRect(area, fill);
    } else if (const QString gradient = Inside(FBookBackground, QStringLiteral("gradient")); !gradient.isEmpty()) {
        // For example "gradient(linear horz,0,16777215)" runs from white at the left to black at
        // the right, since the inner colour is the third part and sits at stop 0.
        const QStringList parts = gradient.split(QLatin1Char(','));
        QColor outer = ColourOf(Number(parts.value(1), 0x999999));
        QColor inner = ColourOf(Number(parts.value(2), 0));
        outer.setAlpha(255);
        inner.setAlpha(255);
        const QString type = parts.value(0).trimmed();
        if (type.startsWith(QLatin1String("linear"))) {
            const bool across = type.contains(QLatin1String("horz")) || type.contains(QLatin1String("horiz"));
            QLinearGradient linear(area.topLeft(), across ? area.topRight() : area.bottomLeft());
            linear.setColorAt(0, inner);
            linear.setColorAt(1, outer);
            painter.fillRect(area, linear);
        } else {
            // Any type not starting with "linear" is radial, centred, with a radius of 0.7 of the
            // longer side.
            QRadialGradient radial(area.center(), std::max(area.width(), area.height()) * 0.7);
            radial.setColorAt(0, inner);
            radial.setColorAt(1, outer);
            painter.fillRect(area, radial);
        }
    } else if (const QString name = Inside(FBookBackground, QStringLiteral("image")); !name.isEmpty()) {
        const QImage& picture = Picture(name);
        if (!picture.isNull()) {
            // With repeat the picture tiles as a brush; without it, it is stretched over the whole
            // area.
            if (FBackgroundRepeat)
                painter.fillRect(area, QBrush(picture));
            else
                painter.drawImage(area, picture);
        }
    }
    painter.restore();
}

void TPreviewMovie::PaintBar(QPainter& painter, const TBar& bar, const QRectF& box)
{
    // An unloadable image falls through to the colour form, and any text without color(...) gives
    // the 0x333333 default; "image(missing.png)" therefore paints dark grey.
    if (const QString name = Inside(bar.Background, QStringLiteral("image")); !name.isEmpty()) {
        const QImage& picture = Picture(name);
        if (!picture.isNull()) {
            painter.drawImage(box, picture);
            return;
        }
    }
    QColor fill = ColourOf(Number(Inside(bar.Background, QStringLiteral("color")), 0x333333));
    fill.setAlpha(255);
    painter.fillRect(box, fill);
}

void TPreviewMovie::PaintPage(QPainter& painter, const TPage& page, const QRectF& box)
{
    // Elements are drawn in XML order, so later ones cover earlier ones, and their boxes are in
    // book units under the painter's scale.
    painter.fillRect(box, page.Background);
    for (const TElement& element : page.Elements) {
        if (element.Kind == QLatin1String("img") || element.Kind == QLatin1String("gif")) {
            const QImage& picture = Picture(element.Source);
            // A picture that cannot be loaded shows as a translucent white box of its size.
            if (!picture.isNull())
                painter.drawImage(element.Box, picture);
            else
                painter.fillRect(element.Box, QColor(255, 255, 255, 90));
        } else if (element.Kind == QLatin1String("txt")) {
            // An empty font takes the painter's current family, which after an earlier text
            // element on the page is that element's family.
            QFont font(element.Font.isEmpty() ? painter.font().family() : element.Font);
            font.setPixelSize(std::clamp(element.Size, 4, 200));
            font.setBold(element.Bold);
            font.setItalic(element.Italic);
            font.setUnderline(element.Underline);
            painter.setFont(font);
            painter.setPen(element.Color);
            painter.drawText(element.Box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, element.Text);
        } else if (element.Kind == QLatin1String("area")) {
            painter.fillRect(element.Box, element.Color);
        }
    }
}

void TPreviewMovie::PaintToolbar(QPainter& painter, const QRectF& bar)
{
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    // Each group's total counts every button width plus a 4-pixel gap. A negative start centres
    // the group, and fromRight makes it end at start. For example widths 30 and 40 on a bar ending
    // at 800 start the right group at 794 − 78 = 716.
    const auto place = [&](const QString& group, double start, bool fromRight) {
        QList<const TButton*> buttons;
        double total = 0;
        for (const TButton& button : FButtons) {
            if (button.Group == group) {
                buttons << &button;
                total += button.Width + 4;
            }
        }
        double x = start < 0 ? bar.center().x() - total / 2 : fromRight ? start - total : start;
        for (const TButton* button : buttons) {
            // Buttons are limited to the bar height less 4. Buttons in groups other than left,
            // middle and right are never drawn and cannot be clicked.
            const double height = std::min<double>(button->Height, bar.height() - 4);
            const QRectF box(x, bar.center().y() - height / 2, button->Width, height);
            const QImage& picture = Picture(button->Image);
            if (!picture.isNull()) {
                painter.drawImage(box, picture);
            } else {
                painter.setPen(QColor(255, 255, 255, 160));
                painter.setBrush(QColor(255, 255, 255, 40));
                painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
                painter.setPen(Qt::white);
                painter.drawText(box, Qt::AlignCenter, ButtonLabel(button->Command));
            }
            // The box is recorded in drawing order for MouseInput, whether or not the picture
            // loaded.
            FButtonBoxes << qMakePair(box, button->Command);
            x += button->Width + 4;
        }
    };
    place(QStringLiteral("left"), bar.left() + 6, false);
    place(QStringLiteral("middle"), -1, false);
    place(QStringLiteral("right"), bar.right() - 6, true);
}

void TPreviewMovie::PaintLogo(QPainter& painter, const QRectF& stage)
{
    // A logo needs both a picture and a non-empty size from the layout.
    if (FLogoImage.isEmpty() || FLogoSize.isEmpty())
        return;
    const QImage& picture = Picture(FLogoImage);
    if (picture.isNull())
        return;
    const QStringList parts = FLogoAnchors.split(QLatin1Char(','));
    // A first part starting with "pw" anchors the logo right, and a second starting with "ph"
    // anchors it bottom; otherwise it sits top left, 6 pixels in from the stage edges. "pw-100,0"
    // therefore gives the top right.
    const bool right = parts.value(0).startsWith(QLatin1String("pw"));
    const bool bottom = parts.value(1).startsWith(QLatin1String("ph"));
    const double x = right ? stage.right() - FLogoSize.width() - 6 : stage.left() + 6;
    const double y = bottom ? stage.bottom() - FLogoSize.height() - 6 : stage.top() + 6;
    painter.drawImage(QRectF(x, y, FLogoSize.width(), FLogoSize.height()), picture);
}

} // namespace pw
