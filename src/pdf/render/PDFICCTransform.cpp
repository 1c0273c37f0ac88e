/*
 * Converts colours through an ICC profile with Little CMS into 8-bit sRGB laid out as BGRA. Create
 * accepts a gray, RGB or CMYK profile only with 1, 3 or 4 components; ConvertRow runs the
 * transform over a row and makes every pixel opaque, and ConvertColor converts one colour through
 * it.
 */
#include "pdf/render/PDFICCTransform.h"

#include <lcms2.h>

#include <cmath>
#include <limits>

namespace pw::pdf {

std::unique_ptr<TPDFICCTransform> TPDFICCTransform::Create(std::string_view profile, int components)
{
    // The size must fit the library's 32-bit length.
    if (profile.empty() || profile.size() > std::size_t(std::numeric_limits<cmsUInt32Number>::max()))
        return nullptr;
    cmsHPROFILE input = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!input)
        return nullptr;
    cmsUInt32Number format = 0;
    const cmsColorSpaceSignature space = cmsGetColorSpace(input);
    // A space that doesn't match the component count leaves format 0, and no transform is made.
    if (space == cmsSigGrayData && components == 1)
        format = TYPE_GRAY_8;
    else if (space == cmsSigRgbData && components == 3)
        format = TYPE_RGB_8;
    else if (space == cmsSigCmykData && components == 4)
        format = TYPE_CMYK_8;
    cmsHTRANSFORM transform = nullptr;
    if (format) {
        cmsHPROFILE output = cmsCreate_sRGBProfile();
        if (output) {
            transform = cmsCreateTransform(input, format, output, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
            cmsCloseProfile(output);
        }
    }
    // The transform keeps what it needs, so the input profile closes whether or not it was made.
    cmsCloseProfile(input);
    if (!transform)
        return nullptr;
    return std::unique_ptr<TPDFICCTransform>(new TPDFICCTransform(transform, components));
}

TPDFICCTransform::~TPDFICCTransform()
{
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
}

void TPDFICCTransform::ConvertRow(const uint8_t* samples, uint8_t* pixels, int count) const
{
    if (count <= 0)
        return;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), samples, pixels, cmsUInt32Number(count));
    for (int i = 0; i < count; ++i)
        pixels[4 * i + 3] = 255;
}

TColor TPDFICCTransform::ConvertColor(const double* components) const
{
    uint8_t samples[4] = {0, 0, 0, 0};
    for (int i = 0; i < FComponents; ++i) {
        // NaN counts as 0, and values clamp to 0..1; 0.5 gives nearbyint(127.5), which rounds to
        // 128.
        const double v = std::isnan(components[i]) ? 0 : components[i];
        samples[i] = uint8_t(std::nearbyint((v < 0 ? 0 : v > 1 ? 1 : v) * 255));
    }
    uint8_t pixel[4];
    ConvertRow(samples, pixel, 1);
    // pixel holds blue, green, red; packed as red << 16 | green << 8 | blue.
    return TColor(pixel[2]) | TColor(pixel[1]) << 8 | TColor(pixel[0]) << 16;
}

} // namespace pw::pdf
