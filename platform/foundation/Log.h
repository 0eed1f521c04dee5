#pragma once
// The system log (namespace Foundation). Lines go to a sink: stderr unless a
// sink is installed. A line is data, never a format: "%s" in it is printed as is.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

using LogSink = std::function<void(std::string_view line)>;

// NSLog: one line to the current sink. Thread-safe; the sink is called under a lock.
void log(std::string_view line);

// Installs a sink (an empty one restores stderr) and answers the previous one.
LogSink setLogSink(LogSink sink);

// Captures every logged line while it lives, then puts the previous sink back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace Foundation
