/*
 * Fills a player layout's XML text from the project settings and rewrites the file in its own
 * encoding. BuildPlayerLayoutFile decodes the bytes by their declared encoding and hands the text
 * to TLayoutFiller. The filler replaces the content of marked sections and the ###name###
 * placeholders, one kind of section after another, and copies the pictures they name into the work
 * tree. The result is encoded back and stored through QSaveFile. Every inserted value has its '#'
 * written as a character reference, so no later placeholder pass can match text that a value
 * brought in.
 */
#include "app/PlayerLayout.h"

#include "core/IniFile.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/MBackground.h"
#include "model/PWProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace pw {

namespace {

// The section name of the INI keys that describe a button set.
const QString InfoSection = QStringLiteral("info");
// Templates mark a part as shown with this exact attribute text; Visible rewrites it to the
// project's setting.
const QString VisibleTrue = QStringLiteral("visible=\"true\"");
// Layout files use CRLF line ends. An unused bar keeps only one line break between its markers.
const QString LineBreak = QStringLiteral("\r\n");

using TPlaceholders = QHash<QString, QString>;

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Replaces every ###name### whose name the map holds, in one pass, so that
// nothing a value brings in is looked at again.
QString FillPlaceholders(const QString& content, const TPlaceholders& values)
{
    static const QString mark = QStringLiteral("###");
    QString result;
    result.reserve(content.size());
    // Worked example: "a###b###c" with b mapped to "X" gives "aXc". A lone "###" with no closing
    // mark, or no mark at all, copies the rest unchanged.
    qsizetype from = 0;
    while (from < content.size()) {
        const qsizetype open = content.indexOf(mark, from);
        if (open < 0)
            break;
        const qsizetype close = content.indexOf(mark, open + mark.size());
        if (close < 0)
            break;
        const auto found = values.constFind(content.mid(open + mark.size(), close - open - mark.size()));
        // An unknown name moves on by only one character, so its closing mark can still open the
        // next placeholder. In "###x###y###" with only y known, the second "###" opens y, and the
        // result is "###x" followed by y's value.
        if (found == values.constEnd()) {
            result += QStringView(content).mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        result += QStringView(content).mid(from, open - from);
        result += found.value();
        from = close + mark.size();
    }
    result += QStringView(content).mid(from);
    return result;
}

// Offsets into the text that the range was found in. Any edit to that text before a range is used
// makes the range stale.
struct TSectionRange {
    qsizetype BlockStart = 0;   // start of the opening marker
    qsizetype ContentStart = 0; // end of the opening marker
    qsizetype ContentEnd = 0;   // start of the closing marker
    qsizetype BlockEnd = 0;     // end of the closing marker
};

// The first opening marker and the first closing marker after it.
std::optional<TSectionRange> FindSection(const QString& text, const QString& name)
{
    const QString begin = SectionBeginTag(name);
    const QString end = SectionEndTag(name);
    // Only the first section of a name is found, so a layout with the same section twice gets only
    // the first one filled.
    const qsizetype blockStart = text.indexOf(begin);
    if (blockStart < 0)
        return std::nullopt;
    const qsizetype contentStart = blockStart + begin.size();
    const qsizetype contentEnd = text.indexOf(end, contentStart);
    if (contentEnd < 0)
        return std::nullopt;
    return TSectionRange{blockStart, contentStart, contentEnd, contentEnd + end.size()};
}

void CopyOver(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite an existing file, so the target is removed first. A missing
    // source leaves the target untouched.
    QFile::remove(target);
    QFile::copy(source, target);
}

bool SameFile(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a file that does not exist, so a missing file never counts as
    // the same file.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Section is the marker name in the layout, and Key is the prefix of the INI keys. Visible points
// to the project flag that decides whether the button is shown.
struct TButtonRow {
    const char* Section;
    const char* Key;
    bool TPWButtons::*Visible;
};

// The previous button's section keeps the spelling the layout sets use.
const TButtonRow ButtonRows[] = {
    {"firstpage", "firstpage", &TPWButtons::firstpage},
    {"lastpage", "lastpage", &TPWButtons::firstpage},
    {"previouse", "previous", &TPWButtons::previous},
    {"next", "next", &TPWButtons::previous},
    {"play", "play", &TPWButtons::play},
    {"stop", "stop", &TPWButtons::play},
    {"fullscreen", "fullscreen", &TPWButtons::fullscreen},
    {"exitfullscreen", "exitfullscreen", &TPWButtons::fullscreen},
    {"music", "music", &TPWButtons::music},
    {"mute", "mute", &TPWButtons::music},
    {"print", "print", &TPWButtons::print},
    {"download", "download", &TPWButtons::download},
    {"zoomin", "zoomin", &TPWButtons::zoomin},
    {"zoomout", "zoomout", &TPWButtons::zoomin},
    {"toc", "toc", &TPWButtons::toc},
    {"thumbnail", "thumbnail", &TPWButtons::thumbnail},
    {"bookmarks", "bookmarks", &TPWButtons::bookmarks},
    {"search", "search", &TPWButtons::search},
    {"share", "share", &TPWButtons::share},
};

// Holds the project by reference for a single Fill call. Each Fill step edits the text in place
// and looks its sections up again, so ranges found by one step never outlive the step's own edit.
class TLayoutFiller {
public:
    // FButtonHeight is the caller's height as text. The search box, title, page numbers and
    // language use it. Buttons take their own sizes from the set's INI.
    TLayoutFiller(const TPWProject& project, int buttonHeight)
        : FProject(project), FButtons(*project.navbtn), FButtonHeight(QString::number(buttonHeight)),
          FButtonSet(PlainFileName(project.navbtn->name))
    {
    }

    // Order matters. Bars and the search box are filled before the whole-text margin pass. Values
    // inserted later have '#' escaped, so the margin pass and the section passes cannot create
    // placeholders out of them.
    QString Fill(QString text)
    {
        const TPWNavBar& bar = *FProject.navbar;
        FillSection(text, QStringLiteral("topbar"), [&](const QString& content) {
            return Bar(content, QStringLiteral("top"), bar.usetop, bar.anchors_top, bar.topfile);
        });
        FillSection(text, QStringLiteral("bottombar"), [&](const QString& content) {
            return Bar(content, QStringLiteral("bottom"), bar.usebottom, bar.anchors_bottom, bar.bottomfile);
        });
        FillSection(text, QStringLiteral("searchbox"), [&](const QString& content) {
            return Visible(FillPlaceholders(content, {{QStringLiteral("btnheight"), FButtonHeight}}),
                           FButtons.searchbox);
        });
        // This pass runs over the whole text, including every section not yet filled. Any margin
        // placeholder in a button or title section is replaced here too.
        text = FillPlaceholders(text, {
                                          {QStringLiteral("margin_lt_x"), QString::number(FButtons.margin_lt_x)},
                                          {QStringLiteral("margin_lt_y"), QString::number(FButtons.margin_lt_y)},
                                          {QStringLiteral("margin_lb_x"), QString::number(FButtons.margin_lb_x)},
                                          {QStringLiteral("margin_lb_y"), QString::number(FButtons.margin_lb_y)},
                                          {QStringLiteral("margin_rt_x"), QString::number(FButtons.margin_rt_x)},
                                          {QStringLiteral("margin_rb_x"), QString::number(FButtons.margin_rb_x)},
                                      });
        Buttons(text);
        FillSection(text, QStringLiteral("title"), [&](const QString& content) { return Title(content); });
        FillSection(text, QStringLiteral("pagenum"), [&](const QString& content) { return PageNumbers(content); });
        FillSection(text, QStringLiteral("language"), [&](const QString& content) {
            return FillPlaceholders(content, {{QStringLiteral("btnheight"), FButtonHeight}});
        });
        Logo(text);
        return text;
    }

private:
    // Only the text between the markers is replaced; the markers stay. The range is found anew on
    // each call because earlier replacements shift the offsets.
    template <class Builder> static void FillSection(QString& text, const QString& name, Builder build)
    {
        const std::optional<TSectionRange> range = FindSection(text, name);
        if (!range)
            return;
        const QString content = text.mid(range->ContentStart, range->ContentEnd - range->ContentStart);
        text.replace(range->ContentStart, range->ContentEnd - range->ContentStart, build(content));
    }

    // Only the exact text visible="true" is changed. A template that writes it any other way keeps
    // its visibility.
    static QString Visible(QString content, bool visible)
    {
        return content.replace(VisibleTrue, QStringLiteral("visible=\"%1\"").arg(BoolText(visible)));
    }

    QString Bar(const QString& content, const QString& which, bool used, const QString& anchors,
                const QString& file) const
    {
        // A bar that is not used leaves its section holding just a line break.
        if (!used)
            return LineBreak;
        const TPWNavBar& bar = *FProject.navbar;
        QStringList items = anchors.split(QLatin1Char(','));
        // Anchors are a comma list of at least three terms. The first term gets the left offset
        // and the third gets the right offset subtracted. For example, "0,0,pw" with left 5 and
        // right 8 becomes "0+5,0,pw-8".
        if (items.size() < 3)
            throw PlayerLayoutError(QStringLiteral("The %1 bar's anchors \"%2\" need at least three terms")
                                        .arg(which, anchors)
                                        .toStdString());
        items[0] += QLatin1Char('+') + QString::number(bar.left);
        items[2] += QLatin1Char('-') + QString::number(bar.right);

        TMGUIBackground box;
        if (bar.usefile) {
            const QString set = PlainFileName(bar.name);
            const QString name = PlainFileName(file);
            const QString source = GetNavBarsFolder(true) + set + QLatin1Char('/') + name;
            // A file bar with no set name, no file name or no such picture leaves the template's
            // own content in place rather than raising.
            if (set.isEmpty() || name.isEmpty() || !QFileInfo(source).isFile())
                return content;
            CopyOver(source, GetNavBarFolder(true) + name);
            box.background = QStringLiteral("image(res/navbar/") + name + QLatin1Char(')');
        } else {
            box.background = QStringLiteral("color(") + QString::number(bar.color) + QLatin1Char(')');
        }
        box.scale9grid = bar.scale9grid;
        // At most four anchor terms are written; any further terms are dropped.
        box.anchors = items.mid(0, 4).join(QLatin1Char(','));
        box.height = bar.height;
        box.backgroundrepeat = bar.backgroundrepeat;
        // '#' can only stand in an attribute value here.
        return LineBreak + box.GetXML().replace(QLatin1Char('#'), QStringLiteral("&#35;")) + LineBreak;
    }

    // With an empty set name, this is the sets folder itself, which is why Buttons checks hasSet
    // before taking files from it.
    QString ButtonSetFolder() const { return GetNavButtonSetsFolder(true) + FButtonSet + QLatin1Char('/'); }

    void Buttons(QString& text)
    {
        const QString setFolder = ButtonSetFolder();
        // A set without a name has no folder of its own to take files from.
        const bool hasSet = !FButtonSet.isEmpty();
        // The input picture comes from the set when the set has one. Otherwise the default source
        // is copied, so the target is refreshed on every fill.
        if (hasSet && QFileInfo(setFolder + QStringLiteral("input.png")).isFile())
            CopyOver(setFolder + QStringLiteral("input.png"), GetInputImageFile(true));
        else
            CopyOver(GetInputImageSourceFile(true), GetInputImageFile(true));

        // With no set, the INI is opened on an empty path, so every read below returns its
        // default.
        const TIniFile info(hasSet ? GetNavButtonInfoFile(FButtonSet, true) : QString());
        QStringList copied;
        for (const TButtonRow& row : ButtonRows) {
            FillSection(text, QLatin1String(row.Section), [&](const QString& content) {
                const QString key = QLatin1String(row.Key);
                int width = 0;
                int height = 0;
                const QString size = info.ReadString(InfoSection, key + QStringLiteral("size"), QString());
                const QStringList parts = size.split(QLatin1Char('x'));
                // A size such as "24x20" gives width 24 and height 20. A blank value or one
                // without exactly one 'x' keeps both at 0, and a non-number raises.
                if (!size.trimmed().isEmpty() && parts.size() == 2) {
                    bool widthOk = false;
                    bool heightOk = false;
                    width = parts[0].trimmed().toInt(&widthOk);
                    height = parts[1].trimmed().toInt(&heightOk);
                    if (!widthOk || !heightOk)
                        throw PlayerLayoutError(QStringLiteral("The button size \"%1\" of \"%2\" is no width x height")
                                                    .arg(size, key)
                                                    .toStdString());
                }
                // "0x0" also lands here. Both sizes then come from the set's common width and
                // height, 30 each when missing.
                if (width == 0 && height == 0) {
                    width = info.ReadInteger(InfoSection, QStringLiteral("width"), 30);
                    height = info.ReadInteger(InfoSection, QStringLiteral("height"), 30);
                }
                const QString picture = PlainFileName(info.ReadString(InfoSection, key, QString()));
                if (!picture.isEmpty()) {
                    const QString target = GetNavButtonFolder(true) + picture;
                    // Several buttons may name the same picture. Each target is copied once per
                    // fill.
                    if (!copied.contains(target)) {
                        CopyOver(setFolder + picture, target);
                        copied << target;
                    }
                }
                // Pairs such as lastpage/firstpage and stop/play share one project flag. The
                // second button of each pair is shown or hidden together with the first. An empty
                // picture name still yields the path "res/navbtn/".
                return Visible(FillPlaceholders(content, {{QStringLiteral("btnimg"),
                                                           EscapeLayoutValue(QStringLiteral("res/navbtn/") + picture)},
                                                          {QStringLiteral("btnwidth"), QString::number(width)},
                                                          {QStringLiteral("btnheight"), QString::number(height)}}),
                               FButtons.*row.Visible);
            });
        }
    }

    // Text values are escaped; numbers and booleans are written as they are.
    QString Title(const QString& content) const
    {
        const TPWText& title = *FProject.title;
        return FillPlaceholders(content, {
                                             {QStringLiteral("size"), QString::number(title.size)},
                                             {QStringLiteral("color"), QString::number(title.color)},
                                             {QStringLiteral("value"), EscapeLayoutValue(title.value)},
                                             {QStringLiteral("bold"), BoolText(title.bold)},
                                             {QStringLiteral("italic"), BoolText(title.italic)},
                                             {QStringLiteral("underline"), BoolText(title.underline)},
                                             {QStringLiteral("url"), EscapeLayoutValue(title.url)},
                                             {QStringLiteral("font"), EscapeLayoutValue(title.font)},
                                             {QStringLiteral("btnheight"), FButtonHeight},
                                         });
    }

    QString PageNumbers(const QString& content) const
    {
        const TPWPagination& numbers = *FProject.pagination;
        // When page numbers are off, the section is emptied, but its markers stay.
        if (!numbers.usepagination)
            return QString();
        return FillPlaceholders(content, {
                                             {QStringLiteral("size"), QString::number(numbers.size)},
                                             {QStringLiteral("color"), QString::number(numbers.color)},
                                             {QStringLiteral("bold"), BoolText(numbers.bold)},
                                             {QStringLiteral("italic"), BoolText(numbers.italic)},
                                             {QStringLiteral("underline"), BoolText(numbers.underline)},
                                             {QStringLiteral("font"), EscapeLayoutValue(numbers.font)},
                                             {QStringLiteral("btnheight"), FButtonHeight},
                                         });
    }

    // Pins the logo to a corner of the player, with pw/ph as the player size and w/h as the logo
    // size. An unknown position yields empty anchors.
    static QString LogoAnchors(const QString& position)
    {
        if (position == QLatin1String("logo_left_top"))
            return QStringLiteral("0,0");
        if (position == QLatin1String("logo_left_bottom"))
            return QStringLiteral("0, ph-h");
        if (position == QLatin1String("logo_right_top"))
            return QStringLiteral("pw-w,0");
        if (position == QLatin1String("logo_right_bottom"))
            return QStringLiteral("pw-w,ph-h");
        return QString();
    }

    // The logo's markers go with its block.
    void Logo(QString& text) const
    {
        // Unlike the other sections, the logo block is filled or removed as a whole, markers
        // included, so a second logo block would become the first one found by a later call.
        const std::optional<TSectionRange> range = FindSection(text, QStringLiteral("logo"));
        if (!range)
            return;
        const TPWLogo& logo = *FProject.logo;
        const qsizetype length = range->BlockEnd - range->BlockStart;
        if (!logo.usefile) {
            text.remove(range->BlockStart, length);
            return;
        }
        const QString suffix = QFileInfo(logo.filename).suffix();
        const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
        const QString target = GetLogoFolder(true) + QStringLiteral("logo") + extension;
        // The logo is always stored as "logo" plus the source's extension. A source that already
        // is the target is not copied onto itself, because CopyOver would remove it before
        // copying.
        if (QFileInfo(logo.filename).isFile() && !SameFile(logo.filename, target))
            CopyLogo(logo, target);
        const QString block = text.mid(range->BlockStart, length);
        text.replace(range->BlockStart, length,
                     FillPlaceholders(block, {
                                                 {QStringLiteral("btnimg"),
                                                  EscapeLayoutValue(QStringLiteral("res/other/logo") + extension)},
                                                 {QStringLiteral("btnwidth"), QString::number(logo.width)},
                                                 {QStringLiteral("btnheight"), QString::number(logo.height)},
                                                 {QStringLiteral("url"), EscapeLayoutValue(logo.url)},
                                                 {QStringLiteral("anchors"), LogoAnchors(logo.position)},
                                             }));
    }

    // A picture larger than the logo box is scaled down into it; anything
    // the resizer cannot write is copied as it is.
    static void CopyLogo(const TPWLogo& logo, const QString& target)
    {
        int width = 0;
        int height = 0;
        if (GetImageSize(logo.filename, width, height)) {
            QSize size(width, height);
            // Only a picture larger than a positive box is fitted. A smaller picture, or a box
            // with a zero side, keeps the picture's own size.
            if (logo.width > 0 && logo.height > 0 && (width > logo.width || height > logo.height))
                size = FitSize(width, height, logo.width, logo.height);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // A resize that fails, or a picture whose size cannot be read, falls back to a plain
            // copy.
            if (ResizeImageFile(logo.filename, target, size.width(), size.height(), 0))
                return;
        }
        CopyOver(logo.filename, target);
    }

    // References into the project passed to the constructor. The filler must not outlive it.
    const TPWProject& FProject;
    const TPWButtons& FButtons;
    const QString FButtonHeight;
    const QString FButtonSet;
};

// Matches names such as "UTF-16LE" or "utf-32" in any letter case. These are the encodings that
// get a byte-order mark when written.
bool IsUnicodeWithMark(const QString& encoding)
{
    const QString name = encoding.toUpper();
    return name.startsWith(QLatin1String("UTF-16")) || name.startsWith(QLatin1String("UTF-32"));
}

} // namespace

QString SectionBeginTag(const QString& name)
{
    return QStringLiteral("<!-- ") + name + QStringLiteral(" -->");
}

QString SectionEndTag(const QString& name)
{
    return QStringLiteral("<!-- ") + name + QStringLiteral(" end -->");
}

// The set name is reduced to its last component first. An empty name, such as one given as "..",
// falls back to 30 without reading any file.
int ReadButtonSetHeight(const QString& buttonSet)
{
    const QString set = PlainFileName(buttonSet);
    if (set.isEmpty())
        return 30;
    return TIniFile(GetNavButtonInfoFile(set, true)).ReadInteger(InfoSection, QStringLiteral("height"), 30);
}

QString PlainFileName(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are turned into slashes first, so "..\sets\a.png" gives "a.png". A name ending
    // in a separator gives an empty string.
    QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A drive letter without a separator ("C:x.png") still names another folder.
    last = last.mid(last.lastIndexOf(QLatin1Char(':')) + 1);
    // These two names would point at the folder itself or its parent once joined to a folder.
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

// For example, a tab becomes "&#9;" and "a#b" becomes "a&#35;b". Characters below 0x20 other than
// tab, LF and CR are dropped.
QString EscapeLayoutValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        case '"':
            result += QStringLiteral("&quot;");
            break;
        case '\'':
            result += QStringLiteral("&apos;");
            break;
        case '#':
            result += QStringLiteral("&#35;");
            break;
        case '\t':
        case '\n':
        case '\r':
            // Kept through attribute-value normalisation.
            result += QStringLiteral("&#%1;").arg(c.unicode());
            break;
        default:
            // Other control characters are not allowed in XML at all.
            if (c.unicode() >= 0x20)
                result += c;
            break;
        }
    }
    return result;
}

TLayoutText DecodeLayout(const QByteArray& bytes)
{
    // Passing '<' lets Qt also recognise UTF-16 or UTF-32 text that has no byte-order mark, from
    // how the first character is laid out.
    const std::optional<QStringConverter::Encoding> mark = QStringConverter::encodingForData(bytes, u'<');
    const bool wide = mark && *mark != QStringConverter::Utf8;
    // For 8-bit text, the declaration is plain ASCII, so reading the head as Latin-1 finds it
    // whatever the real encoding is. Wide text must be decoded first, or its zero bytes would hide
    // the declaration.
    const QByteArray head = bytes.left(1024);
    const QString headText = wide ? QStringDecoder(*mark).decode(head) : QString::fromLatin1(head);
    static const QRegularExpression declared(QStringLiteral(R"(<\?xml[^>]*?\bencoding\s*=\s*["']([^"']*)["'])"));
    const QRegularExpressionMatch match = declared.match(headText);

    TLayoutText result;
    if (match.hasMatch())
        result.Encoding = match.captured(1).trimmed();
    else
        result.Encoding =
            wide ? QString::fromLatin1(QStringConverter::nameForEncoding(*mark)) : QStringLiteral("UTF-8");
    // An encoding name that Qt does not know makes the decoder invalid, which raises here before
    // anything is written.
    QStringDecoder decoder(result.Encoding.toLatin1().constData());
    if (!decoder.isValid())
        throw PlayerLayoutError(QStringLiteral("The layout names the encoding \"%1\", which is not known here")
                                    .arg(result.Encoding)
                                    .toStdString());
    result.Text = decoder.decode(bytes);
    // Text that decodes to nothing but whitespace is read again as Latin-1, so the search for '<'
    // still has characters to look at.
    if (result.Text.trimmed().isEmpty())
        result.Text = QString::fromLatin1(bytes);
    // Removing everything before the first '<' also drops a decoded byte-order mark or any stray
    // leading bytes.
    const qsizetype start = result.Text.indexOf(QLatin1Char('<'));
    if (start < 0)
        throw PlayerLayoutError("The layout holds no XML text");
    result.Text.remove(0, start);
    return result;
}

// Worked example: "é" in an ASCII encoding does not come back unchanged, so it is written as
// "&#233;".
QByteArray EncodeLayout(const QString& text, const QString& encoding)
{
    const QByteArray name = encoding.toLatin1();
    const QStringConverter::Flags flags =
        IsUnicodeWithMark(encoding) ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default;
    QStringEncoder encoder(name.constData(), flags);
    if (!encoder.isValid())
        throw PlayerLayoutError(QStringLiteral("The layout names the encoding \"%1\", which is not known here")
                                    .arg(encoding)
                                    .toStdString());
    const QByteArray whole = encoder.encode(text);
    // The decoded round trip must equal the text exactly. An encoder that silently substitutes a
    // character fails this check even when it reports no error.
    if (!encoder.hasError() && QString(QStringDecoder(name.constData()).decode(whole)) == text)
        return whole;

    // Some character does not exist in the encoding: each one that does not
    // come back unchanged is written as a character reference.
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, so its reference carries the full code
        // point rather than two halves.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, length);
        // This encoder is made without the byte-order-mark flag, so testing one character is not
        // disturbed by a mark.
        QStringEncoder single(name.constData());
        const QByteArray bytes = single.encode(one);
        if (!single.hasError() && QString(QStringDecoder(name.constData()).decode(bytes)) == one)
            safe += one;
        else
            safe += QStringLiteral("&#%1;").arg(one.toUcs4().value(0));
        i += length - 1;
    }
    // The text with references is encoded once more, with the byte-order mark when the encoding
    // needs one.
    QStringEncoder again(name.constData(), flags);
    return again.encode(safe);
}

// A new filler is built for each call, so no state is carried from one fill to the next.
QString FillPlayerLayout(const QString& text, const TPWProject& project, int buttonHeight)
{
    return TLayoutFiller(project, buttonHeight).Fill(text);
}

// Pictures are copied into the work tree while the text is filled, before the layout file is
// written, so they stay copied even when writing fails.
void BuildPlayerLayoutFile(const QString& layoutFile, const TPWProject& project, int buttonHeight)
{
    QFile in(layoutFile);
    if (!in.open(QIODevice::ReadOnly))
        throw PlayerLayoutError(QStringLiteral("Cannot read the layout \"%1\"").arg(layoutFile).toStdString());
    const TLayoutText layout = DecodeLayout(in.readAll());
    in.close();
    const QByteArray bytes = EncodeLayout(FillPlayerLayout(layout.Text, project, buttonHeight), layout.Encoding);
    // QSaveFile writes to a temporary file and replaces the layout only on commit. A short write
    // or failed commit leaves the old layout file in place.
    QSaveFile out(layoutFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw PlayerLayoutError(QStringLiteral("Cannot write the layout \"%1\"").arg(layoutFile).toStdString());
}

} // namespace pw
