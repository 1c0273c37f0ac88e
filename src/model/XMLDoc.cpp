/*
 * Holds the pugixml plumbing shared by the model's files. InitXMLDocument gives a document its
 * declaration. XMLDocumentBytes serializes it through TByteWriter into one indented UTF-8
 * QByteArray, and the device and file savers both write exactly those bytes. Loading goes from
 * file to bytes to load_buffer, and a parse failure or a document without an element becomes
 * ModelError. ToXMLText and FromXMLText convert strings at the pugixml boundary.
 */
#include "model/XMLDoc.h"

#include <sstream>

#include <QFile>
#include <QIODevice>

#include "model/ModelError.h"

namespace pw {

namespace {

// pugixml may call write many times for one document; each chunk is appended, so Bytes ends as the
// whole output.
struct TByteWriter : pugi::xml_writer {
    QByteArray Bytes;
    void write(const void* data, size_t size) override
    {
        Bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// Takes a single code point. The surrogate range D800 to DFFF falls in none of the ranges, and
// neither do FFFE and FFFF. For example, 0x1 and 0xFFFE are rejected, while 0x9 and 0x10000 pass.
bool XMLCanHold(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string ToXMLText(const QString& text)
{
    // Copied only when a character is replaced.
    QString held = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (!XMLCanHold(text[i].unicode()))
            held[i] = QChar::ReplacementCharacter;
    }
    return held.toStdString();
}

void InitXMLDocument(pugi::xml_document& doc)
{
    // reset drops any earlier content, so a reused document starts with only the declaration.
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

QByteArray XMLDocumentBytes(const pugi::xml_document& doc)
{
    TByteWriter writer;
    // Indents with two spaces and writes UTF-8 whatever the source encoding was.
    doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    return writer.Bytes;
}

void SaveXMLDocumentToDevice(const pugi::xml_document& doc, QIODevice& device)
{
    const QByteArray bytes = XMLDocumentBytes(doc);
    // A short write counts as a failure, as does a failed one (-1 never equals a size).
    if (device.write(bytes) != bytes.size())
        throw ModelError(QStringLiteral("Cannot write the XML: %1").arg(device.errorString()));
}

void SaveXMLDocumentToFile(const pugi::xml_document& doc, const QString& path)
{
    QFile file(path);
    // Truncate keeps the tail of a longer old file from remaining after shorter new content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ModelError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    SaveXMLDocumentToDevice(doc, file);
    // QFile buffers its writes, so an error may show only at flush.
    if (!file.flush())
        throw ModelError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

void LoadXMLDocumentFromBytes(pugi::xml_document& doc, const QByteArray& data)
{
    // A setting whose whole text is blanks is written as such and must read
    // back as such; blanks between elements are still dropped.
    const pugi::xml_parse_result result =
        doc.load_buffer(data.constData(), static_cast<size_t>(data.size()),
                        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!result)
        throw ModelError(QStringLiteral("XML error: %1 at offset %2")
                             .arg(QString::fromUtf8(result.description()))
                             .arg(result.offset));
    // Data that is only a declaration or comments can parse and still lack a root element.
    if (!doc.document_element())
        throw ModelError(QStringLiteral("XML error: the document has no element"));
}

void LoadXMLDocumentFromFile(pugi::xml_document& doc, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ModelError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    LoadXMLDocumentFromBytes(doc, file.readAll());
}

QString XMLNodeText(const pugi::xml_node& node)
{
    std::ostringstream out;
    // format_raw puts the node on one line with no indentation. Printing a node rather than the
    // document writes no declaration.
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

} // namespace pw
