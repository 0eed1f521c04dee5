/*
 * Identifies the FxPlug host application and answers feature questions about it. HostApp asks a
 * capabilities object when ensureCapabilities could make one; otherwise it matches the main
 * bundle's identifier against known Motion and Final Cut names. identifyHost runs one of the two
 * identifications under a mutex and caches family, kind and version. The feature methods call
 * identifyHost first when there is no capabilities object. Getting a capabilities object after an
 * identification resets the cache, so the next identifyHost asks the capabilities instead.
 */
#include "OVCommon/OVBase/HostApp.h"

#include <charconv>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"

namespace OV::Host::FxPlug {

namespace {

// Final Cut Pro running the Motion engine answers as Motion.
constexpr std::uint32_t kFinalCutOnMotionVersion = 0xA000000;

// True when the bundle has an identifier equal, ignoring case, to any of names; a bundle without
// an identifier matches nothing.
bool identifierIs(const Foundation::Bundle& bundle, std::initializer_list<std::string_view> names) {
    const auto& id = bundle.bundleIdentifier();
    if (!id) return false;
    for (std::string_view n : names)
        if (Foundation::equalsIgnoringCase(*id, n)) return true;
    return false;
}

}  // namespace

// Reads up to four dot-separated fields and stops quietly where the pattern ends. Example: "4.1.2"
// gives 4 << 24 | 1 << 20 | 2 << 16 = 0x04120000. "5.0b3" stops at 'b' and gives 0x05000000. "4"
// has one field and gives nullopt, and "4.16" fails because 16 exceeds the 4-bit minor field.
std::optional<std::uint32_t> parseHostVersion(std::string_view text) {
    static constexpr unsigned kShift[4] = {24, 20, 16, 8};
    static constexpr std::uint32_t kMax[4] = {0xFF, 0xF, 0xF, 0xFF};
    std::uint32_t packed = 0;
    int fields = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (fields < 4) {
        if (fields > 0) {
            // After the first field a dot must come next; a trailing dot with nothing after it
            // ends the parse with the fields read so far.
            if (p == end || *p != '.') break;
            ++p;
        }
        // Digits only: no sign, no blanks, so a field can never be negative.
        if (p == end || *p < '0' || *p > '9') break;
        std::uint32_t v = 0;
        const auto r = std::from_chars(p, end, v);
        // from_chars also fails for a digit run too long for uint32, so an overflowing field gives
        // nullopt rather than a truncated value.
        if (r.ec != std::errc() || v > kMax[fields]) return std::nullopt;
        // Each field is checked against kMax before shifting, so no field spills into its
        // neighbour's bits.
        packed |= v << kShift[fields];
        p = r.ptr;
        ++fields;
    }
    if (fields < 2) return std::nullopt;
    return packed;
}

HostApp::HostApp(FxApiManager* manager) {
    // With no manager there is no capabilities object yet, and identification goes by the main
    // bundle until ensureCapabilities succeeds.
    if (manager) ensureCapabilities(manager);
}

HostApp::~HostApp() = default;  // FxRef releases the capabilities object

void HostApp::ensureCapabilities(FxApiManager* manager) {
    if (capabilities_) return;
    // adopt takes ownership of the new object; a null result leaves capabilities_ empty, so a
    // later call tries again.
    capabilities_ = FxRef<FxHostCapabilities>::adopt(FxNewHostCapabilities(manager));
    // A host asked before it had its capabilities object is asked again.
    const std::lock_guard<std::mutex> lock(identifyMutex_);
    // Clearing identified_ makes the next identifyHost replace a bundle-based answer with one from
    // the capabilities.
    if (capabilities_) identified_ = false;
}

HostFamily HostApp::identifyHost() {
    // The first caller does the identification while concurrent callers wait; afterwards all of
    // them only read the cached family.
    const std::lock_guard<std::mutex> lock(identifyMutex_);
    if (!identified_) {
        if (capabilities_)
            identifyFromCapabilities();
        else
            identifyFromBundle();
        identified_ = true;
    }
    return family_;
}

void HostApp::identifyFromCapabilities() {
    FxHostCapabilities& caps = *capabilities_;
    // The checks go in order Final Cut Pro, Express, Motion; Express is asked only when the host
    // responds to hostIsFCE, so hosts lacking that selector are never sent it.
    if (caps.hostIsFCP()) {
        family_ = HostFamily::FinalCut;
        kind_ = HostKind::FinalCutPro;
    } else if (caps.respondsToSelector("hostIsFCE") && caps.hostIsFCE()) {
        family_ = HostFamily::FinalCut;
        kind_ = HostKind::FinalCutExpress;
    } else if (caps.hostIsMotion()) {
        // mainBundle_ is loaded once; if an earlier bundle identification already loaded it, this
        // block is skipped and the family found then is kept.
        if (!mainBundle_) {
            mainBundle_ = Foundation::Bundle::mainBundle();
            if (mainBundle_ && identifierIs(*mainBundle_, {"com.apple.finalcut", "com.apple.finalcuttrial"})) {
                family_ = HostFamily::FinalCut;
                kind_ = HostKind::FinalCutPro;
                // The fixed packed version stands unless the bundle's short version parses.
                version_ = kFinalCutOnMotionVersion;
                if (const auto shortVersion = mainBundle_->shortVersion())
                    if (const auto parsed = parseHostVersion(*shortVersion)) version_ = *parsed;
            }
        }
        // Still unidentified means the bundle did not name Final Cut, so the host is taken to be
        // Motion.
        if (family_ == HostFamily::Unidentified) {
            family_ = HostFamily::Motion;
            kind_ = HostKind::Motion;
        }
    } else {
        family_ = HostFamily::Unidentified;
        kind_ = HostKind::Unidentified;
    }
    // Fills in only a version nothing else set, so a version read from the bundle wins over the
    // host's own number.
    if (version_ == 0) version_ = caps.hostVersionNumber();
}

void HostApp::identifyFromBundle() {
    // Runs once per object: a set mainBundle_ means the bundle was already read.
    if (mainBundle_) return;
    mainBundle_ = Foundation::Bundle::mainBundle();
    // The bundle path finds no version, so version() stays 0 for hosts identified this way.
    version_ = 0;
    // Without a main bundle, family and kind keep their earlier values, Unidentified by default.
    if (!mainBundle_) return;
    if (identifierIs(*mainBundle_, {"com.apple.motionapp", "com.apple.motion"})) {
        family_ = HostFamily::Motion;
        kind_ = HostKind::Motion;
    } else if (identifierIs(*mainBundle_, {"com.apple.finalcut", "com.apple.finalcuttrial", "com.apple.finalcutpro"})) {
        family_ = HostFamily::FinalCut;
        kind_ = HostKind::FinalCutPro;
    } else if (identifierIs(*mainBundle_, {"com.apple.finalcutexpress"})) {
        family_ = HostFamily::FinalCut;
        kind_ = HostKind::FinalCutExpress;
    } else {
        family_ = HostFamily::Unidentified;
        kind_ = HostKind::Unidentified;
    }
}

// Without capabilities only an unidentified host answers true; a host recognised by its bundle as
// Motion or Final Cut answers false.
bool HostApp::parameterChangedUsableForAllParameters() {
    if (capabilities_) return capabilities_->parameterChangedUsableForAllParameters();
    identifyHost();
    return kind_ == HostKind::Unidentified;
}

bool HostApp::notifiesParameterChangedForGenerators() {
    if (capabilities_) {
        // Both capability answers must be true.
        if (!capabilities_->notifiesParameterChangedForGenerators()) return false;
        return capabilities_->parameterChangedUsableForAllParameters();
    }
    identifyHost();
    return kind_ == HostKind::Unidentified;
}

bool HostApp::supportsTemporalBitmaps() {
    if (capabilities_) return capabilities_->supportsTemporalBitmaps();
    identifyHost();
    // Motion 3 and later.
    return kind_ != HostKind::Motion || version_ > 0x2FFFFFF;
}

// The time is not used; the answer is the same at every time.
bool HostApp::supportsTemporalBitmaps(double) { return supportsTemporalBitmaps(); }

bool HostApp::featureFallback() {
    identifyHost();
    // Unidentified hosts answer true, as Motion does.
    return kind_ != HostKind::FinalCutPro && kind_ != HostKind::FinalCutExpress;
}

bool HostApp::supportsHiddenParameters() {
    return capabilities_ ? capabilities_->supportsHiddenParameters() : featureFallback();
}

bool HostApp::supportsDisabledParameters() {
    return capabilities_ ? capabilities_->supportsDisabledParameters() : featureFallback();
}

bool HostApp::supportsGroupParameters() {
    return capabilities_ ? capabilities_->supportsGroupParameters() : featureFallback();
}

bool HostApp::upscalesFields() { return capabilities_ ? capabilities_->upscalesFields() : featureFallback(); }

}  // namespace OV::Host::FxPlug
