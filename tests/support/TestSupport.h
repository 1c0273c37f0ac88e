#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pw::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    // Absolute path with a trailing '/'.
    QString path() const;
    QString file(const QString& name) const { return path() + name; }

private:
    QTemporaryDir FDir;
};

QByteArray ReadFileBytes(const QString& fileName);
void WriteFileBytes(const QString& fileName, const QByteArray& bytes);

// Runs the ffmpeg program on one of its generated sources ("-f lavfi" comes
// first) to make a picture or video fixture; false when it fails.
bool RunFFmpeg(const QStringList& arguments);

} // namespace pw::test
