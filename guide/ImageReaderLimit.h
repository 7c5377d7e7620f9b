#pragma once
// The image reader's allocation limit, set once at start-up and never lifted per read: a
// 16384 x 16384 RGBA picture, the largest texture the program uploads, fits.
#include <QImageReader>

inline constexpr int kImageReaderAllocationLimitMb = 1100;

inline void setImageReaderAllocationLimit()
{
    QImageReader::setAllocationLimit(kImageReaderAllocationLimitMb);
}
