// The row cache of the edit control's viewport.
#include "mle/view/rowcache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mle {

bool RowCache::Fits(const QSize& pixels, qreal dpr, int rows) const
{
    // The row count is compared too, so after Reset, which leaves no rows, a cache asked for one
    // or more rows no longer fits.
    return image_.size() == pixels && image_.devicePixelRatio() == dpr && Rows() == rows;
}

void RowCache::Fit(const QSize& pixels, qreal dpr, int rows, QImage::Format format)
{
    image_ = QImage(pixels, format);
    image_.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels, so every row starts as unpainted.
    painted_.assign(static_cast<std::size_t>(rows), false);
}

void RowCache::Forget(int first, int last)
{
    // Clamping both ends lets callers pass rows beyond the cache; with no rows the loop does not
    // run.
    for (int row = std::max(0, first); row <= std::min(Rows() - 1, last); ++row)
        painted_[static_cast<std::size_t>(row)] = false;
}

void RowCache::ForgetAll()
{
    std::fill(painted_.begin(), painted_.end(), false);
}

void RowCache::Shift(int rows, int rowHeight)
{
    const int n = Rows();
    const int d = std::abs(rows);
    const qreal dpr = image_.devicePixelRatio();
    // A fractional ratio could put row edges between pixel lines, and a move by n - 1 rows or more
    // leaves no row to keep.
    if (image_.isNull() || d >= n - 1 || dpr != std::floor(dpr)) {
        ForgetAll();
        return;
    }
    const qsizetype line = image_.bytesPerLine();
    // In device pixel lines: 3 rows of 16 pixels at a ratio of 2 move 96 lines.
    const qsizetype shift = static_cast<qsizetype>(d) * rowHeight * static_cast<int>(dpr);
    const qsizetype height = image_.height();
    if (shift >= height) {
        ForgetAll();
        return;
    }
    uchar* bits = image_.bits();
    if (rows > 0) {
        std::memmove(bits, bits + shift * line, static_cast<std::size_t>((height - shift) * line));
        // Ascending, so each flag is read before it is overwritten: with n = 5 and d = 1, rows 0
        // to 2 take the flags of 1 to 3, and 3 and 4 are forgotten.
        for (int row = 0; row < n; ++row)
            painted_[row] = row + d < n - 1 && painted_[row + d]; // the last row was cut off
    } else {
        std::memmove(bits + shift * line, bits, static_cast<std::size_t>((height - shift) * line));
        // Descending for the same reason; the row moved into last place may be cut off, so it is
        // forgotten.
        for (int row = n - 1; row >= 0; --row)
            painted_[row] = row >= d && row < n - 1 && painted_[row - d];
    }
}

bool RowCache::Stale(int first, int last, int& low, int& high) const
{
    low = -1;
    high = -1;
    // The span may enclose rows that are still right: with only 1 and 3 stale, it is 1 to 3.
    for (int row = std::max(0, first); row <= std::min(Rows() - 1, last); ++row) {
        if (!painted_[static_cast<std::size_t>(row)]) {
            low = low < 0 ? row : low;
            high = row;
        }
    }
    return low >= 0;
}

void RowCache::MarkPainted(int first, int last)
{
    // Only flags change here, so the pixels of these rows must already be complete in the image.
    for (int row = std::max(0, first); row <= std::min(Rows() - 1, last); ++row)
        painted_[static_cast<std::size_t>(row)] = true;
}

} // namespace mle
