#pragma once

// The graphics state that q saves and Q restores while a content runs.

#include "pdf/document/PDFMatrix.h"
#include "pdf/render/LeafPDFColorManagement.h"

#include <memory>
#include <vector>

namespace pw::pdf {

class TPDFColorSpace;
class TPDFPaint;
struct TPDFFontCollectionData;

struct TPDFGraphicsState {
    // User space to device pixels.
    TPDFMatrix CTM;
    // Shared so that saving a state copies no space; none only before a run sets them.
    std::shared_ptr<TPDFColorSpace> FillSpace;
    std::shared_ptr<TPDFColorSpace> StrokeSpace;
    TColor FillColor = 0;
    TColor StrokeColor = 0;
    // In a Pattern space, the pattern's paint in place of the colour; none paints nothing.
    std::shared_ptr<TPDFPaint> FillPaint;
    std::shared_ptr<TPDFPaint> StrokePaint;
    double FillAlpha = 1;
    double StrokeAlpha = 1;
    // User units.
    double LineWidth = 1;
    int LineCap = 0;
    int LineJoin = 0;
    double MiterLimit = 10;
    // User units, shared by the states that q saves until d or gs sets
    // another; none or an empty array draws solid lines.
    std::shared_ptr<const std::vector<double>> Dash;
    double DashPhase = 0;

    // Text state. The matrices are kept with the rest, so Q restores them too.
    TPDFMatrix TextMatrix;
    TPDFMatrix LineMatrix;
    // A record of the render's font collection; none before a usable Tf.
    TPDFFontCollectionData* Font = nullptr;
    double FontSize = 12;
    // Text space units, before horizontal scaling.
    double CharSpacing = 0;
    double WordSpacing = 0;
    // Percent.
    double HorizontalScaling = 100;
    double Leading = 0;
    double Rise = 0;
    // 0 fill, 1 stroke, 2 both, 3 invisible; 4 to 7 the same and added to the clip.
    int RenderMode = 0;
};

} // namespace pw::pdf
