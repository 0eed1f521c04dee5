#pragma once
// Bundle identity (namespace Foundation): the identifier and information
// dictionary of a bundle; one bundle per loaded plug-in and one for the
// host application (the main bundle, set by the host).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";

class Bundle {
public:
    using InfoDictionary = std::map<std::string, std::string, std::less<>>;

    Bundle(std::optional<std::string> identifier, InfoDictionary info = {});
    // An identifier and a short version (omitted when empty).
    static Bundle withIdentity(std::string identifier, std::string shortVersion);

    // bundleIdentifier: none when the bundle has no identifier.
    const std::optional<std::string>& bundleIdentifier() const noexcept { return identifier_; }
    const InfoDictionary& infoDictionary() const noexcept { return info_; }
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const;
    // The CFBundleShortVersionString entry, when present.
    std::optional<std::string> shortVersion() const { return objectForInfoDictionaryKey(kBundleShortVersionKey); }

    // mainBundle: the running application's bundle, or null when there is none.
    static std::shared_ptr<const Bundle> mainBundle();
    // The host application names itself; null removes the main bundle.
    static void setMainBundle(std::shared_ptr<const Bundle> bundle);

private:
    std::optional<std::string> identifier_;
    InfoDictionary info_;
};

}  // namespace Foundation
