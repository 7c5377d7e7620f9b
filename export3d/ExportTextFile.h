#pragma once
// The text files of the exporters: written through one buffered writer straight into a
// QSaveFile, which is committed only once every byte went through, so a failed export
// leaves the previous file under that name as it was.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <cstring>
#include <memory>

// How a value that lies exactly halfway between two six-decimal texts is written: to the
// even last digit (as std::to_chars and printf do), or away from zero (as
// QString::number(value, 'f', 6) does).
enum class Fixed6Ties { ToEven, AwayFromZero };

// Six decimals in fixed notation, correctly rounded from the exact binary value; infinite
// or NaN values and zero of either sign as 0.000000. Writes at most kFixed6MaxChars
// characters at out and returns the end.
constexpr int kFixed6MaxChars = 330;
char *formatFixed6(char *out, double value, Fixed6Ties ties = Fixed6Ties::ToEven);

// Text handed on in large blocks to a device, or gathered in a byte array. After a failed
// write failed() stays true and nothing more is written.
class ExportTextWriter {
public:
    explicit ExportTextWriter(QIODevice *device);
    explicit ExportTextWriter(QByteArray *memory);
    ExportTextWriter(const ExportTextWriter &) = delete;
    ExportTextWriter &operator=(const ExportTextWriter &) = delete;
    ~ExportTextWriter();

    void append(char c)
    {
        if (pos == limit)
            drain(1);
        *pos++ = c;
    }
    void append(const char *text, size_t size)
    {
        // An empty view may carry a null pointer, which memcpy must not be given even for
        // nothing to copy.
        if (size == 0)
            return;
        if (size_t(limit - pos) < size) {
            drain(size);
            if (size > kBlock) {
                handOver(text, size);
                return;
            }
        }
        std::memcpy(pos, text, size);
        pos += size;
    }
    void append(QByteArrayView text) { append(text.data(), size_t(text.size())); }
    void append(const QByteArray &text) { append(text.constData(), size_t(text.size())); }
    void append(const char *text) { append(text, std::strlen(text)); }
    // count copies of c.
    void appendRepeated(char c, int count)
    {
        while (count-- > 0)
            append(c);
    }
    void appendFixed6(double value, Fixed6Ties ties = Fixed6Ties::ToEven)
    {
        if (size_t(limit - pos) < size_t(kFixed6MaxChars))
            drain(size_t(kFixed6MaxChars));
        pos = formatFixed6(pos, value, ties);
    }
    void appendInteger(long long value);

    // Everything written so far goes to the device; false when any write failed.
    bool flush();
    bool failed() const { return writeFailed; }

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    void drain(size_t room);
    void handOver(const char *text, size_t size);

    std::unique_ptr<char[]> buffer;
    char *pos = nullptr;
    char *limit = nullptr;
    QIODevice *device = nullptr;
    QByteArray *memory = nullptr;
    bool writeFailed = false;
};

class ExportTextFile {
public:
    explicit ExportTextFile(const QString &path);
    // Write-only, replacing the file on commit; line ends as the platform writes text unless
    // textMode is off.
    bool open(bool textMode = true);
    ExportTextWriter &writer() { return out; }
    // The rest of the text, then the file in place; false, with errorString() saying why,
    // when any write failed.
    bool commit();
    // Drops the written text; the previous file stays.
    void cancel();
    QString errorString() const;

private:
    QSaveFile file;
    ExportTextWriter out;
    QString failure;
};
