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
    EXPECT_EQ(static_cast<int>(BlendMode::Behind), 41);
    EXPECT_EQ(static_cast<int>(BlendMode::Phoenix), 40);
}
