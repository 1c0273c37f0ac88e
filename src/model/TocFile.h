#pragma once

// The book's table of contents file "toc.xml": root "toc", nested "item"
// elements with the attributes "page" and "value". The PDF import, the media
// import and the page list's contents tree all read and write it here.

#include <QByteArray>
#include <QList>
#include <QString>

namespace pw {

struct TTocItem {
    // The 1-based target page, 0 when the entry has none.
    int page = 0;
    QString value;
    QList<TTocItem> Items;
};
using TTocItems = QList<TTocItem>;

// Entries nested deeper than this are cut off there with a log line: the
// file is read recursively.
inline constexpr int MaxTocDepth = 64;

// Every child element of the root is an entry, whatever its name; a page
// that is not a number reads as 0. Raise ModelError for XML that does not
// parse.
TTocItems TocItemsFromBytes(const QByteArray& data);
// Raise ModelError for a file that cannot be read or does not parse.
TTocItems LoadTocFile(const QString& path);

// The file's bytes: declaration with encoding UTF-8, indented.
QByteArray TocToBytes(const TTocItems& items);
// Raise ModelError when the file cannot be written; creates its folder.
void SaveTocFile(const TTocItems& items, const QString& path);

// Appends entries after those already in the file, or starts the file.
// A file that does not read is left as it is: false, with a log line.
// Raise ModelError when the file cannot be written.
bool AppendTocItems(const QString& path, const TTocItems& items);

} // namespace pw
