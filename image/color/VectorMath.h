#pragma once
// Array forms of the four-lane vectorLog, vectorExp and vectorPow of each
// build, for tests and benchmarks. n may be any count; a partial last group
// of lanes is padded internally and only n results are written.
#include <cstddef>

namespace OV::Image {
namespace sse2 {
void vectorLogArray(const float* x, float* out, std::size_t n);
void vectorExpArray(const float* t, float* out, std::size_t n);
void vectorPowArray(const float* x, const float* e, float* out, std::size_t n);
}  // namespace sse2
namespace sse41 {
void vectorLogArray(const float* x, float* out, std::size_t n);
void vectorExpArray(const float* t, float* out, std::size_t n);
void vectorPowArray(const float* x, const float* e, float* out, std::size_t n);
}  // namespace sse41
}  // namespace OV::Image
