// Rescale: separable filtered resampling with the quadratic bell filter.
#include "Cross/RenderAnim/ImageConvert.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kBellSupport = 1.5;

double BellFilter(double x)
{
    x = std::fabs(x);
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

struct Contributor {
    uint32_t index; // source column or row
    double weight;
};

// The contributors of every destination column (or row) for a side of
// srcSize resampled to dstSize (both above 0).
std::vector<std::vector<Contributor>> BellContributors(uint32_t srcSize, uint32_t dstSize)
{
    const double scale = double(dstSize) / double(srcSize);
    const double halfWidth = scale < 1.0 ? kBellSupport / scale : kBellSupport;
    const size_t span = size_t(std::ceil(halfWidth * 2.0)) + 1;
    std::vector<std::vector<Contributor>> lists(dstSize);
    for (uint32_t i = 0; i < dstSize; ++i) {
        std::vector<Contributor>& list = lists[i];
        list.reserve(span);
        const double centre = double(i) / scale;
        const auto left = int64_t(std::ceil(centre - halfWidth));
        const auto right = int64_t(std::floor(centre + halfWidth));
        for (int64_t j = left; j <= right; ++j) {
            const double weight =
                scale < 1.0 ? BellFilter((centre - double(j)) * scale) * scale : BellFilter(centre - double(j));
            // Reflect at the edges; a side narrower than the filter can
            // reflect past the other edge, which then holds.
            int64_t n = j;
            if (n < 0)
                n = -n;
            else if (n >= int64_t(srcSize))
                n = 2 * int64_t(srcSize) - n - 1;
            n = std::clamp<int64_t>(n, 0, int64_t(srcSize) - 1);
            list.push_back({uint32_t(n), weight});
        }
    }
    return lists;
}

// One channel's weighted sum, limited to 255 and truncated to a byte.
uint8_t LimitChannel(double sum)
{
    return uint8_t(std::clamp(sum, 0.0, 255.0));
}

MathPrim::Colour FilterLine(const std::vector<Contributor>& list, const MathPrim::Colour* line)
{
    double b = 0.0, g = 0.0, r = 0.0, a = 0.0;
    for (const Contributor& c : list) {
        const MathPrim::Colour& p = line[c.index];
        b += double(p.b) * c.weight;
        g += double(p.g) * c.weight;
        r += double(p.r) * c.weight;
        a += double(p.a) * c.weight;
    }
    MathPrim::Colour out;
    out.b = LimitChannel(b);
    out.g = LimitChannel(g);
    out.r = LimitChannel(r);
    out.a = LimitChannel(a);
    return out;
}

} // namespace

bool Rescale(const Image& source, Image& destination)
{
    if (source.GetType() != IMAGETYPE_RGBA32 || destination.GetType() != IMAGETYPE_RGBA32) {
        dbWarningf(DB_CODE("ART"), "TEXTURES -- %s", "Rescale not handled");
        return false;
    }
    const auto& src = static_cast<const ImageRGBA32&>(source);
    auto& dst = static_cast<ImageRGBA32&>(destination);
    const uint32_t srcW = src.GetWidth(), srcH = src.GetHeight();
    const uint32_t dstW = dst.GetWidth(), dstH = dst.GetHeight();
    if (dstW == 0 || dstH == 0) return true;
    if (srcW == 0 || srcH == 0) return false;

    // Rows first, into an image of the destination's width.
    ImageRGBA32 temp;
    temp.Create(dstW, srcH, true);
    const std::vector<std::vector<Contributor>> columns = BellContributors(srcW, dstW);
    for (uint32_t y = 0; y < srcH; ++y) {
        const MathPrim::Colour* row = &src.At(0, y);
        for (uint32_t x = 0; x < dstW; ++x) temp.At(x, y) = FilterLine(columns[x], row);
    }

    // Then each column, gathered into a buffer.
    const std::vector<std::vector<Contributor>> rows = BellContributors(srcH, dstH);
    std::vector<MathPrim::Colour> column(srcH);
    for (uint32_t x = 0; x < dstW; ++x) {
        for (uint32_t y = 0; y < srcH; ++y) column[y] = temp.At(x, y);
        for (uint32_t y = 0; y < dstH; ++y) dst.At(x, y) = FilterLine(rows[y], column.data());
    }
    return true;
}
