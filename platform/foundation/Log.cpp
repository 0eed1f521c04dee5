/*
 * Sends each line to the installed sink or, with none, to stderr followed by a newline. One mutex
 * guards both sink swaps and every call. LogCapture installs a sink that collects lines into its
 * own vector until it is destroyed.
 */
#include "platform/foundation/Log.h"

#include <cstdio>

namespace Foundation {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void log(std::string_view line) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        // The sink runs while sinkMutex is held, so it must not call log or setLogSink itself;
        // either would deadlock on the non-recursive mutex.
        currentSink()(line);
        return;
    }
    // fwrite, never printf: the text is data.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = setLogSink([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace Foundation
