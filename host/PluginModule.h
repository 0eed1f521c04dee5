#pragma once
// Loading a plug-in module (namespace RefHost): dlopen, the module's one C
// entry, its bundle identity and its principal class.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/fxplug/FxPlugModule.h"

namespace RefHost {

// A module that cannot be loaded or does not answer as a plug-in.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginModule {
public:
    // Throws ModuleError with the path and the reason.
    explicit PluginModule(const std::string& path);
    ~PluginModule();  // dlclose; every filter made by the module must be gone by then
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const std::string& path() const noexcept { return path_; }
    const std::string& bundleIdentifier() const noexcept { return identifier_; }
    const std::string& shortVersion() const noexcept { return shortVersion_; }
    const std::string& principalClassName() const noexcept { return principal_; }
    Foundation::Bundle bundle() const { return Foundation::Bundle::withIdentity(identifier_, shortVersion_); }

    // The principal class made with the API manager; null when it refuses.
    FxRef<FxFilter> createFilter(FxApiManager* manager) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    const FxPlugModuleInfo* info_ = nullptr;
    std::string identifier_, shortVersion_, principal_;
};

}  // namespace RefHost
