/*
 * Compares two byte strings with ASCII letters folded to lower case, one byte at a time, and falls
 * back to length when one string is a prefix of the other.
 */
#include "platform/foundation/Strings.h"

#include <algorithm>

namespace Foundation {
namespace {

unsigned char foldAscii(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int caseInsensitiveCompare(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = foldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = foldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // A shorter prefix sorts first: "ab" against "ABC" matches for two bytes, then gives -1.
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace Foundation
