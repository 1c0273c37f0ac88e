/*
 * Converts PDF colour values into TColor values and the matching PostScript text. The simple
 * manager turns CMYK into RGB, either with a sixteen-term multilinear polynomial or with the plain
 * formula. It turns Lab into RGB through XYZ and the sRGB curve, and packs clamped bytes with red
 * in the low byte. A Lab space reads its range and white point, and ConvertLab pushes that range
 * into a simple manager before converting. Separation and DeviceN spaces load their alternate
 * family name and tint transform, evaluate the transform for each tint, and send the outputs
 * through the manager. Each result is cached by tint until the cache reaches CacheLimit.
 */
#include "pdf/render/LeafPDFColorManagement.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Nearest integer, halves to even, of a component already held to 0..1.
int Byte(double v)
{
    // For example, 0.5 gives 127.5, which rounds to the even 128.
    return int(std::nearbyint(v * 255));
}

// NaN maps to 0, so a bad component becomes the lowest byte instead of an undefined conversion.
double Clamp01(double v)
{
    if (std::isnan(v))
        return 0;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// NaN maps to the low bound, so a NaN L* is read as 0 and a NaN a* as the range minimum.
double Held(double v, double low, double high)
{
    if (std::isnan(v))
        return low;
    return v < low ? low : (v > high ? high : v);
}

// Coefficients of the terms 1, C, M, Y, K, CM, CY, CK, MY, MK, YK, CMY, CMK, CYK, MYK, CMYK.
constexpr double CMYKRed[16] = {1,      -1,     -0.0745, 0,      -0.8627, 0.2549, 0,      0.8627,
                                0.0039, 0.0784, -0.0275, 0.0275, -0.2588, 0.0275, 0.0157, -0.0471};
// Each table is indexed in the same term order as the terms array in CMYKToRGB and the lane steps
// in CMYKToPixels.
constexpr double CMYKGreen[16] = {1,      -0.3216, -1,     -0.051,  -0.8784, 0.5138, 0.0236,  0.2588,
                                  0.1608, 0.8784,  0.0314, -0.1137, -0.451,  0.0117, -0.1412, 0.0784};
constexpr double CMYKBlue[16] = {1,     -0.0627, -0.451, -1,      -0.8745, 0.0862,  0.5176,  0.0784,
                                 0.451, 0.3255,  0.8745, -0.3176, -0.0941, -0.5333, -0.3255, 0.3255};

// A missing, non-numeric or non-finite object reads as 0.
double NumberOf(TPDFObject* object)
{
    auto* number = PDFCast<TPDFNumeric>(object);
    return number && std::isfinite(number->GetValue()) ? number->GetValue() : 0.0;
}

} // namespace

// ---------------------------------------------------------------- manager

void TPDFSimpleColorManager::CMYKToRGB(double c, double m, double y, double k, double& r, double& g, double& b)
{
    // Plain formula: with c = 0.5 and k = 0.5, c(1 − k) + k = 0.75, so r = 0.25; with k = 1, every
    // channel is 0 whatever c, m and y are.
    if (FCMYKMethod != CMYKMultilinear) {
        r = 1 - std::min(1.0, c * (1 - k) + k);
        g = 1 - std::min(1.0, m * (1 - k) + k);
        b = 1 - std::min(1.0, y * (1 - k) + k);
        return;
    }
    const double terms[16] = {1,     c,     m,     y,         k,         c * m,     c * y,     c * k,
                              m * y, m * k, y * k, c * m * y, c * m * k, c * y * k, m * y * k, c * m * y * k};
    // With all inks at 0, only term 0 adds anything, and each table's first coefficient is 1, so
    // the result is white (1, 1, 1).
    r = g = b = 0;
    for (int i = 0; i < 16; ++i) {
        r += CMYKRed[i] * terms[i];
        g += CMYKGreen[i] * terms[i];
        b += CMYKBlue[i] * terms[i];
    }
}

void TPDFSimpleColorManager::CMYKToPixels(const double* cmyk, uint32_t* pixels, int count)
{
    // Adding and taking away 1.5 x 2^52 rounds as nearbyint does (halves to
    // even) for the values of a byte, without a library call.
    constexpr double Rounder = 6755399441055744.0;
    // Clamps NaN, negative and above-1 values into 0..1 just as Clamp01 does, so the bytes match
    // RGBToColor's.
    const auto byte = [](double v) {
        v = std::isnan(v) ? 0 : v < 0 ? 0 : v > 1 ? 1 : v;
        return uint32_t(int(v * 255 + Rounder - Rounder));
    };
    // The index is shared: the paired loop stops before an odd last colour, and the scalar loop
    // below finishes it. The plain method runs every colour through the scalar loop.
    int i = 0;
    if (FCMYKMethod == CMYKMultilinear) {
        // Two colours at a time, each lane with the terms, products and sums
        // of CMYKToRGB in its order, so that every result is the same.
        using TLanes = double __attribute__((vector_size(16)));
        for (; i + 2 <= count; i += 2) {
            const double* p = cmyk + std::ptrdiff_t(i) * 4;
            // Lane 0 holds colour i and lane 1 holds colour i + 1; each colour is four consecutive
            // doubles.
            const TLanes c = {p[0], p[4]}, m = {p[1], p[5]}, y = {p[2], p[6]}, k = {p[3], p[7]};
            TLanes r = {0, 0}, g = r, b = r;
            const auto term = [&](int t, TLanes v) {
                r += CMYKRed[t] * v;
                g += CMYKGreen[t] * v;
                b += CMYKBlue[t] * v;
            };
            // cmy is built as (c·m)·y, the same left-to-right product as c * m * y in CMYKToRGB,
            // so the rounding is the same.
            const TLanes cm = c * m, cy = c * y, my = m * y, cmy = cm * y;
            term(0, TLanes{1, 1});
            term(1, c);
            term(2, m);
            term(3, y);
            term(4, k);
            term(5, cm);
            term(6, cy);
            term(7, c * k);
            term(8, my);
            term(9, m * k);
            term(10, y * k);
            term(11, cmy);
            term(12, cm * k);
            term(13, cy * k);
            term(14, my * k);
            term(15, cmy * k);
            for (int lane = 0; lane < 2; ++lane)
                pixels[i + lane] = 0xff000000u | byte(r[lane]) << 16 | byte(g[lane]) << 8 | byte(b[lane]);
        }
    }
    for (; i < count; ++i) {
        const double* p = cmyk + std::ptrdiff_t(i) * 4;
        double r, g, b;
        CMYKToRGB(p[0], p[1], p[2], p[3], r, g, b);
        pixels[i] = 0xff000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
}

TColor TPDFSimpleColorManager::RGBToColor(double r, double g, double b)
{
    // Red goes in the low byte and blue in bits 16–23, so (1, 0, 0) gives 0x0000FF.
    return TColor(Byte(Clamp01(r))) | TColor(Byte(Clamp01(g))) << 8 | TColor(Byte(Clamp01(b))) << 16;
}

void TPDFSimpleColorManager::LabToXYZ(double l, double a, double bStar, double& x, double& y, double& z) const
{
    // L* is held to 0..100, and a* and b* to the range last given to SetLabRange.
    l = Held(l, 0, 100);
    a = Held(a, FAMin, FAMax);
    bStar = Held(bStar, FBMin, FBMax);
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - bStar / 200;
    // The inverse of the Lab curve: cube above 6/29, and a line of slope 108/841 = 3·(6/29)² below
    // it. For example, L = 100 gives fy = 1, so y = FWhiteY, and a = b = 0 gives x = FWhiteX.
    auto g = [](double t) { return t >= 6.0 / 29.0 ? t * t * t : (t - 4.0 / 29.0) * (108.0 / 841.0); };
    x = g(fx) * FWhiteX;
    y = g(fy) * FWhiteY;
    z = g(fz) * FWhiteZ;
}

void TPDFSimpleColorManager::XYZToRGB(double x, double y, double z, double& r, double& g, double& b)
{
    // The sRGB primaries (D65), matching the sRGB transfer curve below.
    const double linear[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                              0.0557 * x - 0.2040 * y + 1.0570 * z};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double v = linear[i];
        // The linear segment is used up to 0.0031308; above it the 1/2.4 power is applied. With v
        // = 1 this gives 1.055 − 0.055 = 1. Out-of-gamut results are clamped.
        out[i] = Clamp01(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    }
    r = out[0];
    g = out[1];
    b = out[2];
}

void TPDFSimpleColorManager::LabToRGB(double l, double a, double bStar, double& r, double& g, double& b)
{
    double x, y, z;
    LabToXYZ(l, a, bStar, x, y, z);
    XYZToRGB(x, y, z, r, g, b);
}

bool TPDFSimpleColorManager::SetWhitePoint(double x, double y, double z)
{
    // Y must be exactly 1. For example, (1, 2, 1) is rejected and the fixed defaults below are
    // restored. A NaN X fails x > 0.
    if (x > 0 && y == 1 && z > 0 && std::isfinite(x) && std::isfinite(z)) {
        FWhiteX = x;
        FWhiteY = 1.0;
        FWhiteZ = z;
        return true;
    }
    FWhiteX = 0.9505;
    FWhiteY = 1.0;
    FWhiteZ = 1.089;
    return false;
}

void TPDFSimpleColorManager::SetLabRange(double aMin, double aMax, double bMin, double bMax)
{
    FAMin = aMin;
    FAMax = aMax;
    FBMin = bMin;
    FBMax = bMax;
}

// ---------------------------------------------------------------- Lab

namespace {

// Objects that are not references are returned as they are. A reference goes through the lookup
// when one is set, and otherwise resolves itself.
TPDFObject* ResolveWith(const TPDFObjectLookup& lookup, TPDFObject* object)
{
    auto* reference = PDFCast<TPDFIndRef>(object);
    if (!reference)
        return object;
    return lookup ? lookup(reference) : reference->Resolve();
}

} // namespace

void TPDFLabColorSpace::Load(TPDFArray* array)
{
    // At least [/Lab dict] is needed; otherwise the range and white point keep their earlier
    // values.
    if (!array || array->Count() < 2)
        return;
    auto* dictionary = PDFCast<TPDFDictionary>(ResolveWith(FLookup, array->GetItem(1)));
    if (!dictionary)
        return;
    // The range falls back to −100..100 and is replaced only by a Range of exactly four numbers.
    // The white point changes only for exactly three numbers.
    FRange[0] = -100;
    FRange[1] = 100;
    FRange[2] = -100;
    FRange[3] = 100;
    auto* range = PDFCast<TPDFArray>(ResolveWith(FLookup, dictionary->GetValue("Range")));
    if (range && range->Count() == 4 && range->IsAllNumeric())
        for (int i = 0; i < 4; ++i)
            FRange[i] = NumberOf(range->GetItem(i));
    auto* white = PDFCast<TPDFArray>(ResolveWith(FLookup, dictionary->GetValue("WhitePoint")));
    if (white && white->Count() == 3 && white->IsAllNumeric())
        for (int i = 0; i < 3; ++i)
            FWhitePoint[i] = NumberOf(white->GetItem(i));
}

TColor TPDFLabColorSpace::ConvertLab(const double lab[3], TPDFColorManager& manager) const
{
    // Only a simple manager receives these settings, and it keeps them afterwards. The manager's
    // white point is set to fixed values, not to FWhitePoint.
    if (auto* simple = dynamic_cast<TPDFSimpleColorManager*>(&manager)) {
        simple->SetWhitePoint(0.9505, 1.0, 1.089);
        simple->SetLabRange(FRange[0], FRange[1], FRange[2], FRange[3]);
    }
    double r, g, b;
    manager.LabToRGB(lab[0], lab[1], lab[2], r, g, b);
    return manager.RGBToColor(r, g, b);
}

double TPDFLabColorSpace::DecodeA(int i, int n) const
{
    // Maps sample i of n linearly onto the a* range: with range −100..100, i = 1 and n = 4 gives
    // −100 + 200·1/4 = −50. With n = 0 it returns the minimum, so there is no division by zero.
    return n == 0 ? FRange[0] : FRange[0] + (FRange[1] - FRange[0]) * i / n;
}

double TPDFLabColorSpace::DecodeB(int i, int n) const
{
    return n == 0 ? FRange[2] : FRange[2] + (FRange[3] - FRange[2]) * i / n;
}

std::string FormatPSNumber(double value)
{
    // The trailing blank lets numbers be joined directly as PostScript operands.
    return FormatPDFNumber(3, value) + " ";
}

// ---------------------------------------------------------------- Separation and DeviceN

TPDFObject* TPDFTintColorSpace::ResolveObject(TPDFObject* object) const
{
    return ResolveWith(FLookup, object);
}

void TPDFTintColorSpace::LoadAlternateAndTransform(TPDFArray& array)
{
    // The alternate is either a bare name or an array whose first element names the family.
    if (array.Count() >= 3) {
        TPDFObject* alternate = ResolveObject(array.GetItem(2));
        if (auto* name = PDFCast<TPDFName>(alternate)) {
            FAlternate = name->GetValue();
        } else if (auto* family = PDFCast<TPDFArray>(alternate); family && family->Count() > 0) {
            if (auto* head = PDFCast<TPDFName>(ResolveObject(family->GetItem(0))))
                FAlternate = head->GetValue();
            // For ICCBased, an Alternate name in the stream dictionary wins. Otherwise N = 1, 3 or
            // 4 picks Gray, RGB or CMYK, and any other N keeps "ICCBased".
            if (FAlternate == "ICCBased" && family->Count() > 1) {
                if (auto* stream = PDFCast<TPDFStream>(ResolveObject(family->GetItem(1)))) {
                    TPDFDictionary* dictionary = stream->GetDictionary();
                    if (auto* named = PDFCast<TPDFName>(ResolveObject(dictionary->GetValue("Alternate")))) {
                        FAlternate = named->GetValue();
                    } else {
                        switch (dictionary->GetInteger("N", 0)) {
                        case 1:
                            FAlternate = "DeviceGray";
                            break;
                        case 3:
                            FAlternate = "DeviceRGB";
                            break;
                        case 4:
                            FAlternate = "DeviceCMYK";
                            break;
                        default:
                            break;
                        }
                    }
                }
            } else if (FAlternate == "Lab" && family->Count() > 1) {
                FLab = std::make_unique<TPDFLabColorSpace>(FLookup);
                FLab->Load(family);
            }
        }
    }
    // The transform is replaced only when a fourth element exists; the loaders reset it
    // beforehand.
    if (array.Count() >= 4)
        FTintTransform = CreatePDFFunction(ResolveObject(array.GetItem(3)));
}

bool TPDFTintColorSpace::ConvertThreeOutputs(const TPDFDoubleArray& values)
{
    // The three outputs are used directly as RGB for RGB-like alternates. On false, the caller's
    // defaults stay as the current colour and text.
    double r = values[0], g = values[1], b = values[2];
    if (FAlternate == "Lab") {
        FManager->LabToRGB(values[0], values[1], values[2], r, g, b);
    } else if (FAlternate != "DeviceRGB" && FAlternate != "CalRGB" && FAlternate != "ICCBased") {
        return false;
    }
    FCurrentColor = FManager->RGBToColor(r, g, b);
    FCurrentPSText = FormatPSNumber(r) + FormatPSNumber(g) + FormatPSNumber(b) + "setrgbcolor";
    return true;
}

void TPDFSeparationColorSpace::Load(TPDFArray* array, std::string identifier)
{
    // Everything is reset, the cache included, so a reloaded space never returns colours from its
    // previous contents.
    FIdentifier = std::move(identifier);
    FAlternate.clear();
    FColorant.clear();
    FTintTransform.reset();
    FLab.reset();
    FCache.clear();
    if (!array)
        return;
    if (array->Count() >= 2)
        if (auto* name = PDFCast<TPDFName>(ResolveObject(array->GetItem(1))))
            FColorant = name->GetValue();
    LoadAlternateAndTransform(*array);
}

void TPDFSeparationColorSpace::ConvertTint(double tint)
{
    // NaN never compares equal, so a NaN key would never be found; mapping it to 0 keeps such
    // lookups hitting.
    if (std::isnan(tint))
        tint = 0;
    if (auto hit = FCache.find(tint); hit != FCache.end()) {
        FCurrentColor = hit->second.Color;
        FCurrentPSText = hit->second.PSText;
        return;
    }
    // These defaults remain when the transform is missing, does not take exactly one input, fails,
    // or gives outputs that match no handled alternate.
    FCurrentColor = 0;
    FCurrentPSText = "0.5 setgray";
    TPDFFunction* transform = FTintTransform.get();
    FInputs.assign(1, tint);
    if (transform && transform->InputCount() == 1 && transform->Evaluate(FInputs, FOutputs)) {
        const std::size_t outputs = FOutputs.size();
        if (outputs == 4 && FAlternate == "DeviceCMYK") {
            double r, g, b;
            // The colour comes from the tint's own outputs. The transform is then evaluated again
            // at tint 1 to get full-strength CMYK operands for findcmykcustomcolor, and the real
            // tint goes to setcustomcolor. If that second evaluation fails, the defaults stay.
            FManager->CMYKToRGB(FOutputs[0], FOutputs[1], FOutputs[2], FOutputs[3], r, g, b);
            const TColor color = FManager->RGBToColor(r, g, b);
            FInputs.assign(1, 1.0);
            if (transform->Evaluate(FInputs, FOutputs)) {
                FCurrentColor = color;
                FCurrentPSText.clear();
                for (double full : FOutputs)
                    FCurrentPSText += FormatPSNumber(full);
                FCurrentPSText += "(" + FColorant + ") findcmykcustomcolor " + FormatPSNumber(tint) + "setcustomcolor";
            }
        } else if (outputs == 3) {
            ConvertThreeOutputs(FOutputs);
        } else if (outputs == 1 && FAlternate == "DeviceGray") {
            const double gray = Clamp01(FOutputs[0]);
            FCurrentColor = FManager->RGBToColor(gray, gray, gray);
            FCurrentPSText = FormatPSNumber(gray) + FormatPSNumber(gray) + FormatPSNumber(gray) + "setrgbcolor";
        }
    }
    // When the cache holds CacheLimit entries it is emptied as a whole. Default results are cached
    // too, so a failing tint is not evaluated again.
    if (FCache.size() >= CacheLimit)
        FCache.clear();
    FCache.emplace(tint, TEntry{FCurrentColor, FCurrentPSText});
}

void TPDFDeviceNColorSpace::Load(TPDFArray* array, std::string identifier)
{
    FIdentifier = std::move(identifier);
    FAlternate.clear();
    FColorant.clear();
    FTintTransform.reset();
    FLab.reset();
    FCache.clear();
    FColorantCount = 0;
    if (!array)
        return;
    if (array->Count() >= 2)
        if (auto* names = PDFCast<TPDFArray>(ResolveObject(array->GetItem(1)))) {
            // The count includes every element of the names array, but FColorant lists only the
            // elements that resolve to names, joined with commas inside brackets.
            FColorantCount = names->Count();
            FColorant = "[";
            bool first = true;
            for (int i = 0; i < names->Count(); ++i)
                if (auto* name = PDFCast<TPDFName>(ResolveObject(names->GetItem(i)))) {
                    if (!first)
                        FColorant += ",";
                    FColorant += name->GetValue();
                    first = false;
                }
            FColorant += "]";
        }
    LoadAlternateAndTransform(*array);
}

void TPDFDeviceNColorSpace::ConvertTints(const TPDFDeviceNColor& tints)
{
    // The key is the formatted tints, so tint lists that format to the same text share one entry.
    std::string key;
    for (double tint : tints)
        key += FormatPSNumber(tint);
    if (auto hit = FCache.find(key); hit != FCache.end()) {
        FCurrentColor = hit->second.Color;
        FCurrentPSText = hit->second.PSText;
        return;
    }
    FCurrentColor = 0;
    FCurrentPSText = "0.5 setgray";
    TPDFFunction* transform = FTintTransform.get();
    // The transform must take exactly as many inputs as there are tints, and there must be at
    // least one tint.
    if (transform && std::size_t(transform->InputCount()) == tints.size() && !tints.empty() &&
        transform->Evaluate(tints, FOutputs)) {
        if (FOutputs.size() == 4 && FAlternate == "DeviceCMYK") {
            const double c = FOutputs[0], m = FOutputs[1], y = FOutputs[2], k = FOutputs[3];
            // This uses the plain CMYK formula inline, so the manager's multilinear method does
            // not affect DeviceN colours.
            const TColor color =
                FManager->RGBToColor(1 - std::min(1.0, c * (1 - k) + k), 1 - std::min(1.0, m * (1 - k) + k),
                                     1 - std::min(1.0, y * (1 - k) + k));
            // Only the first tint is raised to 1 for the full-strength operands; the other tints
            // keep their values.
            FInputs = tints;
            FInputs[0] = 1;
            if (transform->Evaluate(FInputs, FOutputs)) {
                FCurrentColor = color;
                FCurrentPSText.clear();
                for (double full : FOutputs)
                    FCurrentPSText += FormatPSNumber(full);
                FCurrentPSText += "(" + FColorant + ") findcmykcustomcolor ";
                for (double tint : tints)
                    FCurrentPSText += FormatPSNumber(tint);
                FCurrentPSText += "setcustomcolor";
            }
        } else if (FOutputs.size() == 3) {
            ConvertThreeOutputs(FOutputs);
        }
    }
    if (FCache.size() >= CacheLimit)
        FCache.clear();
    FCache.emplace(std::move(key), TEntry{FCurrentColor, FCurrentPSText});
}

} // namespace pw::pdf
