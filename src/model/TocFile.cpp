/*
 * Reads and writes the table of contents as XML through the XMLDoc helpers. Loading parses bytes
 * or a file into a pugixml document, then walks the root's element children recursively into
 * TTocItem trees. Saving builds a fresh document with the declaration and a "toc" root holding
 * nested "item" elements. AppendTocItems loads the existing file, adds the new entries after the
 * old ones and rewrites the whole file, so entries are never merged in place.
 */
#include "model/TocFile.h"

#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "model/ModelError.h"
#include "model/XMLDoc.h"

#include <QDir>
#include <QFileInfo>

namespace pw {

namespace {

// The root's children are at depth 0. An entry at depth 62 still gets its children read, at depth
// 63. The children of a depth-63 entry are dropped, so with MaxTocDepth 64 there are at most 64
// levels.
void ReadItems(const pugi::xml_node& node, TTocItems& items, int depth)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        TTocItem item;
        item.value = FromXMLText(child.attribute("value").value());
        // A missing attribute gives pugixml's empty string, so item.page keeps its default 0
        // unless the text parses.
        int page = 0;
        if (TryParseInteger(FromXMLText(child.attribute("page").value()), page))
            item.page = page;
        // Any child node triggers this, a text node included. Such an entry reads no children but
        // still logs when it is at the depth limit.
        if (child.first_child()) {
            if (depth + 1 < MaxTocDepth)
                ReadItems(child, item.Items, depth + 1);
            else
                LogError(QStringLiteral("[Outline] Contents nested too deep, cut at: ") + item.value);
        }
        items.append(std::move(item));
    }
}

void WriteItems(pugi::xml_node parent, const TTocItems& items)
{
    for (const TTocItem& item : items) {
        pugi::xml_node element = parent.append_child("item");
        element.append_attribute("page").set_value(item.page);
        element.append_attribute("value").set_value(ToXMLText(item.value).c_str());
        WriteItems(element, item.Items);
    }
}

TTocItems ItemsOf(const pugi::xml_document& doc)
{
    TTocItems items;
    ReadItems(doc.document_element(), items, 0);
    return items;
}

void BuildDocument(pugi::xml_document& doc, const TTocItems& items)
{
    InitXMLDocument(doc);
    WriteItems(doc.append_child("toc"), items);
}

} // namespace

TTocItems TocItemsFromBytes(const QByteArray& data)
{
    pugi::xml_document doc;
    LoadXMLDocumentFromBytes(doc, data);
    return ItemsOf(doc);
}

TTocItems LoadTocFile(const QString& path)
{
    pugi::xml_document doc;
    LoadXMLDocumentFromFile(doc, path);
    return ItemsOf(doc);
}

QByteArray TocToBytes(const TTocItems& items)
{
    pugi::xml_document doc;
    BuildDocument(doc, items);
    return XMLDocumentBytes(doc);
}

void SaveTocFile(const TTocItems& items, const QString& path)
{
    pugi::xml_document doc;
    BuildDocument(doc, items);
    // The folder is made first so a path in a new folder can be saved. If mkpath fails, the error
    // comes from the open in SaveXMLDocumentToFile.
    QDir().mkpath(QFileInfo(path).path());
    SaveXMLDocumentToFile(doc, path);
}

bool AppendTocItems(const QString& path, const TTocItems& items)
{
    TTocItems all;
    if (QFileInfo::exists(path)) {
        try {
            all = LoadTocFile(path);
        } catch (const ModelError& error) {
            LogError(QStringLiteral("[Contents] The contents file is left as it is: ") + error.Message());
            return false;
        }
    }
    // The old entries come first and the new ones follow in their given order. A missing file
    // starts from an empty list.
    all += items;
    SaveTocFile(all, path);
    return true;
}

} // namespace pw
