#pragma once

// Colours of ICCBased spaces converted to sRGB through LittleCMS, as the
// platform's colour management does for embedded profiles.

#include "pdf/render/LeafPDFColorManagement.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace pw::pdf {

class TPDFICCTransform {
public:
    // None when the profile cannot be read, or its colour space is not grey,
    // RGB or CMYK with the given number of components; the caller then uses
    // the space's alternate.
    static std::unique_ptr<TPDFICCTransform> Create(std::string_view profile, int components);
    ~TPDFICCTransform();
    TPDFICCTransform(const TPDFICCTransform&) = delete;
    TPDFICCTransform& operator=(const TPDFICCTransform&) = delete;

    int Components() const { return FComponents; }
    // 8-bit samples (CMYK as ink amounts) to pixels of blue, green, red, 255.
    void ConvertRow(const uint8_t* samples, uint8_t* pixels, int count) const;
    // Components 0..1.
    TColor ConvertColor(const double* components) const;

private:
    TPDFICCTransform(void* transform, int components) : FTransform(transform), FComponents(components) {}

    void* FTransform;
    int FComponents;
};

} // namespace pw::pdf
