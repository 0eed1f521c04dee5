/*
 * Pins the blend-mode name table and the mode-number dispatch of the per-pixel blend. The naming
 * test expects the names "Normal" through "Phoenix" for 0–40 and "Behind" for 41 and for every
 * other value tried, including 42, negatives and INT32_MIN. The dispatch test expects out-of-range
 * numbers to give the same pixel as Normal. It expects 41 to give Normal with the backdrop and
 * source exchanged. It also expects each numbered formula to resolve to a function of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/blend/BlendMode.h"

using namespace OV::Image;

TEST(BlendModeNames, TableAndOutOfRange) {
    const struct {
        int mode;
        const char* name;
    } cases[] = {
        {0, "Normal"},          {1, "Darken"},          {2, "Multiply"},         {3, "ColorBurn"},
        {4, "ClassicColorBurn"}, {5, "LinearBurn"},     {6, "DarkerColor"},      {7, "Add"},
        {8, "Lighten"},         {9, "Screen"},          {10, "ColorDodge"},      {11, "ClassicColorDodge"},
        {12, "LinearDodge"},    {13, "LighterColor"},   {14, "Overlay"},         {15, "SoftLight"},
        {16, "HardLight"},      {17, "LinearLight"},    {18, "VividLight"},      {19, "PinLight"},
        {20, "HardMix"},        {21, "Difference"},     {22, "ClassicDifference"}, {23, "Exclusion"},
        {24, "Subtract"},       {25, "Divide"},         {26, "Hue"},             {27, "Saturation"},
        {28, "Color"},          {29, "Luminosity"},     {30, "StencilAlpha"},    {31, "StencilLuma"},
        {32, "SilhouetteAlpha"}, {33, "SilhouetteLuma"}, {34, "AlphaAdd"},       {35, "LuminescentPremul"},
        {36, "Average"},        {37, "Negation"},       {38, "Reflect"},         {39, "Glow"},
        {40, "Phoenix"},        {41, "Behind"},         {42, "Behind"},          {-1, "Behind"},
        {1000, "Behind"},       {INT32_MIN, "Behind"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(blendModeName(c.mode)), c.name) << "mode " << c.mode;
    // Pins the enum values themselves, so the numeric cases above and the names they expect stay
    // in step with the enum.
    EXPECT_EQ(static_cast<int>(BlendMode::Behind), 41);
    EXPECT_EQ(static_cast<int>(BlendMode::Phoenix), 40);
}

#include "image/blend/BlendPixel.h"

// Mode numbers outside 1–41 run Normal; 41 runs Normal with the pixels
// exchanged.
TEST(BlendModeDispatch, OutOfRangeAndBehind) {
    const std::uint8_t b[4] = {10, 20, 30, 200};
    const std::uint8_t s[4] = {200, 100, 50, 100};
    const auto normal = blendPixel<PixelType::RGBA_U8, BlendMode::Normal>(b, s, 0.7f);
    const auto swapped = blendPixel<PixelType::RGBA_U8, BlendMode::Normal>(s, b, 0.7f);
    // Both int extremes are included, so no range check may overflow or wrap into the table.
    for (int mode : {0, -1, 42, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(blendPixelByMode<PixelType::RGBA_U8>(mode, b, s, 0.7f), normal) << mode;
    EXPECT_EQ(blendPixelByMode<PixelType::RGBA_U8>(41, b, s, 0.7f), swapped);
    EXPECT_NE(normal, swapped);
    // Behind has no formula of its own: it resolves to the very same function pointer as Normal.
    EXPECT_EQ(blendPixelFunction<PixelType::ARGB_F32>(41), blendPixelFunction<PixelType::ARGB_F32>(0));
    EXPECT_EQ(blendPixelFunction<PixelType::RGBA_F32>(25), (&blendPixel<PixelType::RGBA_F32, BlendMode::Divide>));
    // Every mode from 1 up to kBlendFormulaCount - 1 must get a function other than Normal's, so
    // no in-range mode silently falls back.
    for (int mode = 1; mode < kBlendFormulaCount; ++mode)
        EXPECT_NE(blendPixelFunction<PixelType::ARGB_U8>(mode), blendPixelFunction<PixelType::ARGB_U8>(0)) << mode;
}
