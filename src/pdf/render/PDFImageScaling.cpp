/*
 * Plans how the samples of a picture map onto output pixels, one axis at a time, and applies two
 * such plans to a QImage to make premultiplied ARGB rows. DeviceResampleAxis averages the samples
 * under each device pixel when the picture is drawn smaller than its samples, and otherwise takes
 * the sample under the pixel centre; ReducedResampleAxis splits the samples evenly among the
 * outputs. TPDFPictureResampler fetches one picture line at a time, averages it across with
 * FAcross, keeps the last two averaged lines, and Rows combines them down with FDown.
 * AverageBlocks sums whole blocks in integers for two-colour and 32-bit pictures and sends other
 * formats to ReducePicture; BlockFactor picks its factor.
 */
#include "pdf/render/PDFImageScaling.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pw::pdf {

namespace {

// An edge that reaches less than this into a pixel leaves it alone: matrices
// made of rounded numbers put edges that belong on a pixel boundary a hair
// beyond it.
constexpr double Graze = 1.0 / 64;

// Device coordinates far beyond any page, kept there so that they convert to integers.
constexpr double FarAway = 1e15;

// Does not close the output: callers push First once all of its taps are in. Lowest and Highest
// let the resampler fetch only the samples in use.
void AddTap(TPDFResampleAxis& axis, int32_t sample, float weight)
{
    axis.Sample.push_back(sample);
    axis.Weight.push_back(weight);
    axis.Lowest = std::min(axis.Lowest, sample);
    axis.Highest = std::max(axis.Highest, sample);
}

// The samples between sample coordinates s0 and s1 (0 <= s0 <= s1 <= samples),
// each weighted by the part of the span it covers; a span too short to
// weigh takes the sample it lies in.
void AddSpan(TPDFResampleAxis& axis, double s0, double s1, int32_t samples)
{
    const std::size_t before = axis.Sample.size();
    const double length = s1 - s0;
    // Written as a negated test so that a NaN length also takes this branch. The clamp sends s0 ==
    // samples to the last sample.
    if (!(length > 1e-9)) {
        AddTap(axis, int32_t(std::clamp(std::floor(s0), 0.0, double(samples - 1))), 1);
    } else {
        const int32_t from = int32_t(std::clamp(std::floor(s0), 0.0, double(samples - 1)));
        // Runs from the sample holding s0 to the last one that starts before s1. Example: s0 =
        // 1.5, s1 = 3.2 covers 0.5 of sample 1, all of sample 2 and 0.2 of sample 3, which weigh
        // 0.294, 0.588 and 0.118 once divided by the length 1.7.
        for (int32_t k = from; k < samples && double(k) < s1; ++k) {
            const double covered = std::min(s1, double(k) + 1) - std::max(s0, double(k));
            if (covered > 0)
                AddTap(axis, k, float(covered / length));
        }
        // If rounding left every coverage at zero, the sample holding s0 is taken whole, so the
        // output still has a tap and its weights still add up to 1.
        if (axis.Sample.size() == before)
            AddTap(axis, from, 1);
    }
    // One output with several taps is enough to turn off the resampler's copy path.
    if (axis.Sample.size() - before > 1)
        axis.Single = false;
    // Closes this output: its taps run from the previous First entry to this one.
    axis.First.push_back(int32_t(axis.Sample.size()));
}

inline int Channel(float value)
{
    // Rounds to the nearest whole channel value and clamps it to 0..255.
    return value <= 0 ? 0 : value >= 255 ? 255 : int(value + 0.5f);
}

} // namespace

void TouchedPixels(double lo, double hi, int64_t& first, int64_t& last)
{
    // The clamp keeps floor and ceil within int64_t.
    lo = std::clamp(lo, -FarAway, FarAway);
    hi = std::clamp(hi, -FarAway, FarAway);
    // Example: lo = 9.99 and hi = 21.01 give first = floor(10.0056) = 10 and last = ceil(20.994) -
    // 1 = 20, so pixels 9 and 21, each reached by only 0.01, are left alone.
    first = int64_t(std::floor(lo + Graze));
    last = int64_t(std::ceil(hi - Graze)) - 1;
    // An edge shorter than the grazes trimmed from its ends takes the pixel holding its midpoint.
    // Example: lo = 10.0 and hi = 10.01 give last 9 < first 10, so both become 10.
    if (last < first)
        first = last = int64_t(std::floor((lo + hi) / 2));
}

TPDFResampleAxis DeviceResampleAxis(int32_t samples, double start, double end, int32_t first, int32_t count)
{
    TPDFResampleAxis axis;
    // The negated test also rejects a NaN start or end. An empty axis has Count() 0.
    if (samples <= 0 || count <= 0 || !(start != end))
        return axis;
    axis.First.reserve(std::size_t(count) + 1);
    const double span = end - start;
    const double lo = std::min(start, end), hi = std::max(start, end);
    // Example: 100 samples over 40 pixels average about 2.5 samples a pixel, while 100 samples
    // over 400 pixels take one sample a pixel.
    const bool averages = double(samples) > std::abs(span);
    // Because span is signed, start always maps to sample 0 and end to sample samples, so a
    // mirrored picture needs no other case.
    const auto sampleAt = [&](double x) { return std::clamp((x - start) / span * samples, 0.0, double(samples)); };
    for (int32_t i = 0; i < count; ++i) {
        const double pixel = double(first) + i;
        if (averages) {
            // The part of the pixel that the picture covers.
            double a = std::max(pixel, lo), b = std::min(pixel + 1, hi);
            // A pixel that the picture only touches takes the samples at its edge.
            if (!(b > a))
                a = b = std::clamp(pixel + 0.5, lo, hi);
            double s0 = sampleAt(a), s1 = sampleAt(b);
            // A mirrored axis gives descending sample coordinates, and AddSpan needs them
            // ascending.
            if (s0 > s1)
                std::swap(s0, s1);
            AddSpan(axis, s0, s1, samples);
        } else {
            // Example: with samples 10, start 0 and end 40, pixel 13 has its centre at 13.5, which
            // maps to 3.375 and so to sample 3.
            const double s = sampleAt(std::clamp(pixel + 0.5, lo, hi));
            AddTap(axis, int32_t(std::clamp(std::floor(s), 0.0, double(samples - 1))), 1);
            axis.First.push_back(int32_t(axis.Sample.size()));
        }
    }
    return axis;
}

TPDFResampleAxis ReducedResampleAxis(int32_t samples, int32_t count)
{
    TPDFResampleAxis axis;
    if (samples <= 0 || count <= 0)
        return axis;
    // One output a sample at most, so this axis never enlarges.
    count = std::min(count, samples);
    axis.First.reserve(std::size_t(count) + 1);
    // Example: 10 samples to 4 outputs gives scale 2.5; output 1 covers 2.5..5, so samples 2, 3
    // and 4 weigh 0.2, 0.4 and 0.4. The min in the next line stops the last end from passing
    // samples through floating error.
    const double scale = double(samples) / count;
    for (int32_t i = 0; i < count; ++i)
        AddSpan(axis, i * scale, std::min(double(samples), (i + 1) * scale), samples);
    return axis;
}

TPDFPictureResampler::TPDFPictureResampler(const QImage& picture, TPDFResampleAxis across, TPDFResampleAxis down,
                                           bool transposed)
    : FPicture(picture), FAcross(std::move(across)), FDown(std::move(down)), FTransposed(transposed)
{
    switch (FPicture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // Every index a byte can hold has an entry; those beyond the table are transparent.
        FTable.assign(256, 0);
        for (int i = 0; i < std::min<int>(256, int(FPicture.colorTable().size())); ++i)
            FTable[std::size_t(i)] = qPremultiply(FPicture.colorTable()[i]);
        break;
    default:
        FPicture = FPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    }
    // A two-colour picture is averaged as the share of its second colour.
    FTwoColours = FPicture.format() == QImage::Format_Mono || FPicture.format() == QImage::Format_MonoLSB;
    FChannels = FTwoColours ? 1 : 4;
    // Transposed, each line is a column of the picture and its samples run down it.
    const int32_t lines = FTransposed ? FPicture.width() : FPicture.height();
    const int32_t samples = FTransposed ? FPicture.height() : FPicture.width();
    // Axes that reach beyond the picture are not used.
    if (FPicture.isNull() || FAcross.Highest >= samples || FDown.Highest >= lines || FAcross.Lowest < 0 ||
        FDown.Lowest < 0) {
        // Emptying both axes makes Width() and Height() zero, so Rows writes nothing.
        FAcross = {};
        FDown = {};
    }
    // FLine holds exactly the samples Lowest..Highest; with no samples (Lowest > Highest) it stays
    // empty.
    if (FAcross.Highest >= FAcross.Lowest)
        FLine.resize(std::size_t(FAcross.Highest - FAcross.Lowest) + 1);
}

// Writes samples FAcross.Lowest..Highest of the line into pixels, sample Lowest first, as
// premultiplied ARGB, or as 0 or 1 for a two-colour picture. Transposed, it walks down column
// line, one row for each sample.
void TPDFPictureResampler::Fetch(int32_t line, uint32_t* pixels) const
{
    const uchar* bits = FPicture.constBits();
    const qsizetype stride = FPicture.bytesPerLine();
    const int32_t first = FAcross.Lowest;
    const int32_t count = FAcross.Highest - FAcross.Lowest + 1;
    const QRgb* table = FTable.data();
    auto each = [&](auto pixel) {
        if (!FTransposed) {
            const uchar* row = bits + qsizetype(line) * stride;
            for (int32_t i = 0; i < count; ++i)
                pixels[i] = pixel(row, first + i);
        } else {
            for (int32_t i = 0; i < count; ++i)
                pixels[i] = pixel(bits + qsizetype(first + i) * stride, line);
        }
    };
    switch (FPicture.format()) {
    case QImage::Format_RGB32:
        // The top byte is set to 255, so the pixel counts as opaque.
        each([](const uchar* row, int32_t x) { return reinterpret_cast<const uint32_t*>(row)[x] | 0xff000000u; });
        break;
    case QImage::Format_ARGB32:
        each([](const uchar* row, int32_t x) { return qPremultiply(reinterpret_cast<const uint32_t*>(row)[x]); });
        break;
    case QImage::Format_Mono:
        // Indexes, not colours: see FTwoColours.
        if (!FTransposed) {
            // Whole bytes at a time where the line allows.
            const uchar* row = bits + qsizetype(line) * stride;
            int32_t i = 0;
            // Example: first 5 and count 20 take x 5..7 singly, then the whole bytes at x 8..15
            // and 16..23, then x 24 singly.
            for (; i < count && ((first + i) & 7); ++i)
                pixels[i] = uint32_t(row[(first + i) >> 3] >> (7 - ((first + i) & 7))) & 1;
            for (; i + 8 <= count; i += 8) {
                const uint32_t byte = row[(first + i) >> 3];
                for (int bit = 0; bit < 8; ++bit)
                    pixels[i + bit] = (byte >> (7 - bit)) & 1;
            }
            for (; i < count; ++i)
                pixels[i] = uint32_t(row[(first + i) >> 3] >> (7 - ((first + i) & 7))) & 1;
            break;
        }
        each([](const uchar* row, int32_t x) { return uint32_t(row[x >> 3] >> (7 - (x & 7))) & 1; });
        break;
    case QImage::Format_MonoLSB:
        // Format_MonoLSB keeps the leftmost pixel in a byte's lowest bit.
        each([](const uchar* row, int32_t x) { return uint32_t(row[x >> 3] >> (x & 7)) & 1; });
        break;
    case QImage::Format_Indexed8:
        each([table](const uchar* row, int32_t x) { return table[row[x]]; });
        break;
    case QImage::Format_Grayscale8:
        // Opaque, with equal red, green and blue.
        each([](const uchar* row, int32_t x) { return qRgb(row[x], row[x], row[x]); });
        break;
    case QImage::Format_Alpha8:
        // Alpha only, with black colour, which is premultiplied as it stands.
        each([](const uchar* row, int32_t x) { return uint32_t(row[x]) << 24; });
        break;
    default:
        // Every format not named above was converted to ARGB32 premultiplied by the constructor,
        // so its pixels are read as they are.
        each([](const uchar* row, int32_t x) { return reinterpret_cast<const uint32_t*>(row)[x]; });
        break;
    }
}

// Gives the line averaged across, Width() times FChannels floats. Rows asks for each line of each
// output row, and neighbouring rows share lines, so the two slots spare most refetches. A miss
// overwrites the slot filled less recently, so a pointer returned here stays valid through one
// more miss.
const float* TPDFPictureResampler::Averaged(int32_t line)
{
    for (int slot = 0; slot < 2; ++slot)
        if (FAveragedLine[slot] == line)
            return FAveraged[slot].data();
    const int slot = FNext;
    FNext = 1 - FNext;
    std::vector<float>& out = FAveraged[slot];
    const int32_t width = Width();
    out.assign(std::size_t(width) * std::size_t(FChannels), 0.0f);
    Fetch(line, FLine.data());
    // Lets the copy path in Rows skip a fetch of the same line.
    FFetchedLine = line;
    // Samples are indexed from the lowest one fetched.
    const uint32_t* pixels = FLine.data();
    const int32_t lowest = FAcross.Lowest;
    const int32_t* first = FAcross.First.data();
    const int32_t* sample = FAcross.Sample.data();
    const float* weight = FAcross.Weight.data();
    if (FTwoColours) {
        for (int32_t x = 0; x < width; ++x) {
            float share = 0;
            for (int32_t k = first[x]; k < first[x + 1]; ++k)
                share += weight[k] * float(pixels[sample[k] - lowest]);
            out[std::size_t(x)] = share;
        }
    } else {
        // The line's channels as floats first, once a sample, so that each
        // weight adds four floats in a row.
        FChannelsOfLine.resize(FLine.size() * 4);
        for (std::size_t i = 0; i < FLine.size(); ++i) {
            const uint32_t p = FLine[i];
            float* c = FChannelsOfLine.data() + i * 4;
            c[0] = float(p >> 24);
            c[1] = float((p >> 16) & 0xff);
            c[2] = float((p >> 8) & 0xff);
            c[3] = float(p & 0xff);
        }
        const float* channels = FChannelsOfLine.data();
        for (int32_t x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int32_t k = first[x]; k < first[x + 1]; ++k) {
                // Fetch stored sample Lowest at index 0, hence the offset.
                const float* c = channels + std::ptrdiff_t(sample[k] - lowest) * 4;
                const float w = weight[k];
                for (int i = 0; i < 4; ++i)
                    sum[i] += w * c[i];
            }
            std::copy_n(sum, 4, out.data() + std::size_t(x) * 4);
        }
    }
    // The slot is named only once it is filled.
    FAveragedLine[slot] = line;
    return out.data();
}

void TPDFPictureResampler::Rows(int32_t first, int32_t count, QImage& into)
{
    const int32_t width = Width();
    // A target too small or of another format gets nothing; rows at or past Height() are skipped
    // by the loop.
    if (width <= 0 || into.width() < width || into.height() < count ||
        into.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    FSums.resize(std::size_t(width) * std::size_t(FChannels));
    // The two colours of a two-colour picture, premultiplied, by channel.
    float low[4] = {}, high[4] = {};
    if (FTwoColours)
        for (int c = 0; c < 4; ++c) {
            // Channel c is at shift 24 - 8c: alpha, red, green, blue. These are the first two
            // colour-table entries.
            low[c] = float((FTable[0] >> (24 - 8 * c)) & 0xff);
            high[c] = float((FTable[1] >> (24 - 8 * c)) & 0xff);
        }
    for (int32_t j = 0; j < count && first + j < Height(); ++j) {
        const std::size_t y = std::size_t(first + j);
        auto* out = reinterpret_cast<uint32_t*>(into.scanLine(j));
        const int32_t k0 = FDown.First[y], k1 = FDown.First[y + 1];
        // When the row takes one line whole and every output across takes one sample whole, no
        // arithmetic is needed.
        if (k1 - k0 == 1 && FAcross.Single) {
            // Samples repeated or taken whole: copied as they are.
            const int32_t line = FDown.Sample[std::size_t(k0)];
            if (FFetchedLine != line) {
                Fetch(line, FLine.data());
                FFetchedLine = line;
            }
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p =
                    FLine[std::size_t(FAcross.Sample[std::size_t(FAcross.First[std::size_t(x)])] - FAcross.Lowest)];
                // A two-colour line holds bits, turned into colours through the table.
                out[x] = FTwoColours ? FTable[p] : p;
            }
            continue;
        }
        std::fill(FSums.begin(), FSums.end(), 0.0f);
        for (int32_t k = k0; k < k1; ++k) {
            // Each averaged line is used in full before the next call to Averaged, which could
            // overwrite it.
            const float* line = Averaged(FDown.Sample[std::size_t(k)]);
            const float w = FDown.Weight[std::size_t(k)];
            for (std::size_t i = 0; i < FSums.size(); ++i)
                FSums[i] += w * line[i];
        }
        for (int32_t x = 0; x < width; ++x) {
            float pixel[4];
            if (FTwoColours) {
                const float share = FSums[std::size_t(x)];
                for (int c = 0; c < 4; ++c)
                    pixel[c] = low[c] + (high[c] - low[c]) * share;
            } else {
                std::copy_n(FSums.data() + std::size_t(x) * 4, 4, pixel);
            }
            const int a = Channel(pixel[0]);
            // Rounding must not leave a colour above its alpha.
            out[x] = uint32_t(a) << 24 | uint32_t(std::min(Channel(pixel[1]), a)) << 16 |
                     uint32_t(std::min(Channel(pixel[2]), a)) << 8 | uint32_t(std::min(Channel(pixel[3]), a));
        }
    }
}

// The axes split the picture evenly; a null picture, a size of zero or less, or a bitmap that
// cannot be made gives a null image.
QImage ReducePicture(const QImage& picture, int32_t width, int32_t height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    width = std::min(width, picture.width());
    height = std::min(height, picture.height());
    TPDFPictureResampler resampler(picture, ReducedResampleAxis(picture.width(), width),
                                   ReducedResampleAxis(picture.height(), height), false);
    QImage reduced(width, height, QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return {};
    resampler.Rows(0, height, reduced);
    return reduced;
}

} // namespace pw::pdf

namespace pw::pdf {

int32_t BlockFactor(int32_t samples, double length)
{
    if (!std::isfinite(length) || samples <= 1)
        return 1;
    // Example: 1000 samples over 100 pixels give floor(1000 / 200) = 5, which leaves 200 samples,
    // two a pixel. Lengths under half a pixel divide by 1 and so reduce the whole axis to one
    // sample.
    return int32_t(std::clamp(std::floor(double(samples) / std::max(2 * length, 1.0)), 1.0, double(samples)));
}

QImage AverageBlocks(const QImage& picture, int32_t factorX, int32_t factorY)
{
    if (picture.isNull() || factorX <= 0 || factorY <= 0)
        return {};
    const int32_t samples = picture.width(), lines = picture.height();
    factorX = std::min(factorX, samples);
    factorY = std::min(factorY, lines);
    // Ceiling division, so a partial block at the right or bottom still gets a pixel: 10 samples
    // by 4 give blocks of 4, 4 and 2.
    const int32_t width = (samples + factorX - 1) / factorX;
    const int32_t height = (lines + factorY - 1) / factorY;
    const QImage::Format format = picture.format();
    const bool mono = format == QImage::Format_Mono;
    const bool wide = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
    // Other formats are rare here; they take the general way.
    if (!mono && !wide)
        return ReducePicture(picture, width, height);
    QImage reduced(width, height, QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return reduced;
    // Colours missing from the table stay opaque black.
    uint32_t colours[2] = {0xff000000u, 0xff000000u};
    for (int i = 0; i < 2 && i < picture.colorTable().size(); ++i)
        colours[i] = qPremultiply(picture.colorTable()[i]);
    const uint32_t opaque = format == QImage::Format_RGB32 ? 0xff000000u : 0;

    // A two-colour picture counts its ones per column, eight columns to a
    // word a byte each, emptied into the block sums before a byte can overflow.
    static const auto spreadBits = [] {
        std::array<uint64_t, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            for (int i = 0; i < 8; ++i)
                table[std::size_t(byte)] |= uint64_t((byte >> (7 - i)) & 1) << (8 * i);
        return table;
    }();
    const std::size_t bytes = (std::size_t(samples) + 7) / 8;
    std::vector<uint64_t> lanes(mono ? bytes : 0);
    std::vector<uint32_t> ones(mono ? bytes * 8 : 0);
    // Sums of each block's samples: ones of a two-colour picture, else
    // alpha, red, green and blue.
    std::vector<uint64_t> sums(std::size_t(width) * (mono ? 1 : 4));
    for (int32_t y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int32_t top = y * factorY, rows = std::min(factorY, lines - top);
        if (mono) {
            std::fill(ones.begin(), ones.end(), 0u);
            for (int32_t row = 0; row < rows; ++row) {
                const uchar* line = picture.constScanLine(top + row);
                for (std::size_t b = 0; b < bytes; ++b)
                    lanes[b] += spreadBits[line[b]];
                // Each lane byte gains at most 1 a row, so it is emptied after every 255 rows
                // (rows 254, 509, ...) and after the last row.
                if (row % 255 == 254 || row == rows - 1)
                    for (std::size_t b = 0; b < bytes; ++b) {
                        for (std::size_t i = 0; i < 8; ++i)
                            ones[b * 8 + i] += uint32_t(lanes[b] >> (8 * i)) & 0xff;
                        lanes[b] = 0;
                    }
            }
            // The bits past the picture's width are left out.
            for (int32_t block = 0, x = 0; block < width; ++block)
                for (const int32_t end = std::min(x + factorX, samples); x < end; ++x)
                    sums[std::size_t(block)] += ones[std::size_t(x)];
        } else {
            for (int32_t row = top; row < top + rows; ++row) {
                const auto* pixels = reinterpret_cast<const uint32_t*>(picture.constScanLine(row));
                for (int32_t block = 0, x = 0; block < width; ++block) {
                    uint64_t* s = sums.data() + std::size_t(block) * 4;
                    for (const int32_t end = std::min(x + factorX, samples); x < end; ++x) {
                        const uint32_t p = pixels[x] | opaque;
                        s[0] += p >> 24;
                        s[1] += (p >> 16) & 0xff;
                        s[2] += (p >> 8) & 0xff;
                        s[3] += p & 0xff;
                    }
                }
            }
        }
        auto* out = reinterpret_cast<uint32_t*>(reduced.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            // Edge blocks hold fewer samples. Example: 10 samples by 4 give x = 2 a count of 2
            // times rows.
            const uint64_t count = uint64_t(std::min(factorX, samples - x * factorX)) * uint64_t(rows);
            // Rounds to nearest; count is never zero, since every block holds at least one column
            // and one row.
            const auto average = [count](uint64_t sum) { return uint32_t((sum + count / 2) / count); };
            if (mono) {
                // Example: a block of 4 samples with 1 set gives each channel (first colour * 3 +
                // second colour + 2) / 4.
                const uint64_t set = sums[std::size_t(x)], clear = count - set;
                const auto mix = [&](int shift) {
                    return average(((colours[0] >> shift) & 0xff) * clear + ((colours[1] >> shift) & 0xff) * set)
                           << shift;
                };
                out[x] = mix(24) | mix(16) | mix(8) | mix(0);
            } else {
                const uint64_t* s = sums.data() + std::size_t(x) * 4;
                out[x] = average(s[0]) << 24 | average(s[1]) << 16 | average(s[2]) << 8 | average(s[3]);
            }
        }
    }
    return reduced;
}

} // namespace pw::pdf
