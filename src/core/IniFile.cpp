/*
 * Reads an INI file into memory as a list of lines and answers lookups and edits on that list; the
 * disk is not touched again until UpdateFile writes every line back. Section and key names are
 * trimmed of blanks and matched ignoring case. A key belongs to the section above it up to the
 * next section line, and the first matching section and key win. Comments, blank lines and other
 * lines are kept as they are, so a write changes or inserts only the one line it concerns. A UTF-8
 * byte order mark found on reading is written back.
 */
#include "core/IniFile.h"

#include "core/CoreError.h"
#include "core/MediaUtils.h"

#include <QFile>
#include <QSaveFile>

namespace pw {

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

bool IsBlank(QChar c)
{
    // Only space and tab count as blanks, unlike QString::trimmed, so other whitespace stays part
    // of a name or value.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The name of a "[name]" line (text after "]" is ignored), or a null text.
QString SectionName(const QString& line)
{
    const QString trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    // Blanks inside the brackets are trimmed: "  [ Main ] x" gives "Main".
    return TrimBlanks(trimmed.mid(1, close - 1));
}

bool IsComment(const QString& trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';'));
}

// Splits "key = value" at the first "="; false for a line without one.
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    const QString trimmed = TrimBlanks(line);
    // Only ';' starts a comment, so a line such as "#a=b" is read as the key "#a".
    if (trimmed.isEmpty() || IsComment(trimmed))
        return false;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    key = TrimBlanks(trimmed.left(equals));
    value = TrimBlanks(trimmed.mid(equals + 1));
    // One pair of matching quotes around a value is removed: "'a b'" gives a b, while a value
    // opened with '"' and closed with "'" stays as written.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
    QFile file(FFileName);
    // A file that cannot be opened leaves FLines empty, so reads give their defaults and
    // UpdateFile writes a new file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(utf8Bom)) {
        FByteOrderMark = true;
        bytes.remove(0, utf8Bom.size());
    }
    QString text = QString::fromUtf8(bytes);
    // CR LF and a lone CR both become LF, so line endings from any platform split into the same
    // lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FLines = text.split(QLatin1Char('\n'));
    // A final line break does not start another line.
    if (!FLines.isEmpty() && FLines.back().isEmpty())
        FLines.removeLast();
}

qsizetype TIniFile::FindSection(const QString& section) const
{
    const QString wanted = TrimBlanks(section);
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString name = SectionName(FLines.at(i));
        // A null name marks a line that is no section line; the first section with a matching name
        // is taken.
        if (!name.isNull() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype TIniFile::FindKey(qsizetype sectionLine, const QString& key) const
{
    const QString wanted = TrimBlanks(key);
    for (qsizetype i = sectionLine + 1; i < FLines.size(); ++i) {
        // A section line ends the search, so a key is found only in its own section.
        if (!SectionName(FLines.at(i)).isNull())
            break;
        QString name;
        QString value;
        if (SplitEntry(FLines.at(i), name, value) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const qsizetype sectionLine = FindSection(section);
    return sectionLine >= 0 && FindKey(sectionLine, key) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype sectionLine = FindSection(section);
    if (sectionLine < 0)
        return defaultValue;
    const qsizetype keyLine = FindKey(sectionLine, key);
    if (keyLine < 0)
        return defaultValue;
    QString name;
    QString value;
    // keyLine was found by a successful SplitEntry on the same line, so this call fills value.
    SplitEntry(FLines.at(keyLine), name, value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    // defaultValue comes back whenever TryParseInteger rejects the text; a missing key is read as
    // an empty text.
    return TryParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int value = 0;
    // Besides "true" and "false" in any case, an integer is accepted: "0" gives false and "2"
    // gives true.
    return TryParseInteger(text, value) ? value != 0 : defaultValue;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const qsizetype sectionLine = FindSection(section);
    if (sectionLine < 0)
        return keys;
    for (qsizetype i = sectionLine + 1; i < FLines.size(); ++i) {
        if (!SectionName(FLines.at(i)).isNull())
            break;
        QString name;
        QString value;
        // Each key is listed once, in file order; a key repeated with other letter case keeps its
        // first spelling.
        if (SplitEntry(FLines.at(i), name, value) && !keys.contains(name, Qt::CaseInsensitive))
            keys.append(name);
    }
    return keys;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionText = TrimBlanks(section);
    const QString keyText = TrimBlanks(key);
    // A line break in a name or value would forge further lines.
    auto oneLine = [](QString text) {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    // The entry is written with no blanks around '='.
    const QString entry = oneLine(keyText) + QLatin1Char('=') + oneLine(value);
    const qsizetype sectionLine = FindSection(sectionText);
    if (sectionLine < 0) {
        // A missing section is appended at the end together with its first entry.
        FLines.append(QLatin1Char('[') + oneLine(sectionText) + QLatin1Char(']'));
        FLines.append(entry);
        return;
    }
    const qsizetype keyLine = FindKey(sectionLine, keyText);
    if (keyLine >= 0) {
        QString existingKey;
        QString oldValue;
        SplitEntry(FLines.at(keyLine), existingKey, oldValue);
        // Only the value is replaced; the key keeps its spelling from the file, while old blanks
        // around '=' and any quotes around the old value are lost.
        FLines[keyLine] = existingKey + QLatin1Char('=') + oneLine(value);
        return;
    }
    // After the section's last non-blank line, so blank separators stay
    // between sections.
    qsizetype insertAt = sectionLine + 1;
    for (qsizetype i = sectionLine + 1; i < FLines.size(); ++i) {
        if (!SectionName(FLines.at(i)).isNull())
            break;
        if (!TrimBlanks(FLines.at(i)).isEmpty())
            insertAt = i + 1;
    }
    FLines.insert(insertAt, entry);
}

void TIniFile::UpdateFile() const
{
    QByteArray bytes;
    // The mark is written only when the file being read had one.
    if (FByteOrderMark)
        bytes = utf8Bom;
    for (const QString& line : FLines)
        bytes += line.toUtf8() + "\r\n";
    QSaveFile file(FFileName);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old settings file
    // whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CoreError("Cannot write the settings file \"" + FFileName.toStdString() +
                        "\": " + file.errorString().toStdString());
}

} // namespace pw
