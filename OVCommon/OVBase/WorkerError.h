#pragma once
// The worker protocol that both fork-joins share (the system one on POSIX
// threads and the host one on the host application's threads).
#include <cstdint>

namespace OV::Host {

// Called as function(worker index, worker count, thread number, data); the
// thread number (equal to the index) is what progress reports use.
using WorkerFunction = void (*)(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data);

// What a worker leaves for its fork-join.
enum class WorkerError : std::int32_t {
    None = 0,         // finished
    OutOfMemory = 1,  // std::bad_alloc escaped
    System = 2,       // OV::SysException escaped; its code travels beside
    Interrupted = 3,  // OV::Interrupted escaped (user cancel)
    Unknown = 4,      // anything else escaped
};

// Text of the Unknown failure, after "<place>: ".
inline constexpr const char* kUnknownThreadError = "An unknown error occurred in a thread.";

// Classifies the exception being handled; call only inside a catch block.
// For OV::SysException, stores its code in systemError. Lets a thread
// cancellation's forced unwind through, which must never be swallowed.
WorkerError currentWorkerError(std::int32_t& systemError);

// Runs function(index, count, index, data) and returns how it ended; nothing
// propagates out.
WorkerError runWorker(WorkerFunction function, std::uint64_t index, std::uint64_t count, void* data,
                      std::int32_t& systemError);

// Throws what a failed worker stands for on the calling thread: bad_alloc,
// SysException(place, systemError), Interrupted, or Exception(place, unknown
// text); returns for None. A code outside the table counts as Unknown.
void rethrowWorkerError(WorkerError error, std::int32_t systemError, const char* place);

}  // namespace OV::Host
