#pragma once

// The XML document settings of every file the model writes: declaration
// version 1.0 with encoding UTF-8, elements indented, UTF-8 bytes.

#include <pugixml.hpp>

#include <QByteArray>
#include <QString>
#include <string>

class QIODevice;

namespace pw {

// Empties the document and gives it the declaration.
void InitXMLDocument(pugi::xml_document& doc);

QByteArray XMLDocumentBytes(const pugi::xml_document& doc);
// Raise ModelError when the file or device cannot be written.
void SaveXMLDocumentToFile(const pugi::xml_document& doc, const QString& path);
void SaveXMLDocumentToDevice(const pugi::xml_document& doc, QIODevice& device);

// Parse with the encoding detected from the data; raise ModelError for
// XML that does not parse, for a file that cannot be read and for a
// document without an element.
void LoadXMLDocumentFromBytes(pugi::xml_document& doc, const QByteArray& data);
void LoadXMLDocumentFromFile(pugi::xml_document& doc, const QString& path);

// An element's XML on one line, without declaration.
QString XMLNodeText(const pugi::xml_node& node);

// The text as UTF-8 for an XML document. Characters that XML 1.0 cannot
// hold (control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF and lone surrogates) become U+FFFD: written as character
// references they would still make the file unreadable to other parsers.
std::string ToXMLText(const QString& text);
inline QString FromXMLText(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace pw
