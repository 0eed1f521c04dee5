#pragma once
// One interface object per parameter protocol of the reference host
// (namespace RefHost), all over one ParameterStore.
#include <memory>

#include "host/ImageSource.h"
#include "host/ParameterStore.h"
#include "platform/fxplug/FxApiManager.h"

namespace RefHost {

// The object for a parameter protocol (creation, retrieval, setting, each
// version, and keyframes); null for any other protocol.
std::unique_ptr<FxProtocolObject> makeParameterApi(FxProtocol protocol, ParameterStore& store,
                                                   ImageSource& images);

}  // namespace RefHost
