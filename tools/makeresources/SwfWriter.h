#pragma once

#include <QByteArray>

namespace pw::res {

// The smallest valid movie with a given stage: an uncompressed header
// ("FWS"), the frame rectangle in twips, one frame and the end tag.
QByteArray MinimalSwf(int width, int height);

} // namespace pw::res
