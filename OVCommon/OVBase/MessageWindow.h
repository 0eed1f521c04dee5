#pragma once
// The one small message window of a filter object: a block of text and an
// "OK" button, made through the host's window interface. Asking for a window
// while one is open brings the open one to the front.
#include "OVCommon/OVBase/MessageWindowLayout.h"
#include "OVCommon/OVBase/OVHost.h"

namespace OV::Host::FxPlug {

// Shows the text (UTF-8); title and flags are accepted and not used. A host
// without a window interface, or an adapter without a filter object to keep
// the window, gets no window. Answers 0.
int messageWindow(Host& host, const char* text, const char* title = nullptr, int flags = 0);
// Closes the open window, if any.
void closeMessageWindow(Host& host);
// Adds a line to the pending message text.
void queueMessage(Host& host, const char* text);
// Shows the pending text, if any, and clears it.
void showPendingMessages(Host& host);

}  // namespace OV::Host::FxPlug
