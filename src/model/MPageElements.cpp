/*
 * Gives each page-element class its list of published properties and maps element names to classes
 * in both directions. Each ClassProps builds its list once and extends the list of the class it
 * builds on, so inherited attributes are written before a class's own. The file-based elements
 * share src, thumb and their pos/size fields; txt and area build directly on the visual list.
 * SetSrc names a file element "img" or "gif" from its file extension. When loading, ItemClassFor
 * maps a child element's name back to a class. The two path helpers serve SetSrc's extension test.
 */
#include "model/MPageElements.h"

#include <cstring>

namespace pw {

PW_DEFINE_PERSISTENT_CLASS(TMBasicPageElement)
PW_DEFINE_PERSISTENT_CLASS(TBasicVisualPageElement)
PW_DEFINE_PERSISTENT_CLASS(TBasicVisualPageFileElement)
PW_DEFINE_PERSISTENT_CLASS(TMImg)
PW_DEFINE_PERSISTENT_CLASS(TMGif)
PW_DEFINE_PERSISTENT_CLASS(TMSnd)
PW_DEFINE_PERSISTENT_CLASS(TMVid)
PW_DEFINE_PERSISTENT_CLASS(TMTxt)
PW_DEFINE_PERSISTENT_CLASS(TMArea)
PW_DEFINE_PERSISTENT_CLASS(TBasicVisualPageElements)

const TPropertyList& TBasicVisualPageElement::ClassProps()
{
    using C = TBasicVisualPageElement;
    // Shared by every visual element: position, size, the orgwd/orght pair, rotation, scale and
    // mouse handling, written in this order before any subclass's own attributes.
    static const TPropertyList list = TPropBuilder<C>(TMBasicPageElement::ClassProps())
                                          .Integer("left", &C::left)
                                          .Integer("top", &C::top)
                                          .Integer("width", &C::width)
                                          .Integer("height", &C::height)
                                          .Integer("orgwd", &C::orgwd)
                                          .Integer("orght", &C::orght)
                                          .Integer("rotation", &C::rotation)
                                          .Double("scaleX", &C::scaleX)
                                          .Double("scaleY", &C::scaleY)
                                          .Boolean("mouseenabled", &C::mouseenabled)
                                          .Build();
    return list;
}

const TPropertyList& TBasicVisualPageFileElement::ClassProps()
{
    using C = TBasicVisualPageFileElement;
    // "src" is registered with SetSrc as its setter, so a load that sets src also renames the
    // element.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageElement::ClassProps())
                                          .WideText("src", &C::FSrc, &C::SetSrc)
                                          .WideText("thumb", &C::thumb)
                                          .Unsigned("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Unsigned("pos_thumb_", &C::pos_thumb_)
                                          .Unsigned("size_thumb_", &C::size_thumb_)
                                          .Build();
    return list;
}

void TBasicVisualPageFileElement::SetSrc(const QString& value)
{
    FSrc = value;
    // The slashes are turned into backslashes first because ExtractFileExt stops only at a
    // backslash or a colon. Without this, "dir.v2/file" would yield ".v2/file". The test ignores
    // case: "pics/a.GIF" gives ".GIF", then ".gif", then "gif". "a.gif.png" and a src with no
    // extension both give "img".
    const bool gif = ExtractFileExt(SrcToBackslashPath(value)).toLower() == QLatin1String(".gif");
    SetElementName(gif ? QStringLiteral("gif") : QStringLiteral("img"));
}

const TPropertyList& TMImg::ClassProps()
{
    using C = TMImg;
    // Adds the picture options and the link settings. The presence of a "linktype" attribute is
    // what ItemClassFor uses to read a "gif" element back as a picture.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageFileElement::ClassProps())
                                          .Boolean("keepar", &C::keepar)
                                          .Boolean("yt", &C::yt)
                                          .Boolean("aa", &C::aa)
                                          .Boolean("rasterize", &C::rasterize)
                                          .Boolean("sameappdomain", &C::sameappdomain)
                                          .Boolean("samesecdomain", &C::samesecdomain)
                                          .Text("url", &C::url)
                                          .Text("target", &C::target)
                                          .Text("linktype", &C::linktype)
                                          .Integer("page", &C::page)
                                          .Text("email", &C::email)
                                          .Build();
    return list;
}

const TPropertyList& TMGif::ClassProps()
{
    // A GIF element differs from the file base only by "cache". It has no link properties.
    static const TPropertyList list =
        TPropBuilder<TMGif>(TBasicVisualPageFileElement::ClassProps()).Boolean("cache", &TMGif::cache).Build();
    return list;
}

const TPropertyList& TMSnd::ClassProps()
{
    using C = TMSnd;
    // Sound playback timing and repeat options, placed after the shared file attributes.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageFileElement::ClassProps())
                                          .Integer("delay", &C::delay)
                                          .Integer("fade", &C::fade)
                                          .Boolean("loop", &C::loop)
                                          .Boolean("onlywhenactive", &C::onlywhenactive)
                                          .Boolean("restart", &C::restart)
                                          .Build();
    return list;
}

const TPropertyList& TMVid::ClassProps()
{
    using C = TMVid;
    // Video has the sound options plus autoplay, its controls and a preview, which has its own
    // pos/size pair.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageFileElement::ClassProps())
                                          .Boolean("autoplay", &C::autoplay)
                                          .Integer("delay", &C::delay)
                                          .Integer("fade", &C::fade)
                                          .Text("gui", &C::gui)
                                          .Int64("guicolor", &C::guicolor)
                                          .Boolean("loop", &C::loop)
                                          .Boolean("nopause", &C::nopause)
                                          .Boolean("onlywhenactive", &C::onlywhenactive)
                                          .Text("preview", &C::preview)
                                          .Boolean("restart", &C::restart)
                                          .Unsigned("pos_pre_", &C::pos_pre_)
                                          .Unsigned("size_pre_", &C::size_pre_)
                                          .Build();
    return list;
}

const TPropertyList& TMTxt::ClassProps()
{
    using C = TMTxt;
    // Built on the visual list, not the file list, so a text element has no src, thumb or file
    // pos/size fields.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageElement::ClassProps())
                                          .Text("align", &C::align)
                                          .Unsigned("color", &C::color)
                                          .Text("content", &C::content)
                                          .Boolean("rasterize", &C::rasterize)
                                          .Boolean("selectable", &C::selectable)
                                          .Boolean("bold", &C::bold)
                                          .Boolean("italic", &C::italic)
                                          .Boolean("underline", &C::underline)
                                          .Integer("size", &C::size)
                                          .Text("font", &C::font)
                                          .Text("url", &C::url)
                                          .Text("target", &C::target)
                                          .Text("linktype", &C::linktype)
                                          .Integer("page", &C::page)
                                          .Text("email", &C::email)
                                          .Build();
    return list;
}

const TPropertyList& TMArea::ClassProps()
{
    using C = TMArea;
    // orgWidth and orgHeight are published as doubles alongside the inherited integer orgwd and
    // orght. Both pairs are written.
    static const TPropertyList list = TPropBuilder<C>(TBasicVisualPageElement::ClassProps())
                                          .Text("url", &C::url)
                                          .Text("target", &C::target)
                                          .Text("linktype", &C::linktype)
                                          .Integer("page", &C::page)
                                          .Text("email", &C::email)
                                          .Unsigned("bgcolor", &C::bgcolor)
                                          .Double("alpha", &C::alpha)
                                          .Double("orgWidth", &C::orgWidth)
                                          .Double("orgHeight", &C::orgHeight)
                                          .Build();
    return list;
}

TBasicVisualPageElements::TBasicVisualPageElements(TMPersistent* owner) : TMBasicObjects(owner)
{
    // The fallback for child names that ItemClassFor does not know. Such an element still loads,
    // as the visual base class, and only that class's properties apply.
    ItemClass = &TBasicVisualPageElement::StaticClass();
}

const TMClassInfo& TBasicVisualPageElements::ItemClassFor(const pugi::xml_node& element) const
{
    // pugixml gives an empty string, not null, for an unnamed node, so each strcmp is defined. The
    // comparisons are exact and case-sensitive, so "IMG" falls through to the fallback.
    const char* name = element.name();
    if (std::strcmp(name, "img") == 0)
        return TMImg::StaticClass();
    if (std::strcmp(name, "snd") == 0)
        return TMSnd::StaticClass();
    if (std::strcmp(name, "vid") == 0)
        return TMVid::StaticClass();
    if (std::strcmp(name, "gif") == 0) {
        // A picture element whose file is a GIF is written as "gif"; its
        // link settings show it was a picture, and reloading it as one
        // keeps them.
        return element.attribute("linktype") ? TMImg::StaticClass() : TMGif::StaticClass();
    }
    if (std::strcmp(name, "area") == 0)
        return TMArea::StaticClass();
    if (std::strcmp(name, "txt") == 0)
        return TMTxt::StaticClass();
    return *ItemClass;
}

QString SrcToBackslashPath(const QString& path)
{
    QString result = path;
    // Works on a copy, so the caller's path is unchanged. Every '/' becomes '\'.
    return result.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString ExtractFileExt(const QString& path)
{
    // Scans from the end for the last dot and returns it with everything after it. "a.b.jpg" gives
    // ".jpg", "file." gives "." and ".hidden" gives ".hidden".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('.'))
            return path.mid(i);
        // A backslash or a colon before any dot means the last path part has no extension.
        // "C:\d.x\file" therefore gives an empty result rather than ".x\file".
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    // Also reached for an empty path, where the loop never runs.
    return QString();
}

} // namespace pw
