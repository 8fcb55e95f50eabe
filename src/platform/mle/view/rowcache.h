// The edit control's viewport as last painted, kept row by row: a repaint
// copies the rows that are still right and paints only the others, and a
// scroll by a few rows moves the rows it keeps instead of painting them.
#pragma once

#include <QImage>
#include <vector>

namespace mle {

class RowCache {
public:
    // Whether the cache is the viewport's size (pixels at dpr, `rows` rows).
    bool Fits(const QSize& pixels, qreal dpr, int rows) const;
    // Makes it so, forgetting every row. The format should be the window's
    // own, so that copying rows out is a plain copy.
    void Fit(const QSize& pixels, qreal dpr, int rows, QImage::Format format);
    int Rows() const { return static_cast<int>(painted_.size()); }

    // Rows [first, last] (as far as the cache reaches) are painted afresh.
    void Forget(int first, int last);
    void ForgetAll();
    // Forgets the rows and their number: the next paint fits the cache anew.
    void Reset() { painted_.clear(); }
    // The text moved up by `rows` rows (down when negative) of `rowHeight`
    // pixels: the rows still shown move with it, the others are forgotten.
    void Shift(int rows, int rowHeight);

    // The first and last row among [first, last] that needs painting; false
    // when every one is still right.
    bool Stale(int first, int last, int& low, int& high) const;
    void MarkPainted(int first, int last);
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    std::vector<bool> painted_; // per row: still right in image_
};

} // namespace mle
