#include "pdf/render/PDFTilePaint.h"

#include "pdf/render/PDFColorSpace.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Where a coordinate falls in its period, from 0 up to the period.
double Wrap(double value, double period)
{
    const double wrapped = value - std::floor(value / period) * period;
    return wrapped >= 0 && wrapped < period ? wrapped : 0;
}

bool Usable(double period)
{
    return period > 0 && std::isfinite(period);
}

// Two premultiplied pixels mixed, weight (0..256) of the second.
uint32_t Mix(uint32_t first, uint32_t second, int weight)
{
    return TPDFPicasso::ScalePixel(first, 255 - weight * 255 / 256) +
           TPDFPicasso::ScalePixel(second, weight * 255 / 256);
}

} // namespace

TPDFTilePaint::TPDFTilePaint(QImage picture, const TPDFTiling& tiling)
    : FPicture(std::move(picture)), FTiling(tiling), FColor(ColorToPixel(tiling.Color))
{
    if (FPicture.format() != QImage::Format_ARGB32_Premultiplied)
        FPicture.convertTo(QImage::Format_ARGB32_Premultiplied);
}

uint32_t TPDFTilePaint::Sample(double u, double v) const
{
    const double wu = Wrap(u, FTiling.PeriodX), wv = Wrap(v, FTiling.PeriodY);
    // Between a picture's edge and the next period lies nothing.
    if (!(wu < FPicture.width()) || !(wv < FPicture.height()))
        return 0;
    const auto* row = reinterpret_cast<const uint32_t*>(FPicture.constBits() + FPicture.bytesPerLine() * qsizetype(wv));
    return row[int(wu)];
}

void TPDFTilePaint::PaintRow(int x, int y, int count, uint32_t* pixels)
{
    const TPDFMatrix& m = FTiling.DeviceToTile;
    if (FPicture.isNull() || !Usable(FTiling.PeriodX) || !Usable(FTiling.PeriodY)) {
        std::fill(pixels, pixels + count, 0u);
        return;
    }
    const double px = x + 0.5, py = y + 0.5;
    double u = m.a * px + m.c * py + m.e, v = m.b * px + m.d * py + m.f;
    // A picture turned against the device's pixels is sampled between its
    // four nearest pixels, so that its edges do not turn into steps.
    const bool upright = (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
    for (int i = 0; i < count; ++i, u += m.a, v += m.b) {
        uint32_t sample = 0;
        if (upright) {
            sample = Sample(u, v);
        } else {
            const double fu = u - 0.5 - std::floor(u - 0.5), fv = v - 0.5 - std::floor(v - 0.5);
            const double left = u - 0.5 - fu + 0.5, top = v - 0.5 - fv + 0.5;
            const uint32_t above = Mix(Sample(left, top), Sample(left + 1, top), int(fu * 256));
            const uint32_t below = Mix(Sample(left, top + 1), Sample(left + 1, top + 1), int(fu * 256));
            sample = Mix(above, below, int(fv * 256));
        }
        pixels[i] = FTiling.Uncoloured ? TPDFPicasso::ScalePixel(FColor, int(sample >> 24)) : sample;
    }
}

TPDFPicassoTile::TPDFPicassoTile(int width, int height, const TGDIPlusSettings& settings)
    : FPicture(width, height, QImage::Format_ARGB32_Premultiplied)
{
    if (FPicture.isNull())
        return;
    FPicture.fill(Qt::transparent);
    FPainter.UseCanvas(FPicture, settings);
    // The cell is resampled onto the page: its pixels are not the page's.
    FPainter.SetSnapAllowed(false);
}

std::shared_ptr<TPDFPaint> TPDFPicassoTile::Repeat(const TPDFTiling& tiling)
{
    FPainter.End();
    return std::make_shared<TPDFTilePaint>(FPicture, tiling);
}

} // namespace pw::pdf
