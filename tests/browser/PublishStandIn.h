#pragma once

// Stands in for the publish pipeline until the browser tests can run it:
// lays a book out in a folder the way a folder publication does.

#include <QString>

namespace pw {
class TMBook;
}

namespace pw::test {

// Copies the program folder's page template and player files into
// bookFolder, copies each file element of the first chapter to its
// published name under files/res/pages/ (the book's src values change to
// those names), and merges the book XML in player form into
// files/res/other/mag.swf. programFolder ends with '/'.
void PublishBookStandIn(const QString& programFolder, TMBook& book, const QString& bookFolder, const QString& title);

} // namespace pw::test
