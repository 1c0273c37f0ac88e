#pragma once

// The colour value that the renderer, the image decoder, the colour spaces
// and the canvas exchange.

#include <cstdint>

namespace pw::pdf {

// Red in bits 0-7, green in 8-15, blue in 16-23, top byte 0.
using TColor = uint32_t;

inline constexpr uint8_t ColorRed(TColor color)
{
    return uint8_t(color);
}
inline constexpr uint8_t ColorGreen(TColor color)
{
    return uint8_t(color >> 8);
}
inline constexpr uint8_t ColorBlue(TColor color)
{
    return uint8_t(color >> 16);
}

} // namespace pw::pdf
