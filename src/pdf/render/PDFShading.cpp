/*
 * Reads shading dictionaries and turns axial and radial ones into paints that colour device
 * pixels. Load takes the type, colour space, background and box, and for types 2 and 3 also the
 * coordinates, domain, extend flags and functions; it marks the shading drawable only when all of
 * these can be used. MakePaint inverts the placement matrix and has Sample evaluate colours evenly
 * over the domain, about one per device pixel along the shading and within set limits. It then
 * builds a TShadingPaint, which takes each pixel centre back to shading space, finds the parameter
 * there and interpolates between samples. A shading that cannot be drawn still yields a flat paint
 * of its background, but only when painted as a pattern that has one.
 */
#include "pdf/render/PDFShading.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/LeafPDFFunctions.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFContentRun.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pw::pdf {

namespace {

// Fewest colours sampled along a shading, however short it is on the device,
// and the most, whatever the job allows: far more than a page's pixels need.
constexpr std::size_t MinimumSamples = 256;
constexpr uint64_t MaximumSamples = 65536;

// Two opaque pixels mixed, weight (0..256) of the second.
uint32_t Mix(uint32_t first, uint32_t second, uint32_t weight)
{
    // Each channel moves from a toward b by weight/256, rounded by adding 128 before the shift:
    // a=0, b=255, weight=128 gives (32640+128)>>8 = 128. Alpha is set opaque.
    const auto channel = [&](int shift) {
        const int a = int(first >> shift & 0xff), b = int(second >> shift & 0xff);
        return uint32_t(a + (((b - a) * int(weight) + 128) >> 8)) << shift;
    };
    return 0xff000000u | channel(16) | channel(8) | channel(0);
}

// The paint of one placed shading: each device pixel's centre goes back to
// shading space, where the shading's parameter picks a sampled colour.
class TShadingPaint : public TPDFPaint {
public:
    // Flat paints no shading: Parameter is false for it, so every pixel inside the box gets the
    // background.
    enum class TKind { Axial, Radial, Flat };

    TShadingPaint(TKind kind, const TPDFMatrix& toShading, const double* coords, const bool* extend,
                  std::vector<uint32_t> colors, uint32_t background)
        : FKind(kind), FToShading(toShading), FColors(std::move(colors)), FBackground(background)
    {
        std::copy(coords, coords + 6, FCoords);
        FExtend[0] = extend[0];
        FExtend[1] = extend[1];
        // Direction and squared length are precomputed, so each pixel's parameter costs one dot
        // product and one division.
        if (FKind == TKind::Axial) {
            FDX = FCoords[2] - FCoords[0];
            FDY = FCoords[3] - FCoords[1];
            FLength2 = FDX * FDX + FDY * FDY;
        } else if (FKind == TKind::Radial) {
            FDX = FCoords[3] - FCoords[0];
            FDY = FCoords[4] - FCoords[1];
            FDR = FCoords[5] - FCoords[2];
            // With p the point relative to the first centre, a circle at s passes through p when
            // FA·s² − 2b·s + c = 0, where b = p·d + r0·dr and c = p·p − r0². FA is that s²
            // coefficient.
            FA = FDX * FDX + FDY * FDY - FDR * FDR;
            // The flatness test is taken relative to the shading's own scale, so very large and
            // very small shadings are judged alike.
            const double size = std::max({std::abs(FDX), std::abs(FDY), FCoords[2], FCoords[5]});
            // Below this the quadratic is a line: a circle's edge touches the other's.
            FFlat = std::abs(FA) <= 1e-9 * size * size;
        }
    }

    // A box in shading space that toDevice places, outside which nothing is
    // painted; with clips, each point is held to it, else it only bounds
    // what the shading reaches.
    void Bound(const double* box, const TPDFMatrix& toDevice, bool clips)
    {
        // With clips false the box only feeds Bounds; pixels outside it are not blanked.
        FHasBox = clips;
        std::copy(box, box + 4, FBox);
        const TPDFPoint corners[4] = {
            TransformPoint(toDevice, {box[0], box[1]}), TransformPoint(toDevice, {box[2], box[1]}),
            TransformPoint(toDevice, {box[2], box[3]}), TransformPoint(toDevice, {box[0], box[3]})};
        // The four corners are taken because toDevice may rotate the box; the device box is the
        // upright box that holds all of them.
        FDeviceBox[0] = FDeviceBox[2] = corners[0].x;
        FDeviceBox[1] = FDeviceBox[3] = corners[0].y;
        for (const TPDFPoint& corner : corners) {
            FDeviceBox[0] = std::min(FDeviceBox[0], corner.x);
            FDeviceBox[1] = std::min(FDeviceBox[1], corner.y);
            FDeviceBox[2] = std::max(FDeviceBox[2], corner.x);
            FDeviceBox[3] = std::max(FDeviceBox[3], corner.y);
        }
        FBounded = true;
    }

    // Reports the device box only once Bound has been called; false means the paint sets no limit.
    bool Bounds(double& x1, double& y1, double& x2, double& y2) const override
    {
        if (!FBounded)
            return false;
        x1 = FDeviceBox[0];
        y1 = FDeviceBox[1];
        x2 = FDeviceBox[2];
        y2 = FDeviceBox[3];
        return true;
    }

protected:
    void PaintRow(int x, int y, int count, uint32_t* pixels) override
    {
        const TPDFMatrix& m = FToShading;
        // The first pixel centre is mapped once; each next pixel is one device unit further in x,
        // so the point advances by the matrix's a and b.
        const double px = x + 0.5, py = y + 0.5;
        double sx = m.a * px + m.c * py + m.e, sy = m.b * px + m.d * py + m.f;
        for (int i = 0; i < count; ++i, sx += m.a, sy += m.b) {
            // Outside the box a pixel is transparent, not the background. The negated test also
            // counts NaN coordinates as outside.
            if (FHasBox && !(sx >= FBox[0] && sx <= FBox[2] && sy >= FBox[1] && sy <= FBox[3])) {
                pixels[i] = 0;
                continue;
            }
            double s = 0;
            pixels[i] = Parameter(sx, sy, s) ? Lookup(s) : FBackground;
        }
    }

private:
    // s below 0 needs the first extend flag and s above 1 needs the second: s = -0.2 is allowed
    // only when FExtend[0] is set.
    bool Allowed(double s) const { return (s >= 0 || FExtend[0]) && (s <= 1 || FExtend[1]); }

    // The shading's parameter at a point of shading space, 0 to 1 between
    // its two ends; false where the shading does not reach.
    bool Parameter(double x, double y, double& s) const
    {
        switch (FKind) {
        case TKind::Axial:
            // A zero or NaN axis length means the shading reaches nowhere, so pixels get the
            // background.
            if (!(FLength2 > 0))
                return false;
            // Projection onto the axis: for ends (0,0) and (10,0), the point (2.5,7) gives s =
            // 25/100 = 0.25.
            s = ((x - FCoords[0]) * FDX + (y - FCoords[1]) * FDY) / FLength2;
            return Allowed(s);
        case TKind::Radial:
            return RadialParameter(x, y, s);
        case TKind::Flat:
            break;
        }
        return false;
    }

    // The largest s whose circle (centre and radius interpolated between
    // the two, radius not below 0) passes through the point.
    bool RadialParameter(double x, double y, double& s) const
    {
        // Coordinates are taken relative to the first circle's centre, as in the quadratic set up
        // in the constructor.
        const double px = x - FCoords[0], py = y - FCoords[1], r0 = FCoords[2];
        const double b = px * FDX + py * FDY + r0 * FDR;
        const double c = px * px + py * py - r0 * r0;
        double roots[2];
        int found = 0;
        // When FA is about 0 the equation becomes −2b·s + c = 0, which has the single root c/(2b).
        if (FFlat) {
            if (b == 0)
                return false;
            roots[found++] = c / (2 * b);
        } else {
            // This is the quadratic's discriminant divided by 4; when it is negative, no circle of
            // the family passes through the point.
            const double discriminant = b * b - FA * c;
            if (discriminant < 0)
                return false;
            const double root = std::sqrt(discriminant);
            const double first = (b + root) / FA, second = (b - root) / FA;
            // The larger root is tried first. If extension or a negative radius rules it out, the
            // smaller root may still place the point.
            roots[found++] = std::max(first, second);
            roots[found++] = std::min(first, second);
        }
        for (int i = 0; i < found; ++i)
            if (Allowed(roots[i]) && r0 + roots[i] * FDR >= 0) {
                s = roots[i];
                return true;
            }
        return false;
    }

    // Interpolates between neighbouring samples. For example, 256 colours and s = 0.5 give at =
    // 127.5, samples 127 and 128, and weight 128. Values of s outside 0..1 (allowed by extension)
    // and NaN take the end colours.
    uint32_t Lookup(double s) const
    {
        const std::size_t last = FColors.size() - 1;
        if (!(s > 0))
            return FColors.front();
        if (!(s < 1))
            return FColors.back();
        const double at = s * double(last);
        const auto below = std::size_t(at);
        // Rounding can bring s just under 1 to at == last, which has no next sample.
        if (below >= last)
            return FColors.back();
        return Mix(FColors[below], FColors[below + 1], uint32_t((at - double(below)) * 256));
    }

    TKind FKind;
    // Maps device pixels to shading space; it is the inverse of the placement.
    TPDFMatrix FToShading;
    // Always six values; an axial shading uses only the first four.
    double FCoords[6] = {};
    bool FExtend[2] = {false, false};
    std::vector<uint32_t> FColors;
    uint32_t FBackground;
    // Differences between the end centres and radii, the axial length squared, and the radial
    // quadratic's s² coefficient.
    double FDX = 0, FDY = 0, FDR = 0, FLength2 = 0, FA = 0;
    bool FFlat = false;
    // Set when each pixel is held to FBox, not only bounded by it.
    bool FHasBox = false;
    double FBox[4] = {};
    bool FBounded = false;
    double FDeviceBox[4] = {};
};

} // namespace

// Defined here, where the function and colour space types are complete for the owned pointers'
// deleters.
TPDFShading::~TPDFShading() = default;

std::unique_ptr<TPDFShading> TPDFShading::Load(TPDFColorSpaceResolver& resolver, TPDFObject* object,
                                               const TPDFDictionary* resources, int64_t objectNumber)
{
    TPDFContext& context = resolver.Context();
    // Only one level of reference is followed; a stream's dictionary is used as the shading
    // dictionary.
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        object = reference->Resolve();
    const TPDFDictionary* dictionary = nullptr;
    if (auto* stream = PDFCast<TPDFStream>(object))
        dictionary = stream->GetDictionary();
    else
        dictionary = PDFCast<TPDFDictionary>(object);
    auto* type = dictionary ? PDFCast<TPDFNumeric>(dictionary->GetValue("ShadingType", true)) : nullptr;
    // Types 1 to 7 are accepted. Only 2 and 3 read geometry below; the others keep only a
    // background and a box.
    if (!type || type->GetInteger() < 1 || type->GetInteger() > 7) {
        context.Warn("A shading without a known /ShadingType is not drawn", objectNumber);
        return nullptr;
    }
    std::unique_ptr<TPDFShading> shading(new TPDFShading);
    shading->FType = type->GetInteger();
    shading->FSpace = resolver.Resolve(dictionary->GetValue("ColorSpace"), resources, false, objectNumber);
    TPDFColorSpace* space = shading->FSpace.get();
    // A pattern space, or one with no components, cannot hold the shading's colours.
    if (!space || space->Family() == TPDFColorFamily::Pattern || space->Components() <= 0) {
        context.Warn("A shading without a usable colour space is not drawn", objectNumber);
        return nullptr;
    }
    const auto components = std::size_t(space->Components());

    std::vector<double> background(components);
    // The background is read with as many numbers as the space has components.
    if (PDFFixedNumbers(dictionary->GetValue("Background"), background.data(), int(components))) {
        shading->FBackground = space->ToColor(background.data());
        shading->FHasBackground = true;
    }
    double box[4];
    if (PDFFixedNumbers(dictionary->GetValue("BBox"), box, 4)) {
        shading->FHasBox = true;
        // The box is normalised: [10 20 0 5] becomes [0 5 10 20].
        shading->FBox[0] = std::min(box[0], box[2]);
        shading->FBox[1] = std::min(box[1], box[3]);
        shading->FBox[2] = std::max(box[0], box[2]);
        shading->FBox[3] = std::max(box[1], box[3]);
    }
    // Other types return undrawable, so MakePaint can paint at most their background.
    if (shading->FType != 2 && shading->FType != 3)
        return shading;

    const int coordinates = shading->FType == 2 ? 4 : 6;
    bool usable = PDFFixedNumbers(dictionary->GetValue("Coords"), shading->FCoords, coordinates);
    // A negative radius makes a radial shading unusable.
    if (usable && shading->FType == 3 && (shading->FCoords[2] < 0 || shading->FCoords[5] < 0))
        usable = false;
    double domain[2];
    // The domain stays 0..1 unless two numbers are given.
    if (PDFFixedNumbers(dictionary->GetValue("Domain"), domain, 2)) {
        shading->FDomain[0] = domain[0];
        shading->FDomain[1] = domain[1];
    }
    // Extend counts only with exactly two entries, and an entry that is not a boolean leaves its
    // flag false.
    if (auto* extend = PDFCast<TPDFArray>(dictionary->GetValue("Extend", true)); extend && extend->Count() == 2)
        for (int i = 0; i < 2; ++i)
            if (auto* flag = PDFCast<TPDFBoolean>(extend->GetItem(i)))
                shading->FExtend[i] = flag->GetValue();

    // One function of all the components, or an array of one function each.
    TPDFObject* functions = dictionary->GetValue("Function", true);
    if (auto* array = PDFCast<TPDFArray>(functions)) {
        // One function is needed per component, and each must give at least one output.
        usable = usable && std::size_t(array->Count()) == components;
        for (int i = 0; usable && i < array->Count(); ++i) {
            shading->FFunctions.push_back(CreatePDFFunction(array->GetItem(i)));
            usable = shading->FFunctions.back() && shading->FFunctions.back()->OutputCount() >= 1;
        }
    } else {
        shading->FFunctions.push_back(CreatePDFFunction(functions));
        // A single function must give at least as many outputs as the space has components.
        usable = usable && shading->FFunctions.back() &&
                 std::size_t(shading->FFunctions.back()->OutputCount()) >= components;
    }
    for (const std::unique_ptr<TPDFFunction>& function : shading->FFunctions)
        if (function)
            function->SetInterpolated(true);
    // An undrawable shading is still returned, so its background can paint as a pattern.
    shading->FDrawable = usable;
    if (!usable)
        context.Warn(std::string(shading->FType == 2 ? "An axial" : "A radial") +
                         " shading without usable coordinates or functions is not drawn",
                     objectNumber);
    return shading;
}

std::vector<uint32_t> TPDFShading::Sample(std::size_t count)
{
    const std::size_t n = std::size_t(FSpace->Components());
    std::vector<double> components(count * n, 0.0);
    TPDFDoubleArray inputs(1), outputs;
    for (std::size_t k = 0; k < count; ++k) {
        // Both ends are included: count 3 over 0..1 gives 0, 0.5 and 1. count must be at least 2,
        // which MakePaint ensures.
        inputs[0] = FDomain[0] + (FDomain[1] - FDomain[0]) * double(k) / double(count - 1);
        double* colour = components.data() + k * n;
        if (FFunctions.size() == 1) {
            // A failed evaluation leaves zeros, as tint transforms draw black.
            FFunctions[0]->Evaluate(inputs, outputs);
            // Outputs beyond n are dropped; when there are fewer, the remaining components stay 0.
            std::copy_n(outputs.begin(), std::min(n, outputs.size()), colour);
        } else {
            for (std::size_t i = 0; i < n && i < FFunctions.size(); ++i) {
                FFunctions[i]->Evaluate(inputs, outputs);
                // Each function's first output becomes one component.
                colour[i] = outputs.empty() ? 0 : outputs[0];
            }
        }
    }
    std::vector<uint32_t> pixels(count);
    FSpace->ConvertRow(components.data(), pixels.data(), int(count));
    for (uint32_t& pixel : pixels)
        pixel |= 0xff000000u;
    FSamplesMade = count;
    return pixels;
}

std::shared_ptr<TPDFPaint> TPDFShading::MakePaint(const TPDFMatrix& toDevice, bool pattern, uint64_t sampleLimit)
{
    // Reset first, so a call that returns early reports no samples.
    FSamplesMade = 0;
    TPDFMatrix toShading;
    // A matrix that cannot be inverted gives no paint.
    if (!MatrixInvert(toShading, toDevice))
        return nullptr;
    const uint32_t backgroundPixel = pattern && FHasBackground ? ColorToPixel(FBackground) : 0;
    // Device pixels per shading unit along the more stretched axis.
    const double scale = std::max(std::hypot(toDevice.a, toDevice.b), std::hypot(toDevice.c, toDevice.d));
    std::shared_ptr<TShadingPaint> paint;
    if (!FDrawable) {
        if (!backgroundPixel)
            return nullptr;
        paint = std::make_shared<TShadingPaint>(TShadingPaint::TKind::Flat, toShading, FCoords, FExtend,
                                                std::vector<uint32_t>{}, backgroundPixel);
    } else {
        // About a sample a device pixel along the shading, so that steps between samples do not show.
        const double length = FType == 2 ? std::hypot(FCoords[2] - FCoords[0], FCoords[3] - FCoords[1])
                                         : std::hypot(FCoords[3] - FCoords[0], FCoords[4] - FCoords[1]) +
                                               std::max(FCoords[2], FCoords[5]);
        const double span = scale * length;
        // The caller's limit is held between 2 and 65536.
        const auto limit = std::size_t(std::clamp<uint64_t>(sampleLimit, 2, MaximumSamples));
        // For example, length 100 at scale 2 gives 202 samples, which is raised to 256 when the
        // limit allows. The span is capped at 1e9 before conversion, and the lower bound never
        // exceeds limit, which clamp needs.
        const std::size_t count = std::isfinite(span) ? std::clamp(std::size_t(std::min(span, 1e9)) + 2,
                                                                   std::min(MinimumSamples, limit), limit)
                                                      : limit;
        paint = std::make_shared<TShadingPaint>(FType == 2 ? TShadingPaint::TKind::Axial : TShadingPaint::TKind::Radial,
                                                toShading, FCoords, FExtend, Sample(count), backgroundPixel);
    }
    if (FHasBox) {
        // sh takes an upright box to whole pixels, as other readers do.
        const double tiny = 1e-9 * scale;
        // Upright means no rotation or skew, with axes possibly swapped.
        const bool upright = (std::abs(toDevice.b) <= tiny && std::abs(toDevice.c) <= tiny) ||
                             (std::abs(toDevice.a) <= tiny && std::abs(toDevice.d) <= tiny);
        // Pixels are clipped to the box when painting a pattern or when the box is turned;
        // otherwise the box only bounds the paint.
        paint->Bound(FBox, toDevice, pattern || !upright);
    } else if (FDrawable && FType == 3 && !FExtend[0] && !FExtend[1] && !backgroundPixel) {
        // Without extension a radial shading stays inside the box around its two circles.
        const double* c = FCoords;
        // Union of the two circles' bounding boxes in shading space.
        const double extent[4] = {std::min(c[0] - c[2], c[3] - c[5]), std::min(c[1] - c[2], c[4] - c[5]),
                                  std::max(c[0] + c[2], c[3] + c[5]), std::max(c[1] + c[2], c[4] + c[5])};
        paint->Bound(extent, toDevice, false);
    }
    return paint;
}

} // namespace pw::pdf
