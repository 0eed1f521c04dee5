#pragma once
// The GPU host of a render: hooks renderGPU calls around device and
// processor work, and a stored failure (text and code) rethrown later as an
// exception.
#include <cstdint>
#include <utility>

namespace OV::GPGPU {

class Host {
public:
    // worker index, worker count, thread number, data
    using ThreadFunction = void (*)(Host* host, std::uint64_t worker, std::uint64_t count, std::uint64_t thread,
                                    void* data);

    Host() noexcept = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Frees the error text.
    virtual ~Host();
    virtual void abstractHook() = 0;
    virtual std::pair<void*, void*> echoArgument(void* first, void* second);
    virtual void emptyHookA();
    virtual void emptyHookB();
    // Called first for every node renderGPU renders.
    virtual void beginNodeRender() = 0;
    // Once, on the calling thread, as worker 0 of 1.
    virtual void runOnThreads(ThreadFunction function, void* data);
    // Before a device kernel or a device-synchronised processor step.
    virtual bool beginGpuWork();
    // Before a plain processor step or a transfer that does not share memory.
    virtual void beginCpuWork();
    virtual bool gpuWorkEnabled();
    virtual void emptyHookC();
    virtual void emptyHookD();

    char* errorText = nullptr;  // heap C string, or null
    std::int32_t errorCode = 0;
};

// Replaces the stored failure with a copy of text (none for null); a copy
// that cannot be made stores code 1 (out of memory). A null host is refused.
void setError(Host* host, const char* text, std::int32_t code);
// Takes the stored text out of the host, then throws by code: 1
// std::bad_alloc, 2 OV::Interrupted, 3 the text as a std::string, 4
// OV::Exception with the text as message, 5 and 6 std::runtime_error; any
// other code throws nothing. The code stays.
void throwError(Host* host);

}  // namespace OV::GPGPU
