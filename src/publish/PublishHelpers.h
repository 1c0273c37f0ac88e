#pragma once

// The routines that publishing, the publish end window and the preview
// build share: the book XML merged into the player's data movie, the
// book's search index, and the external archiver.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pw {

class TMBook;
class TPWText;

// Writes filesFolder + "res/other/mag.swf": the shipped data movie, a
// 32-bit big-endian field holding the shipped movie's byte length (so a
// reader finds where the XML starts from either end), the book XML, and
// the XML's byte length, big-endian. Never raises: a failure is logged and
// gives false.
bool MergeMagazineXML(const QByteArray& bookXml, const QString& filesFolder);

// The book data script "js/bookdata.js" of a files folder: the same book
// XML as the data movie and the book's title, for the reader of a page
// opened from disk, where browsers refuse to fetch the data movie. It
// defines window.pagewrightBookData = {xml, title, titleColor, titleUrl}.
// The texts are JavaScript string literals in printable ASCII: quotes,
// backslashes, "<", ">", "&" and the characters outside it are \u escapes,
// so no text can end the string or the script.
QByteArray BookDataScript(const QByteArray& bookXml, const TPWText& title);
// Writes BookDataScript to filesFolder + "js/bookdata.js"; false (logged)
// when it cannot be written.
bool WriteBookDataScript(const QByteArray& bookXml, const TPWText& title, const QString& filesFolder);
// A text as a JavaScript string literal, escaped as BookDataScript says.
QByteArray ScriptStringLiteral(const QString& text);

// The search index of the book's first chapter as one line: each page's
// text with line breaks as blanks, each page followed by a form feed and a
// spread page by a second one (one more in front when the book opens with
// a spread page), so the index keeps in step with the player's page
// numbers. Pages whose text file is missing give only their form feeds.
QByteArray SearchText(const TMBook& book);
// Writes SearchText to the work folder's "files/res/other/search.txt", or
// to fileName when given; false when it cannot be written.
bool WriteSearchText(const TMBook& book, const QString& fileName = QString());

// The archiver's arguments: "a -r -m0 -ibck -inul", the archive, and the
// file when fileName is not blank.
QStringList ArchiverArguments(const QString& fileName, const QString& archive);
// Runs the archiver hidden in workingFolder (never by changing this
// process's current folder) and waits for it. With an empty fileName it
// packs workingFolder recursively. Returns the archiver's exit code, or -1
// when it could not be started or crashed (logged).
int ArchiveFiles(const QString& archiver, const QString& fileName, const QString& archive,
                 const QString& workingFolder);

} // namespace pw
