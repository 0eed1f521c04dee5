#pragma once
// Fixtures shared by the test folders that drive the reference host: the
// filter object's side of the host's thread dispatch, an owner for the nodes
// of one graph, and the leak check every host fixture ends with.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/OVHost.h"
#include "host/ReferenceHost.h"
#include "image/FilterBase.h"
#include "image/GraphDriver.h"

namespace testsupport {

// Runs the host's workers; shows no dialogs.
class ThreadTarget final : public OV::Host::FxPlug::OVHostFxPlug_Plugin {
public:
    void onThread(const Foundation::Dictionary& info) override { OV::Host::FxPlug::runThreadWorker(info); }
    void stopModalDialog(AppKit::Button*) override {}
    AppKit::Window* getModalDialog() override { return nullptr; }
    void setModalDialog(AppKit::Window*) override {}
};

// Every host block was given back, and none twice.
inline void expectNoLeaks(RefHost::ReferenceHost& ref) {
    EXPECT_EQ(ref.memory().leakReport(), "");
    EXPECT_EQ(ref.memory().badFrees(), 0u);
}

// Owns the nodes of one graph and deletes them together.
template <class HostT>
class NodeOwner {
public:
    using Node = OV::Image::FilterBase<HostT>;

    NodeOwner() = default;
    NodeOwner(const NodeOwner&) = delete;
    NodeOwner& operator=(const NodeOwner&) = delete;
    ~NodeOwner() { OV::Image::deleteFilters(nodes_); }

    template <class T, class... Args>
    T* add(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        nodes_.push_back(owned.get());
        return owned.release();
    }
    const std::vector<Node*>& nodes() const { return nodes_; }

private:
    std::vector<Node*> nodes_;
};

}  // namespace testsupport
