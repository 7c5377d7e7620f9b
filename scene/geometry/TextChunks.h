#pragma once
// The bytes of a large text file cut into runs of whole lines, so the readers can work on
// several cores and join their results in file order.
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <type_traits>
#include <vector>

// At most parts runs, each ending just after a line feed (the last at the end of text), none
// smaller than minimumBytes unless the text is; their concatenation is text.
std::vector<QByteArrayView> splitAtLineEnds(QByteArrayView text, int parts, qsizetype minimumBytes);

// How many runs a text of this size is worth: one per core for large files, one for small.
int textChunkCount(qsizetype bytes);

// Asks for the large buffer to be backed by huge pages where the system allows it, so that
// its first writes take a few page faults rather than one per page. Call it before the
// buffer is first written; it changes nothing else.
void preferHugePages(void *data, size_t bytes);

// Room for n values in an empty list, asked to be backed by huge pages.
template <typename T>
void reserveWithHugePages(std::vector<T> &values, size_t n)
{
    values.reserve(n);
    preferHugePages(values.data(), n * sizeof(T));
}

void *reserveAddressSpace(size_t bytes); // null for none; throws std::bad_alloc
void releaseAddressSpace(void *data, size_t bytes);
// Gives back the whole pages in [begin, end) that have been used for the last time, so they
// no longer count to the process while it goes on; only for mapped file bytes that
// withFileBytes handed over and for a ReservedArray's own.
void releaseMappedPages(const char *begin, const char *end);

// Room for up to n values in address space only: a page is taken from the system when it is
// first written and given back when the array goes, so a bound far above what is written
// costs nothing. Workers can each fill their own stretch of one array.
template <typename T>
class ReservedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit ReservedArray(size_t n) : bytes_(n * sizeof(T)), data_(static_cast<T *>(reserveAddressSpace(bytes_))) {}
    ReservedArray(const ReservedArray &) = delete;
    ReservedArray &operator=(const ReservedArray &) = delete;
    ~ReservedArray() { releaseAddressSpace(data_, bytes_); }

    T *data() const { return data_; }

    // The pages wholly past the first n values go back; they are not to be read again.
    void releaseFrom(size_t n)
    {
        if (n * sizeof(T) < bytes_)
            releaseMappedPages(reinterpret_cast<const char *>(data_ + n), reinterpret_cast<const char *>(data_) + bytes_);
    }

private:
    size_t bytes_ = 0;
    T *data_ = nullptr;
};

// A list of n values left unwritten, for workers that each fill their own part: its pages
// are first touched there.
template <typename T>
QList<T> unwrittenList(qsizetype n)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (n <= 0)
        return {};
    QArrayDataPointer<T> d(QTypedArrayData<T>::allocate(n), n);
    return QList<T>(std::move(d));
}

// The text as QFile in text mode reads it: every carriage return dropped. Fills scratch and
// returns a view of it when the text holds one, else returns text itself.
QByteArrayView withoutCarriageReturns(QByteArrayView text, QByteArray &scratch);

// Opens the file read-only in text mode and hands use its bytes and whether they are mapped:
// straight from the page cache where the file system allows it, read whole otherwise; they
// are let go when use returns. False with the file's error string when it cannot be opened or
// read.
bool withFileBytes(const QString &path, const std::function<void(QByteArrayView, bool mapped)> &use,
                   QString *error);

