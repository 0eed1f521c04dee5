#pragma once
// String helpers of the system (namespace Foundation).
#include <string_view>

namespace Foundation {

// caseInsensitiveCompare: ASCII letters compare without regard to case, every
// other byte by value; answers -1 (ascending), 0 (same) or 1 (descending).
int caseInsensitiveCompare(std::string_view a, std::string_view b) noexcept;

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return caseInsensitiveCompare(a, b) == 0;
}

}  // namespace Foundation
