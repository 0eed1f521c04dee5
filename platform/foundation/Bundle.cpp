/*
 * Keeps a bundle's optional identifier and its information map, plus one process-wide main bundle
 * held as a shared pointer behind a mutex. The constructor writes the identifier into the map
 * under CFBundleIdentifier, overwriting any entry given there, so both readings agree from
 * construction on.
 */
#include "platform/foundation/Bundle.h"

#include <mutex>

namespace Foundation {
namespace {

std::mutex& mainMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const Bundle>& mainSlot() {
    static std::shared_ptr<const Bundle> slot;
    return slot;
}

}  // namespace

Bundle::Bundle(std::optional<std::string> identifier, InfoDictionary info)
    : identifier_(std::move(identifier)), info_(std::move(info)) {
    if (identifier_) info_.insert_or_assign(kBundleIdentifierKey, *identifier_);
}

Bundle Bundle::withIdentity(std::string identifier, std::string shortVersion) {
    InfoDictionary info;
    // An empty short version leaves its key out, so shortVersion() answers none.
    if (!shortVersion.empty()) info.emplace(kBundleShortVersionKey, std::move(shortVersion));
    return Bundle(std::move(identifier), std::move(info));
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    // The transparent comparator lets a string_view be looked up without building a string.
    const auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<const Bundle> Bundle::mainBundle() {
    std::lock_guard lock(mainMutex());
    // A copy of the shared pointer is answered, so the caller's bundle stays alive even if the
    // host replaces the main one.
    return mainSlot();
}

void Bundle::setMainBundle(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(mainMutex());
    mainSlot() = std::move(bundle);
}

}  // namespace Foundation
