#pragma once

#include <QString>
#include <QStringList>

namespace pw {

// An INI file read and written by the Windows rules, which Qt's QSettings
// does not follow: section and key names ignore letter case, values are
// trimmed and lose one pair of enclosing quotes, the first of two equal
// sections or keys counts, and every other line (comments, blank lines,
// unknown text) is kept as it was. Lines are written with CR LF; text is
// UTF-8 (a leading byte-order mark is kept).
class TIniFile {
public:
    // Reads the file when it exists; an unreadable or missing file gives an
    // empty one.
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return FFileName; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value read as TryParseInteger reads it; the default when it is not
    // a whole number.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // "True"/"False" in any letter case, or an integer (0 is false).
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // Key names of a section in file order.
    QStringList ReadSection(const QString& section) const;

    // Replaces the first line of the key in the section, or adds the key
    // after the section's last entry, or adds the section at the end.
    // Changes stay in memory until UpdateFile.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Writes the lines back; raises CoreError when the file cannot be
    // written.
    void UpdateFile() const;

private:
    // Index of the "[section]" line, or -1.
    qsizetype FindSection(const QString& section) const;
    // Index of the key's line inside the section starting at sectionLine, or -1.
    qsizetype FindKey(qsizetype sectionLine, const QString& key) const;

    QString FFileName;
    QStringList FLines;
    bool FByteOrderMark = false;
};

} // namespace pw
