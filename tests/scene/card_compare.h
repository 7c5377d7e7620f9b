#pragma once
// Comparing the placeholder cards that slots show with the cards they should show.
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace live_test {

// The same card: text painted twice may differ a little in its antialiased pixels, while
// another subtitle changes thousands of them outright.
inline bool sameCard(const QImage &shown, const QImage &card)
{
    if (shown.size() != card.size() || shown.isNull())
        return false;
    const QImage a = shown.convertToFormat(QImage::Format_RGBA8888), b = card.convertToFormat(QImage::Format_RGBA8888);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y), *rb = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; x += 4) {
            int most = 0;
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::abs(int(ra[x + c]) - int(rb[x + c])));
            differing += most > 64 ? 1 : 0;
        }
    }
    return differing * 2000 < qint64(a.width()) * a.height();
}

} // namespace live_test
