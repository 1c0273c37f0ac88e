#pragma once

// Pictures resampled as the painter draws them. Along an axis drawn smaller
// than its samples, each output pixel is the average of the samples it
// covers; along an axis drawn larger, each pixel repeats the sample under
// its centre. An edge that cuts a device pixel paints that pixel whole, as
// the pixels a thin rule touches are painted, so nothing narrower than a
// pixel falls between the pixel centres. The work grows with the samples
// read and the pixels written, and the results are premultiplied ARGB.

#include <QImage>

#include <cstdint>
#include <limits>
#include <vector>

namespace pw::pdf {

// How the outputs along one axis take the samples: output i adds Weight[k]
// times sample Sample[k] for k from First[i] to First[i + 1] - 1, and its
// weights add up to 1.
struct TPDFResampleAxis {
    std::vector<int32_t> First{0};
    std::vector<int32_t> Sample;
    std::vector<float> Weight;
    // The samples used; Lowest > Highest when there are none.
    int32_t Lowest = std::numeric_limits<int32_t>::max();
    int32_t Highest = -1;
    // Every output takes one sample whole.
    bool Single = true;

    int32_t Count() const { return int32_t(First.size()) - 1; }
};

// The device pixels, first to last, that an edge running from lo to hi
// (lo < hi) touches: at least one, and none that it only grazes by a
// rounding error.
void TouchedPixels(double lo, double hi, int64_t& first, int64_t& last);

// Device pixels first .. first + count - 1 of an axis along which the
// samples run from device coordinate start to end (end < start when the
// picture is mirrored); pixels beyond the picture take its edge samples.
TPDFResampleAxis DeviceResampleAxis(int32_t samples, double start, double end, int32_t first, int32_t count);
// count outputs (at most samples), each the average of the samples it covers.
TPDFResampleAxis ReducedResampleAxis(int32_t samples, int32_t count);

// Reads a picture of any format through two axes: output (x, y) takes its
// samples along x from the picture's columns and along y from its rows, or
// the other way round when transposed (a picture turned by a quarter).
class TPDFPictureResampler {
public:
    TPDFPictureResampler(const QImage& picture, TPDFResampleAxis across, TPDFResampleAxis down, bool transposed);

    int32_t Width() const { return FAcross.Count(); }
    int32_t Height() const { return FDown.Count(); }
    // Outputs rows first .. first + count - 1 into the top rows of into
    // (ARGB32 premultiplied, at least Width() wide and count high).
    void Rows(int32_t first, int32_t count, QImage& into);

private:
    void Fetch(int32_t line, uint32_t* pixels) const;
    const float* Averaged(int32_t line);

    QImage FPicture;
    TPDFResampleAxis FAcross, FDown;
    bool FTransposed;
    // Premultiplied colours of an indexed picture.
    std::vector<QRgb> FTable;
    // A picture of two colours (a bit a pixel) is fetched as its bits and
    // averaged as the share of its second colour, in one channel, not four.
    bool FTwoColours = false;
    int FChannels = 4;
    // One line of samples as premultiplied pixels, and which line it is.
    std::vector<uint32_t> FLine;
    int32_t FFetchedLine = -1;
    std::vector<float> FChannelsOfLine;
    // Lines averaged across, FChannels floats (alpha, red, green, blue) an
    // output; the last two are kept, which neighbouring output rows share.
    std::vector<float> FAveraged[2];
    int32_t FAveragedLine[2] = {-1, -1};
    int FNext = 0;
    std::vector<float> FSums;
};

// The picture reduced to width x height (neither larger than the
// picture's), each pixel the average of the samples it covers.
QImage ReducePicture(const QImage& picture, int32_t width, int32_t height);
// The picture reduced by whole factors: each pixel the average of a block of
// factorX x factorY samples (fewer at the right and bottom edges).
QImage AverageBlocks(const QImage& picture, int32_t factorX, int32_t factorY);
// The whole factor by which samples drawn over length device pixels are
// averaged before they are resampled onto the pixels: to two to four
// samples a pixel, or to one sample where drawn thinner than half a pixel.
// Two steps so near one average keep the work of the second to a few
// samples a pixel.
int32_t BlockFactor(int32_t samples, double length);

} // namespace pw::pdf
