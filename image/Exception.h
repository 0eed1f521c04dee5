#pragma once
// Failures carried out of the image library.
#include <exception>
#include <string>

namespace OV {

// A failure with a text: "<where>: <what>", or a message taken as it is.
class Exception : public std::exception {
public:
    Exception(const std::string& where, const std::string& what);
    explicit Exception(std::string message);
    ~Exception() override;
    const char* what() const noexcept override;

private:
    std::string message_;
};

// A failed system call: the place and strerror(code); the code stays readable.
class SysException : public Exception {
public:
    SysException(const std::string& where, int code);
    // Uses errno as it is when called (read once, so message and code agree).
    explicit SysException(const std::string& where);
    ~SysException() override;
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A cancel by the user; thrown and caught by value, carries nothing.
class Interrupted {};

}  // namespace OV
