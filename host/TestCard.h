#pragma once
// The built-in test card: colour bars, grey and colour ramps, a checkerboard
// and a translucent strip, the same on every run.
#include <cstdint>

#include "host/PngIO.h"

namespace RefHost {

inline constexpr std::uint32_t kTestCardWidth = 1280, kTestCardHeight = 720;

RgbaImage testCard(std::uint32_t width = kTestCardWidth, std::uint32_t height = kTestCardHeight);

}  // namespace RefHost
