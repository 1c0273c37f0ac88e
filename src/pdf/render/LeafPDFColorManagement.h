#pragma once

// PDF colour values to the 24-bit colour values that the painter draws with:
// device CMYK, CIE L*a*b*, Separation and DeviceN colours (through their
// tint transforms), with the PostScript text that sets the same colour.

#include "pdf/document/PDFColor.h"
#include "pdf/render/LeafPDFFunctions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFArray;
class TPDFIndRef;
class TPDFObject;

class TPDFColorManager {
public:
    virtual ~TPDFColorManager() = default;
    virtual void CMYKToRGB(double c, double m, double y, double k, double& r, double& g, double& b) = 0;
    virtual TColor RGBToColor(double r, double g, double b) = 0;
    virtual void LabToRGB(double l, double a, double bStar, double& r, double& g, double& b) = 0;
};

class TPDFSimpleColorManager : public TPDFColorManager {
public:
    // Multilinear CMYK, the default; the plain formula otherwise.
    static constexpr uint8_t CMYKMultilinear = 1;
    static constexpr uint8_t CMYKPlain = 0;

    // Components outside 0..1 pass on unclamped; RGBToColor clamps.
    void CMYKToRGB(double c, double m, double y, double k, double& r, double& g, double& b) override;
    TColor RGBToColor(double r, double g, double b) override;
    void LabToRGB(double l, double a, double bStar, double& r, double& g, double& b) override;
    // count colours of C, M, Y, K (each already held to 0..1) to 0xffRRGGBB
    // pixels, the same as RGBToColor of CMYKToRGB, without a call a colour.
    void CMYKToPixels(const double* cmyk, uint32_t* pixels, int count);
    void LabToXYZ(double l, double a, double bStar, double& x, double& y, double& z) const;
    static void XYZToRGB(double x, double y, double z, double& r, double& g, double& b);

    // Accepted when X > 0, Y = 1 and Z > 0; otherwise D65 comes back and the result is false.
    bool SetWhitePoint(double x, double y, double z);
    void SetLabRange(double aMin, double aMax, double bMin, double bMax);
    void SetCMYKMethod(uint8_t method) { FCMYKMethod = method; }

private:
    double FWhiteX = 0.9505, FWhiteY = 1.0, FWhiteZ = 1.089;
    double FAMin = -128, FAMax = 127;
    double FBMin = -128, FBMax = 127;
    uint8_t FCMYKMethod = CMYKMultilinear;
};

// Turns an indirect reference into its object; when unset, the reference's own document does.
using TPDFObjectLookup = std::function<TPDFObject*(TPDFIndRef* reference)>;

class TPDFLabColorSpace {
public:
    explicit TPDFLabColorSpace(TPDFObjectLookup lookup = {}) : FLookup(std::move(lookup)) {}
    // [/Lab << /WhitePoint ... /Range ... >>]
    void Load(TPDFArray* array);
    // Sets the manager's white point to D65 and its a*/b* range to the space's; the
    // manager keeps both afterwards.
    TColor ConvertLab(const double lab[3], TPDFColorManager& manager) const;
    double DecodeA(int i, int n) const;
    double DecodeB(int i, int n) const;

    const double* Range() const { return FRange; }
    const double* WhitePoint() const { return FWhitePoint; }

private:
    double FWhitePoint[3] = {0, 0, 0};
    double FRange[4] = {0, 0, 0, 0};
    TPDFObjectLookup FLookup;
};

// A number with at most three decimals and a blank after it.
std::string FormatPSNumber(double value);

using TPDFDeviceNColor = std::vector<double>;

// The fields and the loading that Separation and DeviceN spaces share.
class TPDFTintColorSpace {
public:
    // Entries kept per space; a full cache starts again empty.
    static constexpr std::size_t CacheLimit = 1000;

    explicit TPDFTintColorSpace(TPDFColorManager& manager) : FManager(&manager) {}
    virtual ~TPDFTintColorSpace() = default;
    TPDFTintColorSpace(const TPDFTintColorSpace&) = delete;
    TPDFTintColorSpace& operator=(const TPDFTintColorSpace&) = delete;

    void SetObjectLookup(TPDFObjectLookup lookup) { FLookup = std::move(lookup); }
    TPDFObject* ResolveObject(TPDFObject* object) const;

    const std::string& AlternateName() const { return FAlternate; }
    const std::string& ColorantName() const { return FColorant; }
    const std::string& Identifier() const { return FIdentifier; }
    TPDFFunction* TintTransform() const { return FTintTransform.get(); }
    // The result of the last conversion.
    TColor CurrentColor() const { return FCurrentColor; }
    const std::string& CurrentPSText() const { return FCurrentPSText; }

protected:
    struct TEntry {
        TColor Color;
        std::string PSText;
    };
    // Steps shared by both loaders; the colorant element is the caller's.
    void LoadAlternateAndTransform(TPDFArray& array);
    // 3 outputs into an RGB, CalRGB, ICCBased or Lab alternate; false for other alternates.
    bool ConvertThreeOutputs(const TPDFDoubleArray& values);

    std::string FAlternate;
    std::unique_ptr<TPDFLabColorSpace> FLab;
    std::string FColorant;
    std::unique_ptr<TPDFFunction> FTintTransform;
    std::string FIdentifier;
    TColor FCurrentColor = 0;
    std::string FCurrentPSText = "0.5 setgray";
    TPDFColorManager* FManager;
    TPDFObjectLookup FLookup;
    TPDFDoubleArray FInputs;
    TPDFDoubleArray FOutputs;
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
public:
    using TPDFTintColorSpace::TPDFTintColorSpace;
    // [/Separation /name alternate tintTransform]
    void Load(TPDFArray* array, std::string identifier);
    void ConvertTint(double tint);
    std::size_t CachedCount() const { return FCache.size(); }

private:
    std::unordered_map<double, TEntry> FCache;
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
public:
    using TPDFTintColorSpace::TPDFTintColorSpace;
    // [/DeviceN [names] alternate tintTransform attributes]
    void Load(TPDFArray* array, std::string identifier);
    void ConvertTints(const TPDFDeviceNColor& tints);
    int ColorantCount() const { return FColorantCount; }

private:
    int FColorantCount = 0;
    std::unordered_map<std::string, TEntry> FCache;
};

} // namespace pw::pdf
