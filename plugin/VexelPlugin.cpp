/*
 * Builds the About box text, starting with the version line, and gives VexelPluginFxPlug its
 * out-of-line destructor.
 */
#include "plugin/VexelPlugin.h"

std::string vexelAboutText() {
    std::string text = kVexelAboutTitleLine;
    text += "\n\nFlicker creation for Final Cut Pro and Motion.\n\n";
    text += "Copyright Orvane. All rights reserved.\n\n";
    text += "Built on the Orvane image library.";
    return text;
}

VexelPluginFxPlug::~VexelPluginFxPlug() = default;
