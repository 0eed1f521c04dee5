#pragma once
// Progress of one worker's band, forwarded to the host adapter; a cancel
// comes back out of `update` as OV::Interrupted.
#include <cstdint>

#include "image/Progress.h"

namespace OV::Image {

// HostT is the host adapter; `hostUpdateProgress(HostT&, worker, done, total)`
// is found by argument-dependent lookup, so this header knows no host.
template <class HostT>
class HostProgress : public Progress {
public:
    HostProgress(HostT* host, std::uint64_t workerIndex) : host_(host), workerIndex_(workerIndex) {}
    ~HostProgress() override = default;

    void update(std::int64_t done, std::int64_t total) override {
        // Counts are signed here and unsigned at the host: negatives read as 0.
        hostUpdateProgress(*host_, workerIndex_, done < 0 ? std::uint64_t(0) : std::uint64_t(done),
                           total < 0 ? std::uint64_t(0) : std::uint64_t(total));
    }

    HostT* host() const { return host_; }
    std::uint64_t workerIndex() const { return workerIndex_; }

private:
    HostT* host_;
    std::uint64_t workerIndex_;
};

}  // namespace OV::Image
