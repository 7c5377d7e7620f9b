#include "export3d/ExportTextFile.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// The decimal digits of value, most significant first.
char *writeUnsigned(char *out, std::uint64_t value)
{
    char digits[20];
    char *end = digits + sizeof digits, *p = end;
    while (value >= 100) {
        const unsigned pair = unsigned(value % 100) * 2;
        value /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (value >= 10) {
        *--p = kDigitPairs[value * 2 + 1];
        *--p = kDigitPairs[value * 2];
    } else {
        *--p = char('0' + value);
    }
    const size_t n = size_t(end - p);
    std::memcpy(out, p, n);
    return out + n;
}

// Exactly six digits, leading zeros kept.
char *writeSixDigits(char *out, unsigned value)
{
    const unsigned high = value / 10000, middle = (value / 100) % 100, low = value % 100;
    std::memcpy(out, kDigitPairs + high * 2, 2);
    std::memcpy(out + 2, kDigitPairs + middle * 2, 2);
    std::memcpy(out + 4, kDigitPairs + low * 2, 2);
    return out + 6;
}

} // namespace

char *formatFixed6(char *out, double value, Fixed6Ties ties)
{
    if (!std::isfinite(value) || value == 0.0) {
        std::memcpy(out, "0.000000", 8);
        return out + 8;
    }
    // value * 10^6 = mantissa * 15625 * 2^(exponent + 6), exactly, in 128-bit integers; the
    // bits shifted out decide the rounding. Values of 2^46 and more take the library's way.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = bits >> 63;
    const int biased = int((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t(1) << 52;
        exponent = biased - 1075;
    }
    const int shift = -(exponent + 6);
    if (shift <= 0) // a whole number of millionths: no tie to break
        return std::to_chars(out, out + kFixed6MaxChars, value, std::chars_format::fixed, 6).ptr;
    unsigned __int128 scaled = 0;
    if (shift < 128) {
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 15625u;
        scaled = product >> shift;
        const unsigned __int128 rest = product - (scaled << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (ties == Fixed6Ties::AwayFromZero || (scaled & 1))))
            ++scaled;
    }
    if (negative)
        *out++ = '-';
    // Below 2^46 the whole part always fits 64 bits; the millionths mostly do too.
    const std::uint64_t low = std::uint64_t(scaled);
    if (scaled == low) {
        out = writeUnsigned(out, low / 1000000);
        *out++ = '.';
        return writeSixDigits(out, unsigned(low % 1000000));
    }
    out = writeUnsigned(out, std::uint64_t(scaled / 1000000));
    *out++ = '.';
    return writeSixDigits(out, unsigned(scaled % 1000000));
}

ExportTextWriter::ExportTextWriter(QIODevice *device)
    : buffer(new char[kBlock]), pos(buffer.get()), limit(buffer.get() + kBlock), device(device)
{
}

ExportTextWriter::ExportTextWriter(QByteArray *memory)
    : buffer(new char[kBlock]), pos(buffer.get()), limit(buffer.get() + kBlock), memory(memory)
{
}

ExportTextWriter::~ExportTextWriter() = default;

void ExportTextWriter::appendInteger(long long value)
{
    if (size_t(limit - pos) < 24)
        drain(24);
    if (value < 0) {
        *pos++ = '-';
        pos = writeUnsigned(pos, ~std::uint64_t(value) + 1);
    } else {
        pos = writeUnsigned(pos, std::uint64_t(value));
    }
}

void ExportTextWriter::handOver(const char *text, size_t size)
{
    if (memory) {
        memory->append(text, qsizetype(size));
        return;
    }
    // A short write is followed by another, so that a full disk reports its own error.
    size_t done = 0;
    while (!writeFailed && done < size) {
        const qint64 written = device->write(text + done, qint64(size - done));
        if (written <= 0)
            writeFailed = true;
        else
            done += size_t(written);
    }
}

void ExportTextWriter::drain(size_t)
{
    handOver(buffer.get(), size_t(pos - buffer.get()));
    pos = buffer.get();
}

bool ExportTextWriter::flush()
{
    drain(0);
    return !writeFailed;
}

ExportTextFile::ExportTextFile(const QString &path) : file(path), out(&file) {}

bool ExportTextFile::open(bool textMode)
{
    // Unbuffered: the text goes in large blocks anyway, and a write that fails then says why
    // itself instead of a later flush that cannot.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (textMode)
        mode |= QIODevice::Text;
    return file.open(mode);
}

bool ExportTextFile::commit()
{
    if (!out.flush() || !file.flush() || file.error() != QFileDevice::NoError) {
        cancel();
        return false;
    }
    if (!file.commit()) {
        failure = file.errorString();
        return false;
    }
    return true;
}

void ExportTextFile::cancel()
{
    // Cancelling replaces the device's own reason with its own text.
    if (failure.isEmpty())
        failure = file.errorString();
    file.cancelWriting();
}

QString ExportTextFile::errorString() const
{
    return failure.isEmpty() ? file.errorString() : failure;
}
