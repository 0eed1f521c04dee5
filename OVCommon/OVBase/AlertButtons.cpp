/*
 * Turns alertBox flag bits into button titles and a panel kind, and maps a panel answer to the
 * value alertBox returns. Later flag tests overwrite titles set by earlier ones.
 */
#include "OVCommon/OVBase/AlertButtons.h"

namespace OV::Host::System {

AlertButtons alertButtonsForFlags(std::uint32_t flags) {
    AlertButtons b;
    if (flags & kAlertYesNo) {
        b.defaultTitle = "Yes";
        b.alternateTitle = "No";
    } else if (!(flags & kAlertOk)) {
        return b;  // no button set chosen: no panel
    }
    b.showPanel = true;
    if (flags & kAlertCancel) b.otherTitle = "Cancel";
    // Example: kAlertOk|kAlertSave|kAlertCancel gives Save, Don't Save and Cancel. Adding
    // kAlertRevert then replaces Save with Revert.
    if (flags & kAlertSave) {
        b.alternateTitle = "Don't Save";
        if (flags & kAlertOk) b.defaultTitle = "Save";
    }
    if (flags & kAlertRevert) b.defaultTitle = "Revert";

    // The first kind bit found in this order wins, whatever the bit values.
    if (flags & kAlertPlain) b.kind = AlertPanelKind::Alert;
    else if (flags & kAlertCritical) b.kind = AlertPanelKind::Critical;
    else if (flags & kAlertInformational) b.kind = AlertPanelKind::Informational;
    else if (flags & kAlertPlainLow) b.kind = AlertPanelKind::Alert;
    else b.kind = AlertPanelKind::Informational;
    return b;
}

int alertAnswer(int panelAnswer) {
    if (panelAnswer == kPanelDefault) return 1;
    if (panelAnswer == kPanelAlternate) return 3;
    return 2;
}

}  // namespace OV::Host::System
