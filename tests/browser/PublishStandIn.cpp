#include "PublishStandIn.h"

#include "model/MBook.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

namespace pw::test {

namespace {

QByteArray BigEndian32(qsizetype value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(value), bytes.data());
    return bytes;
}

void CopyInto(const QString& source, const QString& target)
{
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString() << " -> " << target.toStdString();
}

} // namespace

void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder, const QString& title)
{
    const QString files = bookFolder + "/files/";
    for (const char* folder : {"js", "res/pages", "res/other"})
        ASSERT_TRUE(QDir().mkpath(files + folder));

    QString html = QString::fromUtf8(ReadFileBytes(programFolder + "res/files/index.html"));
    html.replace("###Title###", title);
    WriteFileBytes(bookFolder + "/index.html", html.toUtf8());
    const QDir scripts(programFolder + "res/files/js");
    for (const QString& name : scripts.entryList(QDir::Files))
        CopyInto(scripts.filePath(name), files + "js/" + name);
    for (const char* movie : {"book.swf", "framework.swf"})
        if (QFileInfo::exists(programFolder + "res/files/" + movie))
            CopyInto(programFolder + "res/files/" + movie, files + movie);

    TMPages& pages = *book.Chapters->GetItem(0)->Pages;
    for (int p = 0; p < pages.Count(); ++p) {
        TBasicVisualPageElements& elements = *pages.GetItem(p)->elem;
        for (int i = 0; i < elements.Count(); ++i) {
            auto* element = dynamic_cast<TBasicVisualPageFileElement*>(elements.GetItem(i));
            if (!element || element->Src().isEmpty())
                continue;
            const QString number = QString::number(p + 1).rightJustified(3, '0');
            const QString name = "page_" + number + (i > 0 ? "_elem_" + QString::number(i) : QString()) + "." +
                                 QFileInfo(element->Src()).suffix();
            CopyInto(element->Src(), files + "res/pages/" + name);
            element->SetSrc("res/pages/" + name);
        }
    }

    const QByteArray shipped = ReadFileBytes(programFolder + "res/other/mag.swf");
    ASSERT_FALSE(shipped.isEmpty());
    QBuffer xml;
    xml.open(QIODevice::WriteOnly);
    book.SaveToPlayerStream(xml);
    WriteFileBytes(files + "res/other/mag.swf",
                   shipped + BigEndian32(shipped.size()) + xml.data() + BigEndian32(xml.data().size()));
}

} // namespace pw::test
