/*
 * Loads a plug-in shared object with dlopen and calls its single entry symbol for the module
 * description. It checks the ABI and required fields and copies the identity strings. The handle
 * stays open for the object's lifetime, and createFilter calls the module's principal constructor.
 */
#include "host/PluginModule.h"

#include <dlfcn.h>

namespace RefHost {
namespace {

std::string dlReason() {
    const char* e = ::dlerror();
    // dlerror gives null when no error is recorded.
    return e ? e : "unknown reason";
}

}  // namespace

PluginModule::PluginModule(const std::string& path) : path_(path) {
    ::dlerror();
    // RTLD_NOW resolves every symbol at load, so unresolved ones fail here.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw ModuleError("cannot load plug-in module " + path + ": " + dlReason());
    try {
        void* entry = ::dlsym(handle_, kFxPlugModuleEntrySymbol);
        if (!entry)
            throw ModuleError("plug-in module " + path + " has no entry " + kFxPlugModuleEntrySymbol);
        info_ = reinterpret_cast<FxPlugModuleEntryFunction>(entry)();
        if (!info_) throw ModuleError("plug-in module " + path + " answered no description");
        if (info_->abi != kFxPlugModuleAbi)
            throw ModuleError("plug-in module " + path + " is built for interface version " +
                              std::to_string(info_->abi) + ", this host speaks " +
                              std::to_string(kFxPlugModuleAbi));
        if (!info_->bundleIdentifier || !*info_->bundleIdentifier || !info_->createPrincipal)
            throw ModuleError("plug-in module " + path + " lacks a bundle identifier or a principal class");
        identifier_ = info_->bundleIdentifier;
        shortVersion_ = info_->shortVersion ? info_->shortVersion : "";
        principal_ = info_->principalClassName ? info_->principalClassName : "";
    } catch (...) {
        ::dlclose(handle_);
        throw;
    }
}

PluginModule::~PluginModule() {
    if (handle_) ::dlclose(handle_);
}

FxRef<FxFilter> PluginModule::createFilter(FxApiManager* manager) const {
    // info_ and createPrincipal are non-null, as the constructor checked.
    return FxRef<FxFilter>::adopt(info_->createPrincipal(manager));
}

}  // namespace RefHost
