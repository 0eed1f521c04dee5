#pragma once
// Geometry of the message window, in points with the origin at the bottom left.

namespace OV::Host::FxPlug {

struct WindowRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const WindowRect&, const WindowRect&) = default;
};

inline constexpr WindowRect kMessageContentRect{0, 0, 446, 244};
inline constexpr WindowRect kMessageTextFrame{24, 44, 402, 67};
inline constexpr double kMessageMaxContentWidth = 446;

// The window frame after the text was fitted: the content becomes
// min(textWidth + 48, 446) wide and textHeight + 56 high; the frame keeps
// whatever the window adds around its content.
constexpr WindowRect messageWindowFrame(double textWidth, double textHeight, double frameWidth,
                                        double frameHeight) {
    const double wanted = textWidth + 48;
    const double content = wanted < kMessageMaxContentWidth ? wanted : kMessageMaxContentWidth;
    return WindowRect{0, 0, content + frameWidth - kMessageContentRect.width,
                      textHeight + 56 + frameHeight - kMessageContentRect.height};
}

// The "OK" button keeps its left edge 115 points in from the window's width.
constexpr WindowRect messageButtonFrame(double windowWidth) { return WindowRect{windowWidth - 115, 12, 95, 32}; }

}  // namespace OV::Host::FxPlug
