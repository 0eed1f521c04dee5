#pragma once
// URLs (namespace Foundation).
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

class URL {
public:
    // URLWithString: none for text that is empty or holds spaces, control
    // characters or bytes outside ASCII (the caller escapes those).
    static std::optional<URL> URLWithString(std::string_view text);

    const std::string& absoluteString() const noexcept { return text_; }
    // The scheme ("https") when the text starts with one, else empty.
    const std::string& scheme() const noexcept { return scheme_; }
    // True when the URL names a scheme and something after it.
    bool isAbsolute() const noexcept { return !scheme_.empty() && text_.size() > scheme_.size() + 1; }

private:
    URL(std::string text, std::string scheme) : text_(std::move(text)), scheme_(std::move(scheme)) {}
    std::string text_;
    std::string scheme_;
};

}  // namespace Foundation
