#pragma once

// How far our page text and our page pictures are from another reader's:
// the measures that the comparison tests and the real-file benchmark share.

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace pw::test {

// Code points of UTF-8 text, normalised for comparing extractors: NFKC
// (ligatures, no-break spaces), U+2212 as "-", soft hyphens and U+FFFD
// dropped, white space collapsed to one blank.
inline std::u32string NormalisedText(const std::string& utf8)
{
    std::u32string points;
    for (const char32_t point : QString::fromStdString(utf8).normalized(QString::NormalizationForm_KC).toStdU32String())
        if (point == 0x2212)
            points += U'-';
        else if (point != 0x00AD && point != 0xFFFD)
            points += point;
    std::u32string collapsed;
    for (const char32_t point : points) {
        const bool blank = point == U' ' || point == U'\t' || point == U'\r' || point == U'\n' || point == U'\f';
        if (!blank)
            collapsed += point;
        else if (!collapsed.empty() && collapsed.back() != U' ')
            collapsed += U' ';
    }
    if (!collapsed.empty() && collapsed.back() == U' ')
        collapsed.pop_back();
    return collapsed;
}

// 1 minus the edit distance over the longer length.
inline double TextAgreement(const std::u32string& a, const std::u32string& b)
{
    if (a.empty() && b.empty())
        return 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return 1 - double(row[b.size()]) / double(std::max(a.size(), b.size()));
}

// Grey levels of a picture, blurred by a 3 x 3 box (edges repeated).
inline std::vector<double> BlurredGrey(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    std::vector<double> grey(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            grey[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                0.299 * qRed(row[x]) + 0.587 * qGreen(row[x]) + 0.114 * qBlue(row[x]);
    }
    std::vector<double> blurred(grey.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                    sum += grey[std::size_t(sy) * std::size_t(width) + std::size_t(sx)];
                }
            blurred[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / 9;
        }
    return blurred;
}

// Peak signal-to-noise ratio in decibels of the blurred grey levels over the
// area both pictures cover, 99 for pictures that agree exactly; a size that
// differs by more than a pixel rounding counts as no agreement at all.
inline double BlurredGreyPSNR(const QImage& a, const QImage& b)
{
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)
        return 0;
    const int width = std::min(a.width(), b.width()), height = std::min(a.height(), b.height());
    const std::vector<double> ga = BlurredGrey(a.copy(0, 0, width, height));
    const std::vector<double> gb = BlurredGrey(b.copy(0, 0, width, height));
    if (ga.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < ga.size(); ++i)
        sum += (ga[i] - gb[i]) * (ga[i] - gb[i]);
    const double mse = sum / double(ga.size());
    return mse < 1e-10 ? 99 : std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse));
}

} // namespace pw::test
