/*
 * Publishes a book through TPublishThread from a throwaway program folder. The resource folders
 * and the player executable are copied from the real program folder, and the path getters point at
 * the copy while the publish runs. The template and script sources are then copied to their
 * working places, and Execute is called directly. Afterwards the published book is assigned back
 * to the caller's book, so its src values carry the published names.
 */
#include "PublishStandIn.h"

#include "core/FileUtils.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "publish/uPublishThread.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pw::test {

namespace {

void CopyInto(const QString& source, const QString& target)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    // QFile::copy does not overwrite an existing file, so any target is removed first.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString() << " -> " << target.toStdString();
}

// Points the path getters at a folder for one publish and back afterwards.
class TProgramFolderScope {
public:
    explicit TProgramFolderScope(const QString& folder) { SetProgramFolder(folder); }
    ~TProgramFolderScope() { SetProgramFolder(QString()); }
};

} // namespace

void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder, const QString& title)
{
    // A default project that differs only in its tag title, published with kind 0.
    TPWProject project;
    project.tag_title = title;
    PublishBookStandIn(programFolder, book, bookFolder, project);
}

void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder,
                        const TPWProject& project, int kind)
{
    TempFolder program;
    // Both folders are joined to the subpaths without a separator, so each must end with '/'.
    for (const char* folder : {"res/files", "res/other"})
        ASSERT_TRUE(CopyFolderTree(programFolder + folder, program.path() + folder));
    CopyInto(programFolder + "PagewrightPlayer.exe", program.path() + "PagewrightPlayer.exe");
    // Declared after program, so it is destroyed first and the getters are reset before the
    // temporary folder goes. The reset also runs when an ASSERT returns early.
    const TProgramFolderScope scope(program.path());

    CopyInto(GetIndexHtmlSourceFile(true), GetIndexHtmlFile(true));
    CopyInto(GetBookSourceFile(true), GetBookFile(true));
    CopyInto(GetFrameworkSourceFile(true), GetFrameworkFile(true));
    const QDir scripts(programFolder + "res/files/js");
    for (const QString& name : scripts.entryList(QDir::Files))
        CopyInto(scripts.filePath(name), GetJsFolder(true) + name);

    // cleanPath drops a trailing '/', so ".../magazine/" splits into its parent as the target
    // folder and "magazine" as the publication's name.
    const QFileInfo target(QDir::cleanPath(bookFolder));
    TPublishThread publish(nullptr, project, book, target.path(), target.fileName(), kind);
    publish.Execute();
    ASSERT_TRUE(publish.ErrorText().isEmpty()) << publish.ErrorText().toStdString();
    book.Assign(publish.Book());
}

} // namespace pw::test
