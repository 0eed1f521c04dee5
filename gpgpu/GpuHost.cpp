#include "gpgpu/GpuHost.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "image/Exception.h"

namespace OV::GPGPU {

Host::~Host() {
    std::free(errorText);
    errorText = nullptr;
}

std::pair<void*, void*> Host::echoArgument(void* first, void* second) { return {first, second}; }
void Host::emptyHookA() {}
void Host::emptyHookB() {}
void Host::runOnThreads(ThreadFunction function, void* data) {
    if (function) function(this, 0, 1, 0, data);
}
bool Host::beginGpuWork() { return gpuWorkEnabled(); }
void Host::beginCpuWork() {}
bool Host::gpuWorkEnabled() { return true; }
void Host::emptyHookC() {}
void Host::emptyHookD() {}

void setError(Host* host, const char* text, std::int32_t code) {
    if (!host) throw std::invalid_argument("setError: no GPU host");
    std::free(host->errorText);
    host->errorText = nullptr;
    if (text) {
        host->errorText = strdup(text);
        if (!host->errorText) code = 1;
    }
    host->errorCode = code;
}

void throwError(Host* host) {
    if (!host) throw std::invalid_argument("throwError: no GPU host");
    // The text is copied out before the host's copy is freed: nothing thrown
    // below may point into freed memory.
    // (A copy that fails leaves the text in the host, freed with it.)
    std::string text;
    if (host->errorText) text = host->errorText;
    std::free(host->errorText);
    host->errorText = nullptr;
    switch (host->errorCode) {
    case 1: throw std::bad_alloc();
    case 2: throw OV::Interrupted();
    case 3: throw text;
    case 4: throw OV::Exception(text);
    case 5:
    case 6: throw std::runtime_error(text);
    default: return;
    }
}

}  // namespace OV::GPGPU
