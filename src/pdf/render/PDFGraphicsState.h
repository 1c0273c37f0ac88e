#pragma once

// The graphics state that q saves and Q restores while a content runs.

#include "pdf/render/LeafPDFColorManagement.h"
#include "pdf/document/PDFMatrix.h"

#include <memory>
#include <vector>

namespace pw::pdf {

class TPDFColorSpace;

struct TPDFGraphicsState {
    // User space to device pixels.
    TPDFMatrix CTM;
    // Shared so that saving a state copies no space; none only before a run sets them.
    std::shared_ptr<TPDFColorSpace> FillSpace;
    std::shared_ptr<TPDFColorSpace> StrokeSpace;
    TColor FillColor = 0;
    TColor StrokeColor = 0;
    double FillAlpha = 1;
    double StrokeAlpha = 1;
    // User units.
    double LineWidth = 1;
    int LineCap = 0;
    int LineJoin = 0;
    double MiterLimit = 10;
    // User units; an empty array draws solid lines.
    std::vector<double> Dash;
    double DashPhase = 0;
};

} // namespace pw::pdf
