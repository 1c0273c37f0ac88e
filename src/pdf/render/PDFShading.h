#pragma once

// Shading objects (the sh operator's, and those of shading patterns):
// axial (type 2) and radial (type 3) shadings are painted, their colours
// sampled finely along the shading's parameter through its functions and
// colour space and then taken per device pixel. The other types paint only
// their background.

#include "pdf/document/PDFColor.h"
#include "pdf/document/PDFMatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pw::pdf {

class TPDFColorSpace;
class TPDFColorSpaceResolver;
class TPDFContext;
class TPDFDictionary;
class TPDFFunction;
class TPDFObject;
class TPDFPaint;

class TPDFShading {
public:
    // The shading dictionary or stream in object; none, with a warning
    // naming objectNumber, when it is no shading or its colour space is not usable.
    static std::unique_ptr<TPDFShading> Load(TPDFColorSpaceResolver& resolver, TPDFObject* object,
                                             const TPDFDictionary* resources, int64_t objectNumber);
    ~TPDFShading();
    TPDFShading(const TPDFShading&) = delete;
    TPDFShading& operator=(const TPDFShading&) = delete;

    int Type() const { return FType; }
    // Axial and radial shadings with coordinates and functions that can be used.
    bool Drawable() const { return FDrawable; }
    bool HasBackground() const { return FHasBackground; }

    // The shading placed on the device by toDevice (shading space to device
    // pixels), with at most sampleLimit colours along its parameter, and
    // nothing outside its box. As a shading pattern paints it (pattern),
    // the background colour paints where the shading does not reach; a
    // shading that cannot be drawn then paints only the background. None
    // when nothing would be painted.
    std::shared_ptr<TPDFPaint> MakePaint(const TPDFMatrix& toDevice, bool pattern, uint64_t sampleLimit);
    // The colour samples that the last MakePaint evaluated.
    uint64_t SamplesMade() const { return FSamplesMade; }

private:
    TPDFShading() = default;
    // The colours at count parameter values spread evenly over the domain, as pixels.
    std::vector<uint32_t> Sample(std::size_t count);

    int FType = 0;
    bool FDrawable = false;
    std::shared_ptr<TPDFColorSpace> FSpace;
    // One function of as many outputs as the space has components, or one function a component.
    std::vector<std::unique_ptr<TPDFFunction>> FFunctions;
    // x0 y0 x1 y1 (axial) or x0 y0 r0 x1 y1 r1 (radial).
    double FCoords[6] = {};
    double FDomain[2] = {0, 1};
    bool FExtend[2] = {false, false};
    bool FHasBox = false;
    double FBox[4] = {};
    bool FHasBackground = false;
    TColor FBackground = 0;
    uint64_t FSamplesMade = 0;
};

} // namespace pw::pdf
