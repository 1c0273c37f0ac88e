/*
 * Defines the book-model classes: pages, page lists, chapters, chapter lists and the book. Each
 * class publishes its properties through a ClassProps list that extends TMBasicObject's list, and
 * a save writes its scalar attributes in that order. Every book save builds a pugixml document
 * with the root "book" and fills it through SaveToNode with a save mode the caller chooses. Bytes,
 * files and streams all go through that path. Loads parse a document and pass its root element to
 * LoadFromNode. TMPages::MovePages reorders pages by inserting copies and then deleting the
 * originals.
 */
#include "model/MBook.h"

#include <algorithm>

#include <QIODevice>

#include "core/MediaUtils.h"
#include "model/ModelError.h"
#include "model/XMLDoc.h"

namespace pw {

PW_DEFINE_PERSISTENT_CLASS(TMPage)
PW_DEFINE_PERSISTENT_CLASS(TMPages)
PW_DEFINE_PERSISTENT_CLASS(TMChapter)
PW_DEFINE_PERSISTENT_CLASS(TMChapters)
PW_DEFINE_PERSISTENT_CLASS(TMBook)

QString NewBookUID()
{
    // Called from the TMBook constructor's initializer, so each new book gets its own uid. A later
    // load replaces it only when the XML carries a uid attribute.
    return NewGUIDString();
}

// ---------------------------------------------------------------------- TMPage

TMPage::TMPage(TMPersistent* owner) : TMBasicObject(owner)
{
    CreateObjectProps(*this);
    // Matches the default FIsSimplePage of false. SetIsSimplePage switches the name between "page"
    // and "spreadpage".
    SetElementName(QStringLiteral("page"));
}

const TPropertyList& TMPage::ClassProps()
{
    using C = TMPage;
    // Built once, on the first call, as a function-local static. The order of the entries is the
    // order of the attributes in a save. "isSimplePage" is registered with its setter, so setting
    // it through the property list also renames the element. "elem" is an object property, so it
    // becomes a child element rather than an attribute.
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Boolean("isSimplePage", &C::FIsSimplePage, &C::SetIsSimplePage)
                                          .Int64("bgcolor", &C::bgcolor)
                                          .Double("foldfx", &C::foldfx)
                                          .Double("shadows", &C::shadows)
                                          .Boolean("stiff", &C::stiff)
                                          .Boolean("turningenabled", &C::turningenabled)
                                          .Text("print", &C::print)
                                          .Text("searchtxt", &C::searchtxt)
                                          .Text("download", &C::download)
                                          .Object("elem", &C::elem)
                                          .Unsigned("pos_print_", &C::pos_print_)
                                          .Unsigned("size_print_", &C::size_print_)
                                          .Unsigned("pos_search_", &C::pos_search_)
                                          .Unsigned("size_search_", &C::size_search_)
                                          .Unsigned("pos_download_", &C::pos_download_)
                                          .Unsigned("size_download_", &C::size_download_)
                                          .Build();
    return list;
}

void TMPage::SetIsSimplePage(bool value)
{
    // Registered as the property setter in ClassProps, so the flag and the element name never
    // drift apart, whether the change comes from code or from the property list.
    FIsSimplePage = value;
    SetElementName(value ? QStringLiteral("spreadpage") : QStringLiteral("page"));
}

void TMPage::SaveToFile(const QString& path, TBookSaveMode mode) const
{
    pugi::xml_document doc;
    InitXMLDocument(doc);
    // The root is always "page", even for a spread page. The "spreadpage" name matters only where
    // a page is written as a list item.
    SaveToNode(doc.append_child("page"), mode);
    SaveXMLDocumentToFile(doc, path);
}

QString TMPage::GetXML(TBookSaveMode mode) const
{
    // Uses the same fixed root as SaveToFile, so a spread page's XML also starts with "page".
    return TMBasicObject::GetXML(QStringLiteral("page"), mode);
}

// --------------------------------------------------------------------- TMPages

TMPages::TMPages(TMPersistent* owner) : TMBasicObjects(owner)
{
    // Replaces the base list's default item class, so AddNew and loading make TMPage items instead
    // of plain TMBasicObject ones.
    ItemClass = &TMPage::StaticClass();
}

void TMPages::MovePages(const QStringList& indexes, int target)
{
    // Every index is checked before the list changes.
    QStringList sorted = indexes;
    // The deletions below assume that sources ascend, because they run from the last source down.
    // The header promises the moved pages keep ascending order.
    SortNumeric(sorted);
    std::vector<int> sources;
    for (const QString& text : sorted) {
        int index = 0;
        // Every parse and every range check happens before the list is touched. A bad text such as
        // "x" or "-1" raises and leaves all pages where they were.
        if (!TryParseInteger(text, index))
            throw ModelError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        CheckIndex(index);
        // A page listed twice is moved once; deleting it twice would free
        // a page that was never copied.
        if (std::find(sources.begin(), sources.end(), index) == sources.end())
            sources.push_back(index);
    }
    // Target may equal Count(), which appends the moved pages at the end. An empty index list
    // still checks the target and then changes nothing.
    if (target < 0 || target > Count())
        throw ModelError(QStringLiteral("List index out of bounds (%1)").arg(target));

    // All copies are taken before any insert, so GetItem(index) still reads the original
    // positions.
    std::vector<std::unique_ptr<TMBasicObject>> copies;
    for (int index : sources) {
        std::unique_ptr<TMBasicObject> copy = CreateItem(*ItemClass);
        copy->Assign(*GetItem(index));
        copies.push_back(std::move(copy));
    }
    const int n = static_cast<int>(copies.size());
    // Each copy is inserted at the same target, starting from the last one. The first copy
    // therefore ends up first and the order stays ascending.
    for (int k = n - 1; k >= 0; --k)
        Insert(target, std::move(copies[static_cast<size_t>(k)]));
    // Worked example: pages A B C D E, indexes "3" and "1", target 2. Sources are [1, 3]. After
    // the inserts the list is A B B' D' C D E, with n = 2. Source 3 is not below 2, so position 5
    // (D) is deleted. Source 1 is below 2, so position 1 (B) is deleted. The result is A B' D' C
    // E.
    for (int k = n - 1; k >= 0; --k) {
        const int index = sources[static_cast<size_t>(k)];
        // Sources before the target keep their index. Sources at or after it have moved up by n
        // because the copies were inserted in front of them. Going from the highest source down
        // keeps the lower indexes valid.
        Delete(index < target ? index : index + n);
    }
}

// ------------------------------------------------------------------- TMChapter

TMChapter::TMChapter(TMPersistent* owner) : TMBasicObject(owner)
{
    CreateObjectProps(*this);
}

const TPropertyList& TMChapter::ClassProps()
{
    using C = TMChapter;
    // "Pages" is an object property, so the chapter writes its pages as a child element named
    // "Pages". The other entries become attributes.
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Object("Pages", &C::Pages)
                                          .WideText("bgsound", &C::bgsound)
                                          .Integer("fade", &C::fade)
                                          .Int64("bgcolor", &C::bgcolor)
                                          .Unsigned("pos_", &C::pos_)
                                          .Unsigned("size_", &C::size_)
                                          .Build();
    return list;
}

TMChapters::TMChapters(TMPersistent* owner) : TMBasicObjects(owner)
{
    // Loading a chapter list makes one TMChapter for each child element.
    ItemClass = &TMChapter::StaticClass();
}

// ---------------------------------------------------------------------- TMBook

TMBook::TMBook(TMPersistent* owner) : TMBasicObject(owner), uid(NewBookUID())
{
    CreateObjectProps(*this);
}

const TPropertyList& TMBook::ClassProps()
{
    using C = TMBook;
    // "background", "Chapters" and "langpos" are object properties and become child elements of
    // "book". Every other entry is an attribute written in this order, with uid first.
    static const TPropertyList list = TPropBuilder<C>(TMBasicObject::ClassProps())
                                          .Text("uid", &C::uid)
                                          .Text("asulextension", &C::asulextension)
                                          .Int64("bgcolor", &C::bgcolor)
                                          .Double("foldfx", &C::foldfx)
                                          .Text("plugins", &C::plugins)
                                          .Text("guipath", &C::guipath)
                                          .Text("gaaccount", &C::gaaccount)
                                          .Text("lang", &C::lang)
                                          .Boolean("handcursor", &C::handcursor)
                                          .Boolean("ltr", &C::ltr)
                                          .Double("pagethickness", &C::pagethickness)
                                          .Boolean("pagepreview", &C::pagepreview)
                                          .Boolean("pagesounds", &C::pagesounds)
                                          .Integer("pagewidth", &C::pagewidth)
                                          .Integer("pageheight", &C::pageheight)
                                          .Boolean("reflection", &C::reflection)
                                          .Double("reflectionalpha", &C::reflectionalpha)
                                          .Integer("rotate", &C::rotate)
                                          .Integer("startpage", &C::startpage)
                                          .Double("slidedelay", &C::slidedelay)
                                          .Boolean("sliderepeat", &C::sliderepeat)
                                          .Boolean("slidestart", &C::slidestart)
                                          .Boolean("centercovers", &C::centercovers)
                                          .Boolean("cornerhint", &C::cornerhint)
                                          .Text("pluginpath", &C::pluginpath)
                                          .Double("dragspeed", &C::dragspeed)
                                          .Text("dragarea", &C::dragarea)
                                          .Text("dragrange", &C::dragrange)
                                          .Double("zoominit", &C::zoominit)
                                          .Double("zoomminscale", &C::zoomminscale)
                                          .Double("zoommaxscale", &C::zoommaxscale)
                                          .Boolean("zoomliquidscaling", &C::zoomliquidscaling)
                                          .Text("zoomsnap", &C::zoomsnap)
                                          .Boolean("zoomwheel", &C::zoomwheel)
                                          .Double("spinecurvature", &C::spinecurvature)
                                          .Integer("maxloaded", &C::maxloaded)
                                          .Boolean("bggradient", &C::bggradient)
                                          .Text("password", &C::password)
                                          .Boolean("simplepage", &C::simplepage)
                                          .Text("searchindex", &C::searchindex)
                                          .Boolean("searchclear", &C::searchclear)
                                          .Integer("printmaxpages", &C::printmaxpages)
                                          .Integer("printthumbsperpage", &C::printthumbsperpage)
                                          .Boolean("printselectcurrent", &C::printselectcurrent)
                                          .Boolean("printstretch", &C::printstretch)
                                          .Integer("keyfullscreen", &C::keyfullscreen)
                                          .Integer("keyprevpage", &C::keyprevpage)
                                          .Integer("keynextpage", &C::keynextpage)
                                          .Integer("keyfirstpage", &C::keyfirstpage)
                                          .Integer("keylastpage", &C::keylastpage)
                                          .Integer("keyzoomin", &C::keyzoomin)
                                          .Integer("keyzoomout", &C::keyzoomout)
                                          .Boolean("fullscreenopened", &C::fullscreenopened)
                                          .Text("langpath", &C::langpath)
                                          .Text("download", &C::download)
                                          .Object("background", &C::background)
                                          .Object("Chapters", &C::Chapters)
                                          .Unsigned("pos_search_", &C::pos_search_)
                                          .Unsigned("size_search_", &C::size_search_)
                                          .Unsigned("pos_download_", &C::pos_download_)
                                          .Unsigned("size_download_", &C::size_download_)
                                          .Object("langpos", &C::langpos)
                                          .Build();
    return list;
}

// The only save with a caller-chosen mode. SaveToStream and SaveToPlayerStream pass fixed modes
// here, so neither reads the global BookSaveMode.
QByteArray TMBook::SaveToBytes(TBookSaveMode mode) const
{
    pugi::xml_document doc;
    InitXMLDocument(doc);
    SaveToNode(doc.append_child("book"), mode);
    return XMLDocumentBytes(doc);
}

void TMBook::SaveToFile(const QString& path) const
{
    pugi::xml_document doc;
    InitXMLDocument(doc);
    // Always the project form, whatever BookSaveMode holds.
    SaveToNode(doc.append_child("book"), bsmProject);
    SaveXMLDocumentToFile(doc, path);
}

namespace {

void WriteAll(QIODevice& stream, const QByteArray& bytes)
{
    // Any byte count other than the full size raises, whether write returned -1 or fewer bytes.
    // Bytes written before a short write stay on the device.
    if (stream.write(bytes) != bytes.size())
        throw ModelError(QStringLiteral("Cannot write the book XML: %1").arg(stream.errorString()));
}

} // namespace

void TMBook::SaveToStream(QIODevice& stream) const
{
    // Project form, written at the stream's current position.
    WriteAll(stream, SaveToBytes(bsmProject));
}

void TMBook::SaveToPlayerStream(QIODevice& stream) const
{
    // Player form: the same properties as the project form, but lists are written without their
    // wrapping element.
    WriteAll(stream, SaveToBytes(bsmPlayer));
}

void TMBook::LoadFromBytes(const QByteArray& data)
{
    pugi::xml_document doc;
    LoadXMLDocumentFromBytes(doc, data);
    // The root element is passed on whatever its name is. No book state is cleared first, so
    // attributes the document omits keep their current values.
    LoadFromNode(doc.document_element());
}

void TMBook::LoadFromFile(const QString& path)
{
    pugi::xml_document doc;
    LoadXMLDocumentFromFile(doc, path);
    LoadFromNode(doc.document_element());
}

void TMBook::LoadFromStream(QIODevice& stream)
{
    // readAll takes everything from the current position to the end, and the whole stream is held
    // in memory before parsing.
    LoadFromBytes(stream.readAll());
}

} // namespace pw
