#pragma once
// A reference host and its resources interface, for the memory and thread tests.
#include <gtest/gtest.h>

#include "host/ReferenceHost.h"

class ResourcesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resources = FxApiFor<FxHostResourcesAPI>(&host);
        ASSERT_NE(resources, nullptr);
    }
    RefHost::ReferenceHost host;
    FxHostResourcesAPI* resources = nullptr;
};
