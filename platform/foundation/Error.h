#pragma once
// The error record that host calls fill through an out pointer (namespace Foundation).
#include <string>

namespace Foundation {

struct Error {
    std::string domain;
    int code = 0;
    std::string description;
};

// Fills *slot when the caller gave one.
inline void setError(Error* slot, std::string domain, int code, std::string description) {
    if (slot) *slot = Error{std::move(domain), code, std::move(description)};
}

}  // namespace Foundation
