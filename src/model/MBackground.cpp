/*
 * Declares the property lists of the background, language-position and skin box classes and how
 * two of them write their XML. Each ClassProps builds its list once, starting from the base
 * class's list and adding name-to-member entries, which the base class uses to load and save
 * attributes. TMBox leaves out values equal to its defaults through its own filter, while TMGUIBox
 * writes its box element without a default filter but with either its grid or its repeat flag.
 */
#include "model/MBackground.h"

#include <exception>

#include "model/PropText.h"
#include "model/XMLDoc.h"

namespace pw {

PW_DEFINE_PERSISTENT_CLASS(TMBox)
PW_DEFINE_PERSISTENT_CLASS(TMBackground)
PW_DEFINE_PERSISTENT_CLASS(TMLangPos)
PW_DEFINE_PERSISTENT_CLASS(TMBasicGUI)
PW_DEFINE_PERSISTENT_CLASS(TMGUIBox)
PW_DEFINE_PERSISTENT_CLASS(TMGUIBackground)

const TPropertyList& TMBox::ClassProps()
{
    using C = TMBox;
    // A function-local static built on the first call; the order of the entries is the order the
    // attributes are written in.
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Text("anchors", &C::anchors)
                                          .Integer("width", &C::width)
                                          .Integer("height", &C::height)
                                          .Text("background", &C::background)
                                          .Boolean("backgroundrepeat", &C::backgroundrepeat)
                                          .Text("scale9grid", &C::scale9grid)
                                          .Double("alpha", &C::alpha)
                                          .Integer("pos", &C::pos)
                                          .Build();
    return list;
}

void TMBox::SaveToNode(pugi::xml_node element, TBookSaveMode mode) const
{
    // A lambda without captures converts to the function pointer SavePropsToNode takes. Example:
    // width 0 and alpha 1.0 write no attribute when their texts are "0" and "1", while anchors,
    // background and pos are written whatever their value.
    SavePropsToNode(element, mode, [](const QString& name, const QString& text) {
        return (name == QLatin1String("width") && text == QLatin1String("0")) ||
               (name == QLatin1String("height") && text == QLatin1String("0")) ||
               (name == QLatin1String("backgroundrepeat") && text == QLatin1String("false")) ||
               (name == QLatin1String("scale9grid") && text.isEmpty()) ||
               (name == QLatin1String("alpha") && text == QLatin1String("1"));
    });
}

TMBackground::TMBackground(TMPersistent* owner) : TMBasicObject(owner)
{
    CreateObjectProps(*this);
}

const TPropertyList& TMBackground::ClassProps()
{
    // The single entry is an object property: saving writes it as a child element named "box"
    // instead of an attribute.
    static const TPropertyList list =
        TPropBuilder<TMBackground>(TMBasicObject::ClassProps()).Object("box", &TMBackground::box).Build();
    return list;
}

const TPropertyList& TMLangPos::ClassProps()
{
    using C = TMLangPos;
    // Twelve text entries, then a position and a size for each of the same twelve names, 36
    // entries in all. TMLangPos saves through the base filter, so an empty password is left out
    // while pos_password and size_password, matched by full name, are still written.
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Text("bookmarkbox", &C::bookmarkbox)
                                          .Text("download", &C::download)
                                          .Text("magazine", &C::magazine)
                                          .Text("password", &C::password)
                                          .Text("print", &C::print)
                                          .Text("searchbox", &C::searchbox)
                                          .Text("share", &C::share)
                                          .Text("slideshow", &C::slideshow)
                                          .Text("thumbnails", &C::thumbnails)
                                          .Text("toc", &C::toc)
                                          .Text("toolbar", &C::toolbar)
                                          .Text("zoom", &C::zoom)
                                          .Unsigned("pos_bookmarkbox", &C::pos_bookmarkbox)
                                          .Unsigned("size_bookmarkbox", &C::size_bookmarkbox)
                                          .Unsigned("pos_download", &C::pos_download)
                                          .Unsigned("size_download", &C::size_download)
                                          .Unsigned("pos_magazine", &C::pos_magazine)
                                          .Unsigned("size_magazine", &C::size_magazine)
                                          .Unsigned("pos_password", &C::pos_password)
                                          .Unsigned("size_password", &C::size_password)
                                          .Unsigned("pos_print", &C::pos_print)
                                          .Unsigned("size_print", &C::size_print)
                                          .Unsigned("pos_searchbox", &C::pos_searchbox)
                                          .Unsigned("size_searchbox", &C::size_searchbox)
                                          .Unsigned("pos_share", &C::pos_share)
                                          .Unsigned("size_share", &C::size_share)
                                          .Unsigned("pos_slideshow", &C::pos_slideshow)
                                          .Unsigned("size_slideshow", &C::size_slideshow)
                                          .Unsigned("pos_thumbnails", &C::pos_thumbnails)
                                          .Unsigned("size_thumbnails", &C::size_thumbnails)
                                          .Unsigned("pos_toc", &C::pos_toc)
                                          .Unsigned("size_toc", &C::size_toc)
                                          .Unsigned("pos_toolbar", &C::pos_toolbar)
                                          .Unsigned("size_toolbar", &C::size_toolbar)
                                          .Unsigned("pos_zoom", &C::pos_zoom)
                                          .Unsigned("size_zoom", &C::size_zoom)
                                          .Build();
    return list;
}

const TPropertyList& TMBasicGUI::ClassProps()
{
    using C = TMBasicGUI;
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Integer("width", &C::width)
                                          .Integer("height", &C::height)
                                          .Text("background", &C::background)
                                          .Build();
    return list;
}

const TPropertyList& TMGUIBox::ClassProps()
{
    using C = TMGUIBox;
    // Starts from TMBasicGUI's list, so width, height and background come before this class's own
    // three entries.
    static const TPropertyList list = TPropBuilder<C>(TMBasicGUI::ClassProps())
                                          .Text("anchors", &C::anchors)
                                          .Text("scale9grid", &C::scale9grid)
                                          .Boolean("backgroundrepeat", &C::backgroundrepeat)
                                          .Build();
    return list;
}

void TMGUIBox::SaveBoxToNode(pugi::xml_node element) const
{
    // Unlike TMBox, no value is compared with a default; each non-object property is written apart
    // from the one the repeat rule drops. Example: backgroundrepeat true writes the flag and skips
    // scale9grid, even when the grid text is set.
    for (const TPropertyInfo& prop : Props()) {
        if (prop.IsObject())
            continue;
        try {
            const QString name = QString::fromLatin1(prop.Name);
            if (name == QLatin1String("scale9grid") && backgroundrepeat)
                continue;
            if (name == QLatin1String("backgroundrepeat") && !backgroundrepeat)
                continue;
            // SaveXMLAttr overwrites an attribute the element already has, so writing into a
            // filled element gives no duplicates.
            SaveXMLAttr(element, name, PropValueToText(prop.Get(*this)));
        } catch (const std::exception&) {
            // One value that cannot be written must not cost the rest.
        }
    }
}

QString TMGUIBox::GetXML() const
{
    // A throwaway document holds the box element only while its text is taken.
    pugi::xml_document doc;
    pugi::xml_node box = doc.append_child("box");
    SaveBoxToNode(box);
    return XMLNodeText(box);
}

} // namespace pw
