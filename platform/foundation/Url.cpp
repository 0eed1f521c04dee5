/*
 * Validates URL text and records its leading scheme when there is one; the text is kept whole
 * either way.
 */
#include "platform/foundation/Url.h"

namespace Foundation {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":"
    std::string scheme;
    if (isAlpha(text[0])) {
        std::size_t i = 1;
        while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                                   text[i] == '-' || text[i] == '.'))
            ++i;
        if (i < text.size() && text[i] == ':') scheme.assign(text.substr(0, i));
    }
    return URL(std::string(text), std::move(scheme));
}

}  // namespace Foundation
