#pragma once

// Dashing done before stroking. The painter's own dasher flattens curves
// first, so its pen joins (round joins add arcs) at every flattening step
// and a dashed curve costs several times a solid one. Here every dash is cut
// from the path as lines and exact parts of its curves, and a solid pen
// strokes the pieces: joins fall only where the path's own segments meet.

#include <QPainterPath>

#include <cstddef>
#include <vector>

namespace pw::pdf {

struct TPDFDashOptions {
    // Lengths of dashes and gaps in turn (an even count, each >= 0, the sum
    // > 0), and where in them the pattern starts; in the path's units.
    std::vector<qreal> Lengths;
    qreal Phase = 0;
    // The largest distance between a curve and the chords that measure it.
    qreal Tolerance = 0.1;
    // A dash of zero length still shows where the cap is round or square;
    // it becomes a line this short along the path.
    bool KeepDots = false;
    qreal DotLength = 1e-3;
    // More dash boundaries than this in one path and the dashing stops.
    std::size_t BoundaryLimit = 200000;
};

// The dashes of path, each an open figure; every figure of the path starts
// the pattern at the phase again. A closed figure whose pattern is on at
// both ends joins its last dash to its first. False, with dashes left
// untouched, when the path needs more boundaries than the limit or a length
// is unusable. boundaries, when given, takes how many dash boundaries were
// cut, whether or not the limit stopped it.
bool DashPath(const QPainterPath& path, const TPDFDashOptions& options, QPainterPath& dashes,
              std::size_t* boundaries = nullptr);

} // namespace pw::pdf
