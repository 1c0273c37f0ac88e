/*
 * Sets up a new book and project with the window's starting values and applies theme files to a
 * project. ApplyTheme first tries ApplyFeatureTheme, which reads the theme only for its template
 * name and changes one project setting or the page marking. Any other name falls through to
 * ApplyFullTheme, which replaces the whole project by one built from the theme.
 */
#include "app/MainDefaults.h"

#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"

namespace pw {

TMChapter* InitBookDefaults(TMBook& book)
{
    TMChapter* chapter = book.Chapters->Add();
    book.plugins = QStringLiteral("download, share, bookmarkbox, keyboardnavigation, googleanalytics, swfaddress, "
                                  "password, searchbox, toc, pdflinks, toolbar, print, slideshow, links, "
                                  "backgroundsounds, javascript, keyboardnavigation, thumbnails");
    // The search file path is stored with forward slashes, so a path written as "a\b" is kept as
    // "a/b".
    book.searchindex = GetSearchFile(false).replace(QLatin1Char('\\'), QLatin1Char('/'));
    book.langpath = QStringLiteral("res/languages/");
    return chapter;
}

std::unique_ptr<TPWProject> CreateDefaultProject()
{
    auto project = std::make_unique<TPWProject>();
    project->preloader->filename = QStringLiteral("tunnel.swf");
    project->toc->filename = GetTocFile(false);
    return project;
}

void ApplyFullTheme(std::unique_ptr<TPWProject>& project, const QString& themeFile)
{
    // The theme is loaded into a fresh default project, not into the old one. The swap comes last,
    // so a LoadFromFile that raises leaves the caller's project as it was.
    auto themed = CreateDefaultProject();
    themed->LoadFromFile(themeFile);
    themed->pagewidth = project->pagewidth;
    themed->pageheight = project->pageheight;
    const TPWButtons& keys = *project->navbtn;
    themed->navbtn->keyfullscreen = keys.keyfullscreen;
    themed->navbtn->keyprevpage = keys.keyprevpage;
    themed->navbtn->keynextpage = keys.keynextpage;
    themed->navbtn->keyfirstpage = keys.keyfirstpage;
    themed->navbtn->keylastpage = keys.keylastpage;
    themed->navbtn->keyzoomin = keys.keyzoomin;
    themed->navbtn->keyzoomout = keys.keyzoomout;
    themed->toc->filename = project->toc->filename;
    project = std::move(themed);
}

bool ApplyFeatureTheme(TPWProject& project, TMChapter* chapter, const QString& themeFile)
{
    TPWProject theme;
    theme.LoadFromFile(themeFile);
    const QString name = theme.templatename.toLower();
    if (name == QLatin1String("landscape")) {
        // A null chapter counts as no pages. With four pages, only pages 1 and 2 get true; pages 0
        // and 3 get false.
        const int count = chapter ? chapter->Pages->Count() : 0;
        for (int i = 0; i < count; ++i)
            chapter->Pages->GetItem(i)->SetIsSimplePage(i != 0 && i != count - 1);
    } else if (name == QLatin1String("hardpage")) {
        project.hardcover = true;
        project.hardpage = true;
    } else if (name == QLatin1String("righttoleft")) {
        project.right2left = true;
    } else if (name == QLatin1String("openbook")) {
        project.canclose = false;
    } else {
        return false;
    }
    return true;
}

void ApplyTheme(std::unique_ptr<TPWProject>& project, TMChapter* chapter, const QString& themeFile)
{
    // A theme that is not a feature theme is read twice: once here for its name, and once by
    // ApplyFullTheme.
    if (!ApplyFeatureTheme(*project, chapter, themeFile))
        ApplyFullTheme(project, themeFile);
}

} // namespace pw
