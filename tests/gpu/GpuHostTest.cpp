// The GPU host: stored failures and how they are thrown, and the defaults
// of its hooks.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "gpgpu/GpuHost.h"
#include "image/Exception.h"

namespace {

// Overrides only abstractHook and beginNodeRender, both with empty bodies, so every other hook
// runs the base version that the Defaults test checks.
class PlainHost : public OV::GPGPU::Host {
public:
    void abstractHook() override {}
    void beginNodeRender() override {}
};

enum class Thrown { nothing, badAlloc, interrupted, string, exception, runtime };

// Turns whatever throwError raises into a Thrown value and copies any carried text into text. It
// returns nothing only when throwError returns normally.
Thrown thrownBy(OV::GPGPU::Host& host, std::string& text) {
    try {
        OV::GPGPU::throwError(&host);
    } catch (const std::bad_alloc&) {
        return Thrown::badAlloc;
    } catch (const OV::Interrupted&) {
        return Thrown::interrupted;
    } catch (const std::string& s) {
        text = s;
        return Thrown::string;
    } catch (const OV::Exception& e) {
        text = e.what();
        return Thrown::exception;
    } catch (const std::runtime_error& e) {
        text = e.what();
        return Thrown::runtime;
    }
    return Thrown::nothing;
}

// Worked cases: code 1 throws bad_alloc and code 2 Interrupted, both without text. Code 3 throws
// the text as a std::string, code 4 as OV::Exception, and codes 5 and 6 as runtime_error. Codes 0,
// 7 and -1 throw nothing. Whatever the code, the host's text ends up freed while its code stays
// set.
TEST(GpuHostErrors, ThrowErrorByCode) {
    const struct {
        std::int32_t code;
        Thrown expected;
        bool carriesText;
    } cases[] = {
        {0, Thrown::nothing, false},     {1, Thrown::badAlloc, false}, {2, Thrown::interrupted, false},
        {3, Thrown::string, true},       {4, Thrown::exception, true}, {5, Thrown::runtime, true},
        {6, Thrown::runtime, true},      {7, Thrown::nothing, false},  {-1, Thrown::nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh host for each case, so no text or code is left over from the case before.
        PlainHost host;
        OV::GPGPU::setError(&host, "the device lost its context", c.code);
        std::string text;
        EXPECT_EQ(thrownBy(host, text), c.expected);
        // The text thrown is a copy taken before the host's text was freed.
        if (c.carriesText) {
            EXPECT_EQ(text, "the device lost its context");
        }
        EXPECT_EQ(host.errorText, nullptr);
        EXPECT_EQ(host.errorCode, c.code);  // the code stays
    }
}

// setError stores its own copy of the text and replaces any earlier one. A null text clears it,
// and the code alone still decides what is thrown.
TEST(GpuHostErrors, SetErrorReplacesAndCopies) {
    PlainHost host;
    EXPECT_EQ(host.errorText, nullptr);
    EXPECT_EQ(host.errorCode, 0);
    std::string owned = "first";
    OV::GPGPU::setError(&host, owned.c_str(), 4);
    owned = "changed";  // the host keeps its own copy
    EXPECT_STREQ(host.errorText, "first");
    OV::GPGPU::setError(&host, "second", 5);
    EXPECT_STREQ(host.errorText, "second");
    OV::GPGPU::setError(&host, nullptr, 4);
    EXPECT_EQ(host.errorText, nullptr);
    std::string text;
    EXPECT_EQ(thrownBy(host, text), Thrown::exception);
    EXPECT_EQ(text, "");  // a failure without text: nothing to log, but still thrown
}

// Both calls refuse a null host with invalid_argument rather than touching it.
TEST(GpuHostErrors, NullHostIsRefused) {
    EXPECT_THROW(OV::GPGPU::setError(nullptr, "x", 4), std::invalid_argument);
    EXPECT_THROW(OV::GPGPU::throwError(nullptr), std::invalid_argument);
}

TEST(GpuHostHooks, Defaults) {
    PlainHost host;
    EXPECT_TRUE(host.gpuWorkEnabled());
    EXPECT_TRUE(host.beginGpuWork());
    int a = 0, b = 0;
    EXPECT_EQ(host.echoArgument(&a, &b), std::make_pair(static_cast<void*>(&a), static_cast<void*>(&b)));
    struct Seen {
        int calls = 0;
        // Each field starts at 9, so reading 0 after the call shows the callback wrote it.
        std::uint64_t worker = 9, count = 9, thread = 9;
    } seen;
    host.runOnThreads(
        [](OV::GPGPU::Host*, std::uint64_t w, std::uint64_t n, std::uint64_t t, void* data) {
            auto* s = static_cast<Seen*>(data);
            ++s->calls;
            s->worker = w;
            s->count = n;
            s->thread = t;
        },
        &seen);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.worker, 0u);
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.thread, 0u);
}

}  // namespace
