#include "platform/foundation/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Foundation {

bool isMainThread() noexcept {
    // The initial thread's id is the process id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

}  // namespace Foundation
