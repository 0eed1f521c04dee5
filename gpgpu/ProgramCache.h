#pragma once
// Compiled programs kept in a context under a key, so that nodes of one kind
// share a program and a failed build is reported instead of retried; and the
// kernel source a filter supplies, assembled from chunks with conditionals
// resolved against a define map.
#include <cstdint>
#include <string>

#include "gpgpu/GpuTypes.h"

namespace OV::GPGPU {

using OV::Image::GpuContext;
using OV::Image::KernelRecord;
using OV::Image::PixelFormat;
using OV::Image::ProgramHandle;

// Shares the cached handle into `handle` when the key is cached. With check, a
// cached handle without program object throws OV::Exception
// "Previous build failure: <key>".
bool findProgram(GpuContext* context, ProgramHandle& handle, const std::string& key, bool check);
// Builds through entry 23 (after a look-up when asked) and caches the result
// under the key, a null program included. Answers true only when found.
bool buildProgram(GpuContext* context, ProgramHandle& handle, const std::string& key, const std::string& source,
                  const std::string& auxiliary, const char* extraOptions, bool wantOptions, bool check,
                  bool lookUpFirst);
// The key's entry becomes an empty handle: a build that throws leaves it marked.
void reserveProgramSlot(GpuContext* context, const std::string& key);
// The option string entry 23 gets; `given` false means none (a null pointer).
std::string buildOptions(const GpuContext& context, const std::string& source, const char* extraOptions,
                         bool wantOptions, bool& given);

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The byte transform chunks are stored with, and its inverse.
constexpr unsigned char scrambleKernelByte(unsigned char b) { return static_cast<unsigned char>(b ^ 0xA5u); }
constexpr unsigned char unscrambleKernelByte(unsigned char b) { return static_cast<unsigned char>(b ^ 0xA5u); }

// The record's source text, assembled from its chunks on first use.
const std::string& kernelSourceText(KernelRecord& record);
// The assembled buffer (ending with a zero byte); null without a chunk table.
const char* assembleKernelSource(KernelRecord& record);
// FAKE_IMAGE_SUPPORT (1 when query 1040 answers 0), under its own name and the
// device's; only for a record assembled from chunks.
void setKernelDefines(KernelRecord& record, const GpuContext& context);
// The device's spelling of a define name (query 1066), or the name.
std::string deviceDefineName(const GpuContext& context, const std::string& name, bool translate);

}  // namespace OV::GPGPU
