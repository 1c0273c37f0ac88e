/*
 * Declares the property tables of the project settings classes and of the project root, and moves
 * a whole project between XML and files or streams. Each ClassProps builds its static table once,
 * on first call, by extending its base's table. The order of the builder calls is the order in
 * which SaveToNode writes the child elements. The kind chosen for each field (Unsigned, Integer,
 * Int64, Double, Boolean or text) decides how ProjectValueToText and the project readers convert
 * it. Saving always builds a fresh document; loading hands the parsed document's root to
 * LoadFromNode.
 */
#include "model/PWProject.h"

#include <QIODevice>

#include "model/XMLDoc.h"

namespace pw {

PW_DEFINE_PERSISTENT_CLASS(TPWText)
PW_DEFINE_PERSISTENT_CLASS(TPWPagination)
PW_DEFINE_PERSISTENT_CLASS(TPWNavBar)
PW_DEFINE_PERSISTENT_CLASS(TPWBasicBg)
PW_DEFINE_PERSISTENT_CLASS(TPWBackground)
PW_DEFINE_PERSISTENT_CLASS(TPWLogo)
PW_DEFINE_PERSISTENT_CLASS(TPWBasicFile)
PW_DEFINE_PERSISTENT_CLASS(TPWToc)
PW_DEFINE_PERSISTENT_CLASS(TPWPreloader)
PW_DEFINE_PERSISTENT_CLASS(TPWButtons)
PW_DEFINE_PERSISTENT_CLASS(TPWProject)

// ---------------------------------------------------------------- TPWText

TPWText::TPWText(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWText::ClassProps()
{
    using C = TPWText;
    // "color" is Unsigned, so a colour with the top bit set is written negative: 0x80000000
    // becomes "-2147483648" and reads back through the signed reading to the same bits. "size" is
    // a plain Integer, and the text entries get no conversion of their own in this file.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .Text("value", &C::value)
                                          .Unsigned("color", &C::color)
                                          .Integer("size", &C::size)
                                          .Text("font", &C::font)
                                          .Boolean("bold", &C::bold)
                                          .Boolean("italic", &C::italic)
                                          .Boolean("underline", &C::underline)
                                          .Text("url", &C::url)
                                          .Build();
    return list;
}

// ---------------------------------------------------------------- TPWPagination

TPWPagination::TPWPagination(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWPagination::ClassProps()
{
    using C = TPWPagination;
    // The same styling fields as TPWText under the same names, but without "value" or "url".
    // "usepagination" leads the table, so it is the first child written.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .Boolean("usepagination", &C::usepagination)
                                          .Unsigned("color", &C::color)
                                          .Integer("size", &C::size)
                                          .Text("font", &C::font)
                                          .Boolean("bold", &C::bold)
                                          .Boolean("italic", &C::italic)
                                          .Boolean("underline", &C::underline)
                                          .Build();
    return list;
}

// ---------------------------------------------------------------- TPWNavBar

TPWNavBar::TPWNavBar(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWNavBar::ClassProps()
{
    using C = TPWNavBar;
    // "pos_" is an Integer while "size_" is Unsigned, so the two are converted differently. A size
    // of 3000000000 is written as "-1294967296" and read back to 3000000000, while pos_ goes
    // through the shared Integer text unchanged.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .Boolean("usetop", &C::usetop)
                                          .Boolean("usebottom", &C::usebottom)
                                          .Boolean("usefile", &C::usefile)
                                          .Unsigned("color", &C::color)
                                          .WideText("name", &C::name)
                                          .WideText("topfile", &C::topfile)
                                          .WideText("bottomfile", &C::bottomfile)
                                          .Integer("height", &C::height)
                                          .Text("scale9grid", &C::scale9grid)
                                          .Boolean("backgroundrepeat", &C::backgroundrepeat)
                                          .Text("anchors_top", &C::anchors_top)
                                          .Text("anchors_bottom", &C::anchors_bottom)
                                          .Integer("left", &C::left)
                                          .Integer("right", &C::right)
                                          .Integer("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

// ---------------------------------------------------------------- TPWBasicBg, TPWBackground

TPWBasicBg::TPWBasicBg(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWBasicBg::ClassProps()
{
    using C = TPWBasicBg;
    // "alpha" is the only Double. It is saved with "." and read with either separator, so "0,5"
    // loads as 0.5; in a child element, a text that does not convert loads as 0 rather than
    // raising. "color" and "color2" take the signed 32-bit reinterpretation.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .Boolean("usefile", &C::usefile)
                                          .Boolean("usegradient", &C::usegradient)
                                          .Text("gradienttype", &C::gradienttype)
                                          .Unsigned("color", &C::color)
                                          .Unsigned("color2", &C::color2)
                                          .WideText("filename", &C::filename)
                                          .WideText("filenamesrc", &C::filenamesrc)
                                          .Boolean("backgroundrepeat", &C::backgroundrepeat)
                                          .Text("scale9grid", &C::scale9grid)
                                          .Text("filltype", &C::filltype)
                                          .Integer("width", &C::width)
                                          .Integer("height", &C::height)
                                          .Double("alpha", &C::alpha)
                                          .Text("anchors", &C::anchors)
                                          .Integer("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

// No construction work beyond TPWBasicBg's.
TPWBackground::TPWBackground(TMPersistent* owner) : TPWBasicBg(owner)
{
}

// ---------------------------------------------------------------- TPWLogo

TPWLogo::TPWLogo(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWLogo::ClassProps()
{
    using C = TPWLogo;
    // Unlike TPWNavBar and TPWBasicBg, "pos_" is Unsigned here, so both "pos_" and "size_" are
    // written as signed 32-bit texts and read back through the signed reading.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .Boolean("usefile", &C::usefile)
                                          .WideText("filename", &C::filename)
                                          .Text("position", &C::position)
                                          .Integer("width", &C::width)
                                          .Integer("height", &C::height)
                                          .Text("url", &C::url)
                                          .Unsigned("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

// ---------------------------------------------------------------- TPWBasicFile, TPWToc, TPWPreloader

TPWBasicFile::TPWBasicFile(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWBasicFile::ClassProps()
{
    using C = TPWBasicFile;
    // Holds just a WideText file name plus "pos_" and "size_", both Unsigned, so values above
    // 2147483647 appear negative in the XML.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .WideText("filename", &C::filename)
                                          .Unsigned("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

// TPWToc and TPWPreloader add nothing to TPWBasicFile's construction.
TPWToc::TPWToc(TMPersistent* owner) : TPWBasicFile(owner)
{
}

TPWPreloader::TPWPreloader(TMPersistent* owner) : TPWBasicFile(owner)
{
}

// ---------------------------------------------------------------- TPWButtons

TPWButtons::TPWButtons(TMPersistent* owner) : TPWBasicProject(owner)
{
}

const TPropertyList& TPWButtons::ClassProps()
{
    using C = TPWButtons;
    // The margin and key entries are Integers, written through the shared Integer text, so
    // negative margins round-trip as written. Only "pos_" and "size_" take the signed 32-bit
    // reinterpretation. Every Boolean is written as "True" or "False" by ProjectValueToText.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .WideText("name", &C::name)
                                          .Integer("margin_lt_x", &C::margin_lt_x)
                                          .Integer("margin_lt_y", &C::margin_lt_y)
                                          .Integer("margin_lb_x", &C::margin_lb_x)
                                          .Integer("margin_lb_y", &C::margin_lb_y)
                                          .Integer("margin_rt_x", &C::margin_rt_x)
                                          .Integer("margin_rb_x", &C::margin_rb_x)
                                          .Boolean("firstpage", &C::firstpage)
                                          .Boolean("previous", &C::previous)
                                          .Boolean("play", &C::play)
                                          .Boolean("thumbnail", &C::thumbnail)
                                          .Boolean("fullscreen", &C::fullscreen)
                                          .Boolean("music", &C::music)
                                          .Boolean("print", &C::print)
                                          .Boolean("toc", &C::toc)
                                          .Boolean("zoomin", &C::zoomin)
                                          .Boolean("share", &C::share)
                                          .Boolean("download", &C::download)
                                          .Boolean("bookmarks", &C::bookmarks)
                                          .Boolean("email", &C::email)
                                          .Boolean("search", &C::search)
                                          .Boolean("searchbox", &C::searchbox)
                                          .Boolean("usekey", &C::usekey)
                                          .Integer("keyfullscreen", &C::keyfullscreen)
                                          .Integer("keyprevpage", &C::keyprevpage)
                                          .Integer("keynextpage", &C::keynextpage)
                                          .Integer("keyfirstpage", &C::keyfirstpage)
                                          .Integer("keylastpage", &C::keylastpage)
                                          .Integer("keyzoomin", &C::keyzoomin)
                                          .Integer("keyzoomout", &C::keyzoomout)
                                          .Unsigned("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

// ---------------------------------------------------------------- TPWProject

TPWProject::TPWProject(TMPersistent* owner) : TPWBasicProject(owner)
{
    // Runs in the constructor, after the base is built, so the Object entries (title, pagination,
    // navbar, navbtn, background, preloader, logo, toc) are handled from construction on.
    // SaveObjectProp writes an empty child element for any of them whose held object is null.
    CreateObjectProps(*this);
}

const TPropertyList& TPWProject::ClassProps()
{
    using C = TPWProject;
    // Object entries are interleaved with scalars, so each nested settings element is written at
    // its own place in this order rather than grouped at the end. "videoskincolor" is Int64, not
    // Unsigned, so it skips the signed 32-bit reinterpretation and a colour with the top bit set
    // stays positive in the text. The Double entries accept "." or "," when read. The pos_/size_
    // pairs are Unsigned and may appear negative.
    static const TPropertyList list = TPropBuilder<C>(TPWBasicProject::ClassProps())
                                          .WideText("templatename", &C::templatename)
                                          .WideText("videoskin", &C::videoskin)
                                          .Int64("videoskincolor", &C::videoskincolor)
                                          .Integer("pagewidth", &C::pagewidth)
                                          .Integer("pageheight", &C::pageheight)
                                          .Object("title", &C::title)
                                          .Object("pagination", &C::pagination)
                                          .Boolean("right2left", &C::right2left)
                                          .Boolean("hardcover", &C::hardcover)
                                          .Boolean("hardpage", &C::hardpage)
                                          .Double("pagethickness", &C::pagethickness)
                                          .Double("spinecurvature", &C::spinecurvature)
                                          .Text("gaaccount", &C::gaaccount)
                                          .Boolean("landscape", &C::landscape)
                                          .Boolean("canclose", &C::canclose)
                                          .Boolean("centercovor", &C::centercovor)
                                          .Object("navbar", &C::navbar)
                                          .Object("navbtn", &C::navbtn)
                                          .Object("background", &C::background)
                                          .Boolean("usepassword", &C::usepassword)
                                          .Text("password", &C::password)
                                          .Text("dragarea", &C::dragarea)
                                          .Text("dragrange", &C::dragrange)
                                          .Double("slidedelay", &C::slidedelay)
                                          .Boolean("sliderepeat", &C::sliderepeat)
                                          .Boolean("slidestart", &C::slidestart)
                                          .Boolean("handcursor", &C::handcursor)
                                          .Text("layoutfile", &C::layoutfile)
                                          .Object("preloader", &C::preloader)
                                          .Object("logo", &C::logo)
                                          .Object("toc", &C::toc)
                                          .Boolean("bgsound", &C::bgsound)
                                          .Boolean("pagesound", &C::pagesound)
                                          .Unsigned("pos_bookinfo_", &C::pos_bookinfo_)
                                          .Unsigned("size_bookinfo_", &C::size_bookinfo_)
                                          .Unsigned("pos_mag_", &C::pos_mag_)
                                          .Unsigned("size_mag_", &C::size_mag_)
                                          .Unsigned("pos_toolbar_", &C::pos_toolbar_)
                                          .Unsigned("size_toolbar_", &C::size_toolbar_)
                                          .Unsigned("pos_input_", &C::pos_input_)
                                          .Unsigned("size_input_", &C::size_input_)
                                          .Unsigned("pos_vs_", &C::pos_vs_)
                                          .Unsigned("size_vs_", &C::size_vs_)
                                          .Unsigned("pos_thumbswf_", &C::pos_thumbswf_)
                                          .Unsigned("size_thumbswf_", &C::size_thumbswf_)
                                          .Boolean("fullscreenopened", &C::fullscreenopened)
                                          .WideText("tag_title", &C::tag_title)
                                          .WideText("tag_keywords", &C::tag_keywords)
                                          .WideText("tag_description", &C::tag_description)
                                          .WideText("tag_generator", &C::tag_generator)
                                          .WideText("exetitle", &C::exetitle)
                                          .Build();
    return list;
}

namespace {

void BuildProjectDocument(const TPWProject& project, pugi::xml_document& doc)
{
    InitXMLDocument(doc);
    // The root element is named "project"; neither load method checks the root's name.
    project.SaveToNode(doc.append_child("project"));
}

} // namespace

void TPWProject::SaveToFile(const QString& fileName)
{
    pugi::xml_document doc;
    BuildProjectDocument(*this, doc);
    SaveXMLDocumentToFile(doc, fileName);
    // Reached only after SaveXMLDocumentToFile returns, so a save that raises leaves the previous
    // file name in place.
    FXMLFileName = fileName;
}

void TPWProject::SaveToStream(QIODevice& stream) const
{
    pugi::xml_document doc;
    BuildProjectDocument(*this, doc);
    // Unlike SaveToFile, FXMLFileName is left untouched, and the method stays const.
    SaveXMLDocumentToDevice(doc, stream);
}

void TPWProject::LoadFromFile(const QString& fileName)
{
    pugi::xml_document doc;
    LoadXMLDocumentFromFile(doc, fileName);
    // Set before the settings are read, so if LoadFromNode raises, the name already points at the
    // new file while the project holds a mix of old and newly read values.
    FXMLFileName = fileName;
    // Whatever the root element is named, its attributes and children are applied to this project.
    LoadFromNode(doc.document_element());
}

void TPWProject::LoadFromStream(QIODevice& stream)
{
    pugi::xml_document doc;
    // Takes everything from the device's current position to its end. The stored file name is left
    // as it was.
    LoadXMLDocumentFromBytes(doc, stream.readAll());
    LoadFromNode(doc.document_element());
}

} // namespace pw
