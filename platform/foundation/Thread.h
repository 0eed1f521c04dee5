#pragma once
// Thread queries (namespace Foundation).

namespace Foundation {

// isMainThread: true on the process's initial thread only.
bool isMainThread() noexcept;

}  // namespace Foundation
