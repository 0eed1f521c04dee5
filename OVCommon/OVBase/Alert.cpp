/*
 * Shows a modal alert by turning the flags into a button set through alertButtonsForFlags, filling
 * an AppKit request and mapping the panel's answer through alertAnswer. openUrl checks a URL
 * twice, first with the local absolute test and then on the parsed URL, before handing it to
 * AppKit.
 */
#include "OVCommon/OVBase/Alert.h"

#include <optional>
#include <string>

#include "OVCommon/OVBase/UrlCheck.h"
#include "platform/foundation/AppKit.h"
#include "platform/foundation/Url.h"

namespace OV::Host::System {

namespace {
// A null title becomes nullopt, so the request carries no title for that button.
std::optional<std::string> buttonTitle(const char* title) {
    return title ? std::optional<std::string>(title) : std::nullopt;
}

AppKit::AlertStyle styleOf(AlertPanelKind kind) {
    switch (kind) {
    case AlertPanelKind::Alert: return AppKit::AlertStyle::Warning;
    case AlertPanelKind::Critical: return AppKit::AlertStyle::Critical;
    case AlertPanelKind::Informational: break;
    }
    return AppKit::AlertStyle::Informational;
}
}  // namespace

int alertBox(const char* message, const char* title, std::uint32_t flags) {
    // If the application cannot be loaded, or no button set is chosen, the result is 2, the same
    // as for the other button. Example: kAlertYesNo|kAlertCancel shows Yes, No and Cancel, and
    // choosing No gives kPanelAlternate (0), which maps to 3.
    if (!AppKit::applicationLoad()) return 2;
    const AlertButtons buttons = alertButtonsForFlags(flags);
    if (!buttons.showPanel) return 2;
    AppKit::AlertRequest request;
    request.style = styleOf(buttons.kind);
    request.title = title ? title : "";
    request.message = message ? message : "";
    request.defaultButton = buttonTitle(buttons.defaultTitle);
    request.alternateButton = buttonTitle(buttons.alternateTitle);
    request.otherButton = buttonTitle(buttons.otherTitle);
    return alertAnswer(AppKit::runAlertPanel(request));
}

bool openUrl(const char* url) {
    if (!url || !isAbsoluteUrl(url)) return false;
    const std::optional<Foundation::URL> parsed = Foundation::URL::URLWithString(url);
    if (!parsed || !parsed->isAbsolute()) return false;
    return AppKit::openURL(*parsed);
}

}  // namespace OV::Host::System
