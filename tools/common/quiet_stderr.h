#pragma once

namespace ostrel::tools {

/// The user asked for OpenAL Soft's log (ALSOFT_LOGLEVEL or ALSOFT_LOGFILE
/// set) before the tool itself touched either. Thread safety: first call on
/// the main thread, before any setenv.
bool OpenAlLogWanted();

/// Standard error on /dev/null while it lives, unless the user asked OpenAL
/// Soft for its log (ALSOFT_LOGLEVEL or ALSOFT_LOGFILE). A failed open of the
/// default device makes ALSA and OpenAL Soft print screens of diagnostics,
/// and libsndfile's MP3 reader notes every frame it cannot find; the tools
/// say in one line what happened instead.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace ostrel::tools
