#pragma once
// A modal alert panel with a button set chosen by flags, and opening a URL
// with the system's default application.
#include <cstdint>

#include "OVCommon/OVBase/AlertButtons.h"

namespace OV::Host::System {

// Answers 1 for the default button, 3 for the alternate one, 2 for the other
// button, any other answer, and whenever no panel is shown. The message is
// shown as text, never read as a format.
int alertBox(const char* message, const char* title, std::uint32_t flags);

// Opens an absolute URL with a scheme; answers whether it was handed to an
// application. The opener is started with an argument vector, never a shell.
bool openUrl(const char* url);

}  // namespace OV::Host::System
