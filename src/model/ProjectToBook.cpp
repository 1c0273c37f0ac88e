/*
 * Copies a project's settings onto the book's player settings in one pass. Plain options go across
 * directly, and the seven navigation keys go through a table of member pointers. Every video
 * element in every chapter takes the skin colour, and the first chapter's pages get their turning
 * and stiffness flags from the cover settings. Last, the background box gets a descriptor string
 * for a picture, a gradient or a plain colour. The project's navbtn and background and the book's
 * background box are dereferenced unchecked, so they must exist.
 */
#include "model/ProjectToBook.h"

#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <cstdint>
#include <utility>

namespace pw {

namespace {

// The extension with its dot, from a stored or native name.
QString ExtensionOf(const QString& path)
{
    // fileName() drops the folders first, so a dot in a folder name is never taken for the
    // extension; a name with no dot gives an empty string.
    const QString name = QFileInfo(StoredNameToNative(path)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

void ProjectToBook(const TPWProject& project, TMBook& book)
{
    book.ltr = !project.right2left;
    // A password that is set but switched off is not passed on; the book gets an empty one.
    book.password = project.usepassword ? project.password : QString();
    book.gaaccount = project.gaaccount;
    book.pagewidth = project.pagewidth;
    book.pageheight = project.pageheight;
    book.centercovers = project.centercovor;
    book.slidedelay = project.slidedelay;
    book.sliderepeat = project.sliderepeat;
    book.slidestart = project.slidestart;
    book.dragarea = project.dragarea;
    book.dragrange = project.dragrange;
    book.handcursor = project.handcursor;
    book.pagethickness = project.pagethickness;
    book.spinecurvature = project.spinecurvature;
    book.fullscreenopened = project.fullscreenopened;

    static const std::pair<int32_t TMBook::*, int32_t TPWButtons::*> keyFields[] = {
        {&TMBook::keyfullscreen, &TPWButtons::keyfullscreen}, {&TMBook::keyprevpage, &TPWButtons::keyprevpage},
        {&TMBook::keynextpage, &TPWButtons::keynextpage},     {&TMBook::keyfirstpage, &TPWButtons::keyfirstpage},
        {&TMBook::keylastpage, &TPWButtons::keylastpage},     {&TMBook::keyzoomin, &TPWButtons::keyzoomin},
        {&TMBook::keyzoomout, &TPWButtons::keyzoomout}};
    const TPWButtons& keys = *project.navbtn;
    // With usekey off, every key becomes 0 rather than keeping its old value.
    for (const auto& [bookKey, projectKey] : keyFields)
        book.*bookKey = keys.usekey ? keys.*projectKey : 0;

    for (int c = 0; c < book.Chapters->Count(); ++c) {
        const TMPages& pages = *book.Chapters->GetItem(c)->Pages;
        for (int p = 0; p < pages.Count(); ++p) {
            const TBasicVisualPageElements& elements = *pages.GetItem(p)->elem;
            for (int e = 0; e < elements.Count(); ++e) {
                if (auto* video = dynamic_cast<TMVid*>(elements.GetItem(e)))
                    video->guicolor = project.videoskincolor;
            }
        }
    }

    if (book.Chapters->Count() > 0) {
        const TMPages& pages = *book.Chapters->GetItem(0)->Pages;
        const int n = pages.Count();
        const bool even = n % 2 == 0;
        // With canclose, every page turns and the book starts at page 1. Otherwise only books of
        // more than two pages change; shorter ones keep their start page and flags.
        if (project.canclose) {
            book.startpage = 1;
            for (int i = 0; i < n; ++i)
                pages.GetItem(i)->turningenabled = true;
        } else if (n > 2) {
            // Index 1 is locked along with one of the last two pages. With 6 pages, indices 1 and
            // 4 are locked, 5 is kept and 0, 2, 3 turn. With 5 pages, 1 and 4 are locked and 3 is
            // kept.
            book.startpage = 2;
            // The one of the last two pages that faces the back cover keeps its value.
            const int kept = even ? n - 1 : n - 2;
            for (int i = 0; i < n; ++i) {
                if (i == 1 || (even && i == n - 2) || (!even && i == n - 1))
                    pages.GetItem(i)->turningenabled = false;
                else if (i != kept)
                    pages.GetItem(i)->turningenabled = true;
            }
        }
        // Only pages that exist are touched, however short the book.
        for (int i = 0; i < n; ++i) {
            bool stiff = false;
            if (project.hardcover || project.hardpage) {
                // Cover pages are index 1 plus the last two of an even count or the last of an odd
                // one. For example, 6 pages with only hardcover makes 1, 4 and 5 stiff. Index 0
                // counts as an inner page. With neither flag set, every page is flexible.
                if (i == 1 || (even && i >= n - 2) || (!even && i == n - 1))
                    stiff = project.hardcover;
                else
                    stiff = project.hardpage;
            }
            pages.GetItem(i)->stiff = stiff;
        }
    }

    const TPWBackground& background = *project.background;
    TMBox& box = *book.background->box;
    if (background.usefile) {
        box.background =
            QStringLiteral("image(res/other/background") + ExtensionOf(background.filename) + QLatin1Char(')');
        box.anchors = background.anchors;
    } else if (background.usegradient) {
        // color2 comes first, and colours are written in decimal, so 0x999999 becomes 10066329.
        // This branch leaves the anchors as they were.
        box.background = QStringLiteral("gradient(") + background.gradienttype + QLatin1Char(',') +
                         QString::number(background.color2) + QLatin1Char(',') + QString::number(background.color) +
                         QLatin1Char(')');
    } else {
        box.background = QStringLiteral("color(") + QString::number(background.color) + QLatin1Char(')');
        box.anchors = QStringLiteral("0,0,pw,ph");
    }
    // These are copied whatever kind of background was chosen.
    box.backgroundrepeat = background.backgroundrepeat;
    box.width = background.width;
    box.height = background.height;
    box.scale9grid = background.scale9grid;
    box.alpha = background.alpha;
}

} // namespace pw
