#include "core/IniFile.h"

#include "core/CoreError.h"
#include "core/MediaUtils.h"

#include <QFile>
#include <QSaveFile>

namespace pw {

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The name of a "[name]" line (text after "]" is ignored), or a null text.
QString sectionName(const QString& line)
{
    const QString trimmed = trimBlanks(line);
    if (!trimmed.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    return trimBlanks(trimmed.mid(1, close - 1));
}

bool isComment(const QString& trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';'));
}

// Splits "key = value" at the first "="; false for a line without one.
bool splitEntry(const QString& line, QString& key, QString& value)
{
    const QString trimmed = trimBlanks(line);
    if (trimmed.isEmpty() || isComment(trimmed))
        return false;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    key = trimBlanks(trimmed.left(equals));
    value = trimBlanks(trimmed.mid(equals + 1));
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName)
{
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(utf8Bom)) {
        byteOrderMark_ = true;
        bytes.remove(0, utf8Bom.size());
    }
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines_ = text.split(QLatin1Char('\n'));
    // A final line break does not start another line.
    if (!lines_.isEmpty() && lines_.back().isEmpty())
        lines_.removeLast();
}

qsizetype TIniFile::findSection(const QString& section) const
{
    const QString wanted = trimBlanks(section);
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString name = sectionName(lines_.at(i));
        if (!name.isNull() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype TIniFile::findKey(qsizetype sectionLine, const QString& key) const
{
    const QString wanted = trimBlanks(key);
    for (qsizetype i = sectionLine + 1; i < lines_.size(); ++i) {
        if (!sectionName(lines_.at(i)).isNull())
            break;
        QString name;
        QString value;
        if (splitEntry(lines_.at(i), name, value) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const qsizetype sectionLine = findSection(section);
    return sectionLine >= 0 && findKey(sectionLine, key) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype sectionLine = findSection(section);
    if (sectionLine < 0)
        return defaultValue;
    const qsizetype keyLine = findKey(sectionLine, key);
    if (keyLine < 0)
        return defaultValue;
    QString name;
    QString value;
    splitEntry(lines_.at(keyLine), name, value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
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
    return TryParseInteger(text, value) ? value != 0 : defaultValue;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const qsizetype sectionLine = findSection(section);
    if (sectionLine < 0)
        return keys;
    for (qsizetype i = sectionLine + 1; i < lines_.size(); ++i) {
        if (!sectionName(lines_.at(i)).isNull())
            break;
        QString name;
        QString value;
        if (splitEntry(lines_.at(i), name, value) && !keys.contains(name, Qt::CaseInsensitive))
            keys.append(name);
    }
    return keys;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionText = trimBlanks(section);
    const QString keyText = trimBlanks(key);
    // A line break in a name or value would forge further lines.
    auto oneLine = [](QString text) {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    const QString entry = oneLine(keyText) + QLatin1Char('=') + oneLine(value);
    const qsizetype sectionLine = findSection(sectionText);
    if (sectionLine < 0) {
        lines_.append(QLatin1Char('[') + oneLine(sectionText) + QLatin1Char(']'));
        lines_.append(entry);
        return;
    }
    const qsizetype keyLine = findKey(sectionLine, keyText);
    if (keyLine >= 0) {
        QString existingKey;
        QString oldValue;
        splitEntry(lines_.at(keyLine), existingKey, oldValue);
        lines_[keyLine] = existingKey + QLatin1Char('=') + oneLine(value);
        return;
    }
    // After the section's last non-blank line, so blank separators stay
    // between sections.
    qsizetype insertAt = sectionLine + 1;
    for (qsizetype i = sectionLine + 1; i < lines_.size(); ++i) {
        if (!sectionName(lines_.at(i)).isNull())
            break;
        if (!trimBlanks(lines_.at(i)).isEmpty())
            insertAt = i + 1;
    }
    lines_.insert(insertAt, entry);
}

void TIniFile::UpdateFile() const
{
    QByteArray bytes;
    if (byteOrderMark_)
        bytes = utf8Bom;
    for (const QString& line : lines_)
        bytes += line.toUtf8() + "\r\n";
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CoreError("Cannot write the settings file \"" + fileName_.toStdString() +
                        "\": " + file.errorString().toStdString());
}

} // namespace pw
