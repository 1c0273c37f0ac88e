#pragma once

// The painter's side of tiling patterns: a transparent picture that a
// pattern's cell is drawn on by its own painter, and the paint that repeats
// that picture over the page, sampled at each device pixel's centre.

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/render/PDFPicasso.h"

#include <QImage>

namespace pw::pdf {

class TPDFTilePaint : public TPDFPaint {
public:
    // picture: premultiplied ARGB.
    TPDFTilePaint(QImage picture, const TPDFTiling& tiling);

protected:
    void PaintRow(int x, int y, int count, uint32_t* pixels) override;

private:
    // The picture's pixel at tile coordinates, wrapped into the period; transparent in the gaps.
    uint32_t Sample(double u, double v) const;

    QImage FPicture;
    TPDFTiling FTiling;
    // The tiling's colour, opaque and premultiplied.
    uint32_t FColor;
};

class TPDFPicassoTile : public TPDFTile {
public:
    TPDFPicassoTile(int width, int height, const TGDIPlusSettings& settings);
    // False when the picture could not be made (no memory).
    bool Ready() const { return !FPicture.isNull(); }
    TPDFGenericCanvas& Canvas() override { return FPainter; }
    std::shared_ptr<TPDFPaint> Repeat(const TPDFTiling& tiling) override;

private:
    QImage FPicture;
    TPDFPicasso FPainter;
};

} // namespace pw::pdf
