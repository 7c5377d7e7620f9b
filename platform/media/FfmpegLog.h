#pragma once
// FFmpeg's own messages (to standard error) held back on one thread while a scope lasts.

namespace media {

// While one made with quiet set lives, FFmpeg's messages from this thread are dropped: a
// failure that was reported once is not told again at every retry.
class QuietFfmpegLog {
public:
    explicit QuietFfmpegLog(bool quiet);
    ~QuietFfmpegLog();
    QuietFfmpegLog(const QuietFfmpegLog &) = delete;
    QuietFfmpegLog &operator=(const QuietFfmpegLog &) = delete;

private:
    bool m_quiet;
};

} // namespace media
