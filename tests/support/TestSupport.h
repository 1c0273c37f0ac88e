#pragma once

#include <QByteArray>
#include <QString>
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

} // namespace pw::test
