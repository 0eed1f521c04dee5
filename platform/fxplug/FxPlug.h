#pragma once
// Everything of the FxPlug stand-ins.
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxFilter.h"
#include "platform/fxplug/FxHostAPI.h"
#include "platform/fxplug/FxHostCapabilities.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxObject.h"
#include "platform/fxplug/FxParameterAPI.h"
#include "platform/fxplug/FxPlugModule.h"
#include "platform/fxplug/FxTypes.h"
