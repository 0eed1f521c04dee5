#pragma once
// The button set and panel kind an alert's flags choose, apart from the
// panel itself so that the choice can be checked on its own.
#include <cstdint>

namespace OV::Host::System {

enum class AlertPanelKind { Alert, Critical, Informational };

// Flag bits of `alertBox`.
inline constexpr std::uint32_t kAlertOk = 0x1;
inline constexpr std::uint32_t kAlertYesNo = 0x2;
inline constexpr std::uint32_t kAlertCancel = 0x4;
inline constexpr std::uint32_t kAlertSave = 0x80;
inline constexpr std::uint32_t kAlertRevert = 0x100;
inline constexpr std::uint32_t kAlertPlain = 0x1000;
inline constexpr std::uint32_t kAlertCritical = 0x2000;
inline constexpr std::uint32_t kAlertPlainLow = 0x4000;
inline constexpr std::uint32_t kAlertInformational = 0x8000;

struct AlertButtons {
    bool showPanel = false;
    const char* defaultTitle = nullptr;    // null: the panel's own default button
    const char* alternateTitle = nullptr;  // null: no such button
    const char* otherTitle = nullptr;
    AlertPanelKind kind = AlertPanelKind::Informational;
};

AlertButtons alertButtonsForFlags(std::uint32_t flags);

// The panel's answer as alertBox reports it: default 1, alternate 3, else 2.
int alertAnswer(int panelAnswer);

// Panel answers, as the platform's alert panels give them.
inline constexpr int kPanelDefault = 1;
inline constexpr int kPanelAlternate = 0;
inline constexpr int kPanelOther = -1;

}  // namespace OV::Host::System
