#pragma once

// The player's layout file ("toolbar.swf" of a layout set): an XML text
// whose marked sections and ###name### placeholders the project settings
// fill. Sections are marked "<!-- name -->" ... "<!-- name end -->".

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace pw {

class TPWProject;

// A layout that cannot be filled or written; the file is then left as it was.
class PlayerLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString SectionBeginTag(const QString& name);
QString SectionEndTag(const QString& name);

// The "height" of section "info" in the button set's "info.ini", 30 when
// the file or the key is missing.
int ReadButtonSetHeight(const QString& buttonSet);

// The last component of a set or file name that comes from a project,
// theme or INI file, so that it cannot leave the folder it is joined to;
// empty for ".", ".." and names that end in a separator.
QString PlainFileName(const QString& name);

// Text made safe for an attribute value of the layout. '#' is written as a
// character reference too, so that no value can form a placeholder.
QString EscapeLayoutValue(const QString& value);

struct TLayoutText {
    QString Text;
    // The encoding the file declares, "UTF-8" when it names none.
    QString Encoding;
};

// Decodes by the encoding the XML declaration names (a byte-order mark
// tells how to read the declaration) and drops what stands before the
// first "<". Raises for an unknown encoding or a text without "<".
TLayoutText DecodeLayout(const QByteArray& bytes);
// Encodes in the named encoding; characters it cannot hold become numeric
// character references. UTF-16 and UTF-32 get their byte-order mark.
QByteArray EncodeLayout(const QString& text, const QString& encoding);

// Fills every section of the layout text from the project and copies the
// pictures the filled text names into the work tree.
QString FillPlayerLayout(const QString& text, const TPWProject& project, int buttonHeight);

// Reads, fills and rewrites the layout file in its own encoding. Raises
// PlayerLayoutError and leaves the file untouched when anything fails.
void BuildPlayerLayoutFile(const QString& layoutFile, const TPWProject& project, int buttonHeight);

} // namespace pw
