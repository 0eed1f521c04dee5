#include "image/Exception.h"

#include <cerrno>
#include <cstring>

namespace OV {

Exception::Exception(const std::string& where, const std::string& what) : message_(where + ": " + what) {}
Exception::Exception(std::string message) : message_(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return message_.c_str(); }

namespace {
std::string errorText(int code) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* s = strerror_r(code, buf, sizeof buf);
    return s ? std::string(s) : std::string("Unknown error");
}
}  // namespace

SysException::SysException(const std::string& where, int code) : Exception(where, errorText(code)), code_(code) {}
// errno is read once: building the message may change it.
SysException::SysException(const std::string& where) : SysException(where, errno) {}
SysException::~SysException() = default;

}  // namespace OV
