#pragma once
// What the harnesses share: the input as Qt bytes or in pieces as a socket delivers it, one
// application object for code that needs one, and a set-up hook.
#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// A harness's one-time set-up, when it needs one; FuzzSupport.cpp calls it first.
__attribute__((weak)) void fuzzSetUp();

namespace fuzzsupport {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes in pieces of `piece` bytes (the last may be shorter), each its own block so that
// a read past a piece's end is caught; false from `take` stops.
template <typename Take>
void forEachPiece(const std::uint8_t *data, std::size_t size, std::size_t piece, Take &&take)
{
    for (std::size_t at = 0; at < size; at += piece) {
        if (!take(bytesOf(data + at, std::min(piece, size - at))))
            return;
    }
}

void ensureCoreApplication();
// On the offscreen platform, for code that draws or measures text.
void ensureGuiApplication();

}  // namespace fuzzsupport
