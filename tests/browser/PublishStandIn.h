#pragma once

// Publishes a book as a folder through the publish pipeline, from a
// program and work folder of its own, for the browser tests.

#include <QString>

namespace pw {
class TMBook;
class TPWProject;
} // namespace pw

namespace pw::test {

// Lays out a temporary program folder with programFolder's page template
// and player files, and a work folder as the main window leaves it, then
// publishes book as a folder named after bookFolder's last component into
// its parent, with title as the page's title. The book's src values change
// to their published names. programFolder ends with '/'.
void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder, const QString& title);
// The same with the project's settings (title, background ...) and a kind
// of publication (TPublishKind); a background file the project names is
// published as the pipeline does. A program is bookFolder + its last
// component + ".exe".
void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder,
                        const TPWProject& project, int kind = 0);

} // namespace pw::test
