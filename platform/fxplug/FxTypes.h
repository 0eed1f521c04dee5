#pragma once
// Plain records of the host interfaces (global Fx names).
#include <cstdint>

using FxParamId = std::uint32_t;
using FxParamFlags = std::uint32_t;
// Answer of the keyframe calls: 0 = done, anything else an error.
using FxStatus = std::int32_t;
inline constexpr FxStatus kFxStatusOk = 0;
inline constexpr FxStatus kFxStatusUnknownParameter = 1;
inline constexpr FxStatus kFxStatusRefused = 2;
inline constexpr FxStatus kFxStatusBadChannel = 3;

// Host parameter flag that hides a parameter (the rest are passed through as numbers).
inline constexpr FxParamFlags kFxParameterFlagHidden = 0x4;

// The host's description of an image: nine 64-bit words.
struct FxImageInfo {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;         // bits per channel: 8, 16 or 32
    std::uint64_t word3 = 0;         // passed through
    std::uint64_t imageKind = 0;     // 1 bitmap, 2 texture
    std::uint64_t word5 = 0;         // passed through
    std::uint64_t channelOrder = 0;  // the host's channel-order word
    std::uint64_t word7 = 0;         // a flag in its low byte; passed through
    double word8 = 0.0;              // passed through
    bool operator==(const FxImageInfo&) const = default;
};

// The render information of a host call: seven 64-bit words.
struct FxRenderInfo {
    double time = 0.0;            // the frame number
    std::uint64_t quality = 0;
    std::uint64_t word2 = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    void* glContext = nullptr;
    std::uint64_t word6 = 0;
    bool operator==(const FxRenderInfo&) const = default;
};

// A keyframe as the keyframe interface takes it: seven 64-bit words.
struct FxKeyframe {
    std::uint64_t kind = 2;   // 2 for the keyframes the plug-in adds
    double time = 0.0;
    std::uint64_t value = 0;  // the parameter's value word (a double's bits for float channels)
    std::uint64_t reserved[4] = {0, 0, 0, 0};
};

// Image types (FxImage::imageType).
inline constexpr std::uint32_t kFxImageTypeBitmap = 1;
inline constexpr std::uint32_t kFxImageTypeTexture = 2;

// Image origins (FxImage::origin): 0 puts row 0 at the bottom.
inline constexpr std::uint32_t kFxImageOriginBottomLeft = 0;
inline constexpr std::uint32_t kFxImageOriginTopLeft = 1;
