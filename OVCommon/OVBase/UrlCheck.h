#pragma once
// Which texts openUrl accepts: absolute URLs that carry a scheme.
#include <string_view>

namespace OV::Host::System {

// True for scheme ":" rest, with scheme = letter *(letter / digit / "+" / "-" / "."),
// a non-empty rest, and no blanks or control characters anywhere.
bool isAbsoluteUrl(std::string_view url);

}  // namespace OV::Host::System
