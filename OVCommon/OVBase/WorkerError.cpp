/*
 * Carries a worker's exception across a thread boundary as a WorkerError code plus a system error
 * number, and rebuilds it on the joining side. runWorker catches everything except forced unwinds,
 * and currentWorkerError classifies the exception in flight. rethrowWorkerError then throws an
 * equivalent exception. Only bad_alloc, SysException and Interrupted keep their type; anything
 * else becomes OV::Exception with kUnknownThreadError.
 */
#include "OVCommon/OVBase/WorkerError.h"

#include <cxxabi.h>

#include <new>

#include "image/Exception.h"

namespace OV::Host {

WorkerError currentWorkerError(std::int32_t& systemError) {
    try {
        // A bare throw rethrows the exception being handled, so this may only be called from
        // inside a catch block.
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        return WorkerError::OutOfMemory;
    } catch (const OV::SysException& e) {
        // Only the code survives the crossing. The rethrown SysException takes the place given to
        // rethrowWorkerError.
        systemError = e.code();
        return WorkerError::System;
    } catch (const OV::Interrupted&) {
        return WorkerError::Interrupted;
    } catch (...) {
        return WorkerError::Unknown;
    }
}

WorkerError runWorker(WorkerFunction function, std::uint64_t index, std::uint64_t count, void* data,
                      std::int32_t& systemError) {
    try {
        function(index, count, index, data);
        return WorkerError::None;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return currentWorkerError(systemError);
    }
}

void rethrowWorkerError(WorkerError error, std::int32_t systemError, const char* place) {
    switch (error) {
    case WorkerError::None: return;
    case WorkerError::OutOfMemory: throw std::bad_alloc();
    case WorkerError::System: throw OV::SysException(place, systemError);
    case WorkerError::Interrupted: throw OV::Interrupted();
    default: throw OV::Exception(place, kUnknownThreadError);
    }
}

}  // namespace OV::Host
