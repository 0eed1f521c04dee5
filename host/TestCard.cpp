/*
 * Builds the test card into a packed RGBA buffer, one band after another down the image: the top
 * seven twelfths hold seven 75% colour bars, then a grey ramp down to nine twelfths, a 40-pixel
 * checkerboard down to eleven twelfths, and a colour ramp whose alpha rises from left to right in
 * the last strip. Every value depends only on x, y and the size, so the card is the same on each
 * run.
 */
#include "host/TestCard.h"

namespace RefHost {

RgbaImage testCard(std::uint32_t width, std::uint32_t height) {
    // 75% bars: white, yellow, cyan, green, magenta, red, blue.
    static constexpr std::uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                                 {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    RgbaImage card;
    card.width = width;
    card.height = height;
    card.pixels.resize(std::size_t(width) * height * 4);
    // The band limits are integer fractions of the height: at the default 720 rows, the bars end
    // at row 420, the grey ramp at 540 and the checkerboard at 660.
    const std::uint32_t barsEnd = height * 7 / 12, rampEnd = height * 9 / 12, checkerEnd = height * 11 / 12;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &card.pixels[(std::size_t(y) * width + x) * 4];
            std::uint32_t r, g, b, a = 255;
            // The ramp runs from 0 at the left edge to 255 at the right: at width 1280, x = 639
            // gives 639*255/1279 = 127. A card one pixel wide gets 0 instead of dividing by zero.
            const std::uint32_t ramp = width > 1 ? x * 255 / (width - 1) : 0;
            if (y < barsEnd) {
                // x*7/width always lands in 0 to 6 because x < width; at width 1280 each bar is
                // about 183 pixels wide.
                const std::uint8_t* bar = kBars[x * 7 / width];
                r = bar[0];
                g = bar[1];
                b = bar[2];
            } else if (y < rampEnd) {
                r = g = b = ramp;  // grey ramp: the levels' thresholds fall inside it
            } else if (y < checkerEnd) {
                const bool light = ((x / 40) + (y / 40)) % 2 == 0;
                r = light ? 235 : 16;
                g = light ? 235 : 16;
                b = light ? 235 : 16;
            } else {
                r = ramp;  // colour ramp fading in from transparent
                g = 255 - ramp;
                b = 128;
                a = ramp;
            }
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    return card;
}

}  // namespace RefHost
