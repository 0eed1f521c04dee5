// Device objects at their fixed byte positions, the device-object pool, the
// buffer kept or replaced, format comparison, Rect operations and holders.
#include <stdexcept>

#include "GpuTestSupport.h"
#include "image/Exception.h"
#include "platform/foundation/Log.h"

namespace gputest {
namespace {

using OV::GPGPU::GpuImagePool;

using Resources = GpuFixture;

// Fields are in the order channels, scale, channelType, orderCode, flags, white, the same order
// that FormatEqualsComparesEveryField changes one by one.
PixelFormat rgba8() { return PixelFormat{4, 1.0f, 0, 27, 0, 0}; }

// A kind of 0 makes a buffer through createBuffer, and any other kind makes an image of that kind
// through createImage.
void* makeBuffer(RefHost::GpuDevice& device, const Rect& r, const PixelFormat& f = rgba8(), std::int32_t kind = 0) {
    if (kind == 0) return device.table()->createBuffer(&device, device.queue(), &r, &f, 2);
    return device.table()->createImage(&device, device.queue(), &r, &f, nullptr, kind, 0);
}

// Fits the release callback GpuImagePool takes, and releases through the device's own function
// table.
void releaseThroughDevice(void* device, void* queue, void* object) {
    static_cast<RefHost::GpuDevice*>(device)->table()->releaseObject(device, queue, object);
}

// Reads each field of a made object by raw byte offset, then checks that the OV::Image accessors
// read the same values.
TEST_F(Resources, ObjectFieldsAtTheirBytePositions) {
    const PixelFormat f{4, 0.5f, 5, 108, 2, 7};
    void* o = makeBuffer(device, Rect{-3, 2, 5, 9}, f, 4);
    const auto* bytes = static_cast<const unsigned char*>(o);
    std::int32_t rect[4], type, flags, white, rowBytes, kind;
    std::int64_t channels;
    float scale;
    std::memcpy(rect, bytes + 16, 16);
    std::memcpy(&channels, bytes + 32, 8);
    std::memcpy(&scale, bytes + 40, 4);
    std::memcpy(&type, bytes + 44, 4);
    std::memcpy(&flags, bytes + 52, 4);
    std::memcpy(&white, bytes + 56, 4);
    std::memcpy(&rowBytes, bytes + 64, 4);
    std::memcpy(&kind, bytes + 68, 4);
    EXPECT_EQ(rect[0], -3);
    EXPECT_EQ(rect[3], 9);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(scale, 0.5f);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(bytes[48], 108);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(white, 7);
    // The rect is 5 - (-3) = 8 pixels wide, and four channels of type 5 take 16 bytes, so a row is
    // 128 bytes.
    EXPECT_EQ(rowBytes, 8 * 16);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(OV::Image::objectRect(o), (Rect{-3, 2, 5, 9}));
    EXPECT_EQ(OV::Image::objectFormat(o), f);
    EXPECT_EQ(OV::Image::objectRowBytes(o), 128);
    EXPECT_EQ(OV::Image::objectKind(o), 4);
    releaseThroughDevice(&device, device.queue(), o);
}

// Held counts every object the pool accounts for, in use or pooled: bytes
// come in when an object is made, stay through acquire and add, and leave
// only with eviction. Every object here is accounted when made, so held is
// 64 bytes per object the device still has.
TEST_F(Resources, PoolHoldsTheBytesOfEveryObjectUntilEvicted) {
    GpuImagePool pool(&releaseThroughDevice);
    const std::uint64_t budget = 128;  // two objects of 64 bytes
    OV::GPGPU::poolSetBudget(pool, budget);
    const auto expectHeldIsLiveBytes = [&](const char* step) {
        SCOPED_TRACE(step);
        // Each object in this test has its bytes counted once it is made, so held must always
        // equal 64 bytes times the device's live objects.
        EXPECT_EQ(pool.held(), 64u * device.liveObjects());
    };
    const auto make = [&](const Rect& r) {
        void* o = makeBuffer(device, r);
        OV::GPGPU::poolAddObjectBytes(pool, o);  // the caller counts what it made
        return o;
    };
    const Rect r1{0, 0, 4, 4}, r2{4, 0, 8, 4}, r3{0, 4, 4, 8};
    void* a = make(r1);
    EXPECT_FALSE(OV::GPGPU::poolAdd(pool, &device, device.queue(), a));
    expectHeldIsLiveBytes("a made and pooled");
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Three acquire and return cycles give back the same object each time and leave held
        // unchanged, so the bytes are counted only once.
        EXPECT_EQ(OV::GPGPU::poolAcquire(pool, r1, rgba8(), 0), a);
        expectHeldIsLiveBytes("a acquired: in use, still counted");
        EXPECT_FALSE(OV::GPGPU::poolAdd(pool, &device, device.queue(), a));
        expectHeldIsLiveBytes("a given back: counted once");
    }
    void* b = make(r2);
    OV::GPGPU::poolAdd(pool, &device, device.queue(), b);
    expectHeldIsLiveBytes("b made and pooled");
    // A third object passes the budget: the oldest pooled one (a) goes.
    device.clearCalls();
    void* c = make(r3);
    // Eviction happens while c's bytes are counted, before c is pooled: 128 + 64 passes the
    // budget, so a is released through entry 15 at once.
    EXPECT_EQ(device.liveObjects(), 2u);
    EXPECT_EQ(device.calls().back(), "15 #1");
    OV::GPGPU::poolAdd(pool, &device, device.queue(), c);
    expectHeldIsLiveBytes("c made and pooled");
    EXPECT_LE(pool.held(), budget);
    for (void* o : {b, c}) {
        EXPECT_EQ(OV::GPGPU::poolAcquire(pool, OV::Image::objectRect(o), rgba8(), 0), o);
        OV::GPGPU::poolAdd(pool, &device, device.queue(), o);
    }
    expectHeldIsLiveBytes("b and c acquired and given back");
    // Asking for room for 64 bytes evicts until held + 64 fits the budget of 128, which takes held
    // from 128 to 64 and leaves one pooled object.
    OV::GPGPU::poolEvict(pool, 64);  // room for one more
    expectHeldIsLiveBytes("room made");
    EXPECT_LE(pool.held() + 64, budget);
    EXPECT_EQ(pool.size(), 1u);
}

TEST_F(Resources, PoolEvictsForRoomAndOnBudget) {
    GpuImagePool pool(&releaseThroughDevice);
    OV::GPGPU::poolSetBudget(pool, 150);
    const Rect r{0, 0, 4, 4};
    void* a = makeBuffer(device, r);
    void* b = makeBuffer(device, r);
    // Here objects are pooled before their bytes are counted, and the budget of 150 is not passed:
    // 128 held.
    for (void* o : {a, b}) {
        OV::GPGPU::poolAdd(pool, &device, device.queue(), o);
        OV::GPGPU::poolAddObjectBytes(pool, o);
    }
    // Same Rect and format, another kind: no match; room for 64 bytes evicts the oldest.
    device.clearCalls();
    // Kind 2 does not match a or b. Room for 64 more needs 192 to drop below 150, so one eviction
    // (a, object #1) brings held to 64.
    EXPECT_EQ(OV::GPGPU::poolAcquire(pool, r, rgba8(), 2), nullptr);
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"15 #1"}));
    EXPECT_EQ(pool.held(), 64u);
    EXPECT_EQ(pool.size(), 1u);
    // Another format: no match either.
    PixelFormat f = rgba8();
    f.white = 255;
    // Only white differs from the pooled format, and that is enough to miss.
    EXPECT_EQ(OV::GPGPU::poolAcquire(pool, r, f, 0), nullptr);
    // A budget of 0 keeps nothing.
    OV::GPGPU::poolSetBudget(pool, 0);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.held(), 0u);
    EXPECT_EQ(device.liveObjects(), 0u);
    // Objects pooled without their bytes counted go too with budget 0.
    void* c = makeBuffer(device, r);
    OV::GPGPU::poolAdd(pool, &device, device.queue(), c);
    OV::GPGPU::poolEvict(pool, 0);
    EXPECT_EQ(device.liveObjects(), 0u);
}

TEST_F(Resources, PoolCopiesEmptyAndReleasesOnAssignAndDestruction) {
    GpuImagePool pool(&releaseThroughDevice);
    OV::GPGPU::poolSetBudget(pool, 5000);
    OV::GPGPU::poolAdd(pool, &device, device.queue(), makeBuffer(device, Rect{0, 0, 2, 2}));
    {
        // A copy starts empty but keeps the budget. Assigning from pool releases what the copy
        // held, and destroying the copy releases the rest, leaving only pool's own object.
        GpuImagePool copy(pool);
        EXPECT_EQ(copy.size(), 0u);
        EXPECT_EQ(OV::GPGPU::poolBudget(copy), 5000u);
        OV::GPGPU::poolAdd(copy, &device, device.queue(), makeBuffer(device, Rect{0, 0, 2, 2}));
        copy = pool;  // releases what copy held
        EXPECT_EQ(copy.size(), 0u);
        EXPECT_EQ(device.liveObjects(), 1u);
        OV::GPGPU::poolAdd(copy, &device, device.queue(), makeBuffer(device, Rect{0, 0, 2, 2}));
    }
    EXPECT_EQ(device.liveObjects(), 1u);  // the copy's object went with it
    // A failing release while destroying is swallowed.
    void* stuck = makeBuffer(device, Rect{0, 0, 1, 1});
    // Failing entry 15 makes the release fail inside the doomed pool's destructor, which must not
    // throw. The object stays live, so it is released by hand afterwards.
    device.failEntry(15);
    {
        GpuImagePool doomed(pool);
        OV::GPGPU::poolAdd(doomed, &device, device.queue(), stuck);
    }
    device.clearFailures();
    EXPECT_EQ(device.liveObjects(), 2u);  // the failed release left it with the device
    releaseThroughDevice(&device, device.queue(), stuck);
    pool.releaseAll();
    EXPECT_EQ(device.liveObjects(), 0u);
}

// A pool built without a release callback refuses to take objects at all.
TEST(PoolRefusals, NoCallback) {
    GpuImagePool pool;
    int object = 0;
    EXPECT_THROW(OV::GPGPU::poolAdd(pool, nullptr, nullptr, &object), std::invalid_argument);
}

TEST_F(Resources, EnsureDeviceBufferKeepsOrReplaces) {
    const GpuDeviceTable* t = device.table();
    void* slot = nullptr;
    // With an empty slot a buffer is made and stored there, and the same pointer is returned.
    void* first = OV::GPGPU::ensureDeviceBuffer(t, &device, device.queue(), Rect{0, 0, 8, 8}, rgba8(), slot);
    EXPECT_EQ(slot, first);
    OV::Image::setObjectWhite(slot, 99);
    PixelFormat other = rgba8();
    other.orderCode = 108;  // order and flags do not matter, type and channels do
    // {2,2,6,6} lies inside the 8 by 8 buffer and type and channels match, so the buffer is kept.
    // Its format is rewritten from the request, which puts white back to 0.
    EXPECT_EQ(OV::GPGPU::ensureDeviceBuffer(t, &device, device.queue(), Rect{2, 2, 6, 6}, other, slot), first);
    EXPECT_EQ(OV::Image::objectFormat(slot).white, 0);
    device.clearCalls();
    // A width of 9 does not fit, so the old buffer is released (entry 15) before a new one is made
    // (entry 11).
    void* larger = OV::GPGPU::ensureDeviceBuffer(t, &device, device.queue(), Rect{0, 0, 9, 8}, rgba8(), slot);
    EXPECT_EQ(device.entries(), (std::vector<int>{15, 11}));
    PixelFormat f32 = rgba8();
    f32.channelType = 5;
    device.clearCalls();
    // A smaller rect with another channel type still replaces the buffer.
    OV::GPGPU::ensureDeviceBuffer(t, &device, device.queue(), Rect{0, 0, 2, 2}, f32, slot);
    EXPECT_EQ(device.entries(), (std::vector<int>{15, 11}));
    EXPECT_NE(slot, nullptr);
    (void)larger;
    t->releaseObject(&device, device.queue(), slot);
    // A null function table is rejected with invalid_argument.
    EXPECT_THROW(OV::GPGPU::ensureDeviceBuffer(nullptr, &device, nullptr, Rect{0, 0, 1, 1}, rgba8(), slot),
                 std::invalid_argument);
}

TEST(DeviceFormats, FormatEqualsComparesEveryField) {
    const PixelFormat base{4, 1.0f, 0, 27, 2, 0};
    PixelFormat f[6] = {base, base, base, base, base, base};
    f[0].channels = 3;
    f[1].scale = 2.0f;
    f[2].channelType = 5;
    f[3].orderCode = 108;
    f[4].flags = 0;
    f[5].white = 255;
    EXPECT_TRUE(OV::GPGPU::formatEquals(base, base));
    for (const PixelFormat& other : f) EXPECT_FALSE(OV::GPGPU::formatEquals(base, other));
}

TEST(DeviceRects, PlainOperations) {
    Rect a{0, 0, 10, 10};
    // Intersect takes the larger left and top and the smaller right and bottom: {5,0,10,8}. The
    // union then takes the smaller left and top and the larger right and bottom: {-1,0,10,30}.
    OV::GPGPU::gpuRectIntersect(a, Rect{5, -5, 20, 8});
    EXPECT_EQ(a, (Rect{5, 0, 10, 8}));
    OV::GPGPU::gpuRectUnion(a, Rect{-1, 2, 3, 30});
    EXPECT_EQ(a, (Rect{-1, 0, 10, 30}));
    // No special case for the empty or infinite Rect.
    Rect e = OV::Image::kEmptyRect;
    OV::GPGPU::gpuRectUnion(e, Rect{1, 2, 3, 4});
    EXPECT_EQ(e, (Rect{1, 2, 3, 4}));
    Rect inf = OV::Image::kInfiniteRect;
    OV::GPGPU::gpuRectIntersect(inf, Rect{1, 2, 3, 4});
    EXPECT_EQ(inf, (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(OV::GPGPU::gpuRectContains(Rect{0, 0, 4, 4}, Rect{1, 1, 4, 4}));
    // The second rect's right edge is 5, past the first rect's 4.
    EXPECT_FALSE(OV::GPGPU::gpuRectContains(Rect{0, 0, 4, 4}, Rect{1, 1, 5, 4}));
    // A rect whose left equals its right has no width, so it is empty.
    EXPECT_TRUE(OV::GPGPU::gpuRectIsEmpty(Rect{3, 0, 3, 5}));
    EXPECT_FALSE(OV::GPGPU::gpuRectIsEmpty(Rect{3, 0, 4, 5}));
    Rect t{0, 0, 2, 2};
    OV::GPGPU::gpuRectTranslate(t, 3, -1);
    EXPECT_EQ(t, (Rect{3, -1, 5, 1}));
    // gpuRectOffset moves against the given offsets, so {3,-1,5,1} goes back to {0,0,2,2}, and t
    // itself is not changed.
    EXPECT_EQ(OV::GPGPU::gpuRectOffset(t, 3, -1), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(OV::GPGPU::gpuRectCopy(t), t);
}

TEST_F(Resources, HoldersReleaseExactlyOnce) {
    const GpuDeviceTable* t = device.table();
    void* q = device.queue();
    // Clears the device's record, runs the body, and returns the entry numbers the body called.
    const auto run = [&](const std::function<void()>& body) {
        device.clearCalls();
        body();
        return device.entries();
    };
    EXPECT_EQ(run([&] {
                  OV::GPGPU::ScopedSynchronisation s(t, &device, q);
                  s.release();
                  // A second release after the first calls nothing.
                  s.release();
              }),
              (std::vector<int>{3, 9}));
    EXPECT_EQ(run([&] { OV::GPGPU::ScopedUse s(t, &device, q); }), (std::vector<int>{2, 4}));
    // A null queue makes ScopedUse skip both begin and end.
    EXPECT_EQ(run([&] { OV::GPGPU::ScopedUse s(t, &device, nullptr); }), (std::vector<int>{}));
    int thing = 0;
    EXPECT_EQ(run([&] {
                  OV::GPGPU::HeldObject h(t, &device, &thing);
                  // rebind ends the hold on the old object (8) before holding the new one (7),
                  // which gives 7, 8, 7, 8 with the final release.
                  h.rebind(&thing);
                  h.release();
                  h.release();
              }),
              (std::vector<int>{7, 8, 7, 8}));
    EXPECT_EQ(run([&] { OV::GPGPU::SecondHeldObject h(t, &device, q, &thing); }), (std::vector<int>{16, 17}));
    EXPECT_EQ(run([&] {
                  // Entry 11 here is the makeBuffer call inside the body, and 15 is the single
                  // release.
                  OV::GPGPU::DeviceObjectHolder h(t, &device, q, makeBuffer(device, Rect{0, 0, 1, 1}));
                  h.release();
                  h.release();
              }),
              (std::vector<int>{11, 15}));
    EXPECT_EQ(run([&] { OV::GPGPU::HandleHolder h(t, &device, &thing); }), (std::vector<int>{1}));
    EXPECT_EQ(run([&] { OV::GPGPU::QueriedObjectHolder h(t, &device, q, &thing); }), (std::vector<int>{5}));
    EXPECT_EQ(device.calls().back(), "5 1052");
    EXPECT_EQ(run([&] { OV::GPGPU::DeviceObjectHolder empty(t, &device, q); }), (std::vector<int>{}));
    // A device whose end of use throws an exception with an empty text.
    GpuDeviceTable silentEnd = *t;
    silentEnd.endUse = [](void*, void*) -> int { throw std::runtime_error(""); };
    // A refused begin (entry 2 or 3) throws: nothing begun, nothing ended.
    // A refused end (entry 4 or 9) throws from the explicit release; the
    // quiet release and the destructor, which cannot throw, leave it in the
    // GPU host and the log, once (the destructor after a quiet release ends
    // nothing). An end entry that throws instead of refusing is reported the
    // same way; the device's own failure path throws through the GPU host,
    // which takes its stored text back out as it throws.
    const struct {
        // One failure case: the entry to fail, the body to run, the entries expected, and the text
        // expected either thrown or stored.
        const char* what;
        int entry;
        std::function<void()> body;
        std::vector<int> entries;
        const char* text;       // thrown, or stored in the GPU host
        bool thrown;
        OV::GPGPU::Host* through = nullptr;  // the entry throws through this host with this code
        std::int32_t code = 4;
    } failures[] = {
        {"synchronise refused", 3, [&] { OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost); }, {3},
         "ScopedSynchronisation: the device could not synchronise", true},
        {"use refused", 2, [&] { OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost); }, {2},
         "ScopedUse: the device refused the use", true},
        {"end of synchronisation refused, released", 9,
         [&] {
             OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost);
             s.release();
         },
         {3, 9}, "ScopedSynchronisation: the device could not end the synchronisation", true},
        {"end of use refused, released", 4,
         [&] {
             OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost);
             s.release();
         },
         {2, 4}, "ScopedUse: the device could not end the use", true},
        {"end of synchronisation refused, destroyed", 9,
         [&] { OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost); }, {3, 9},
         "ScopedSynchronisation: the device could not end the synchronisation", false},
        {"end of use refused, destroyed", 4, [&] { OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost); }, {2, 4},
         "ScopedUse: the device could not end the use", false},
        {"end of synchronisation refused, released quietly", 9,
         [&] {
             OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost);
             s.releaseQuietly();
         },
         {3, 9}, "ScopedSynchronisation: the device could not end the synchronisation", false},
        {"end of use refused, released quietly", 4,
         [&] {
             OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost);
             s.releaseQuietly();
         },
         {2, 4}, "ScopedUse: the device could not end the use", false},
        {"end of use throws, released", 4,
         [&] {
             OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost);
             s.release();
         },
         {2, 4}, "device entry 4 failed", true, &gpuHost},
        {"end of synchronisation throws, destroyed", 9,
         [&] { OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost); }, {3, 9},
         "ScopedSynchronisation: device entry 9 failed", false, &gpuHost},
        {"end of use throws, destroyed", 4, [&] { OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost); }, {2, 4},
         "ScopedUse: device entry 4 failed", false, &gpuHost},
        {"end of synchronisation throws, released quietly", 9,
         [&] {
             OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost);
             s.releaseQuietly();
         },
         {3, 9}, "ScopedSynchronisation: device entry 9 failed", false, &gpuHost},
        {"end of use throws, released quietly", 4,
         [&] {
             OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost);
             s.releaseQuietly();
         },
         {2, 4}, "ScopedUse: device entry 4 failed", false, &gpuHost},
        // Code 3 throws the text as a std::string, code 2 OV::Interrupted:
        // neither carries a message the holder can read.
        {"end of synchronisation throws a string, destroyed", 9,
         [&] { OV::GPGPU::ScopedSynchronisation s(t, &device, q, &gpuHost); }, {3, 9},
         "ScopedSynchronisation: ending the synchronisation failed with an unknown error", false, &gpuHost, 3},
        {"end of use interrupted, released quietly", 4,
         [&] {
             OV::GPGPU::ScopedUse s(t, &device, q, &gpuHost);
             s.releaseQuietly();
         },
         {2, 4}, "ScopedUse: ending the use failed with an unknown error", false, &gpuHost, 2},
        {"end of use throws an empty text, destroyed", 4,
         [&] { OV::GPGPU::ScopedUse s(&silentEnd, &device, q, &gpuHost); }, {2},
         "ScopedUse: ending the use failed with an unknown error", false},
    };
    // Each case fails one entry, captures the log, and records the text of any OV::Exception that
    // escapes the body.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        device.failEntry(f.entry, 1, f.through, f.code);
        Foundation::LogCapture log;
        std::string thrown;
        const std::vector<int> entries = run([&] {
            try {
                f.body();
            } catch (const OV::Exception& e) {
                thrown = e.what();
            }
        });
        device.clearFailures();
        EXPECT_EQ(entries, f.entries);
        // Only explicit release throws. Destruction and releaseQuietly must let nothing escape.
        EXPECT_EQ(thrown, f.thrown ? f.text : "");
        if (f.thrown) {
            // A failure that is thrown is neither stored in the GPU host nor logged.
            EXPECT_EQ(gpuHost.errorText, nullptr);
            EXPECT_TRUE(log.lines().empty());
        } else {
            // A failure that cannot be thrown is stored with error code 4 and logged once with the
            // same text.
            ASSERT_NE(gpuHost.errorText, nullptr);
            EXPECT_STREQ(gpuHost.errorText, f.text);
            EXPECT_EQ(gpuHost.errorCode, 4);
            EXPECT_EQ(log.lines(), (std::vector<std::string>{f.text}));
            try {
                // throwError must rethrow the stored text as OV::Exception.
                OV::GPGPU::throwError(&gpuHost);
                ADD_FAILURE() << "the stored failure should be thrown";
            } catch (const OV::Exception& e) {
                EXPECT_STREQ(e.what(), f.text);
            } catch (...) {
                ADD_FAILURE() << "the stored failure should be thrown as OV::Exception";
            }
        }
        // Clears the stored error so the next case starts with none.
        OV::GPGPU::setError(&gpuHost, nullptr, 0);
    }
    // A failing release: the plain one throws, then nothing is left to release.
    void* object = makeBuffer(device, Rect{0, 0, 1, 1});
    device.failEntry(15);
    OV::GPGPU::DeviceObjectHolder h(t, &device, q, object);
    // The failed plain release still empties the holder, so the quiet release that follows makes
    // no device calls and the object is released directly.
    EXPECT_THROW(h.release(), OV::Exception);
    device.clearCalls();
    h.releaseQuietly();
    EXPECT_TRUE(device.calls().empty());
    device.clearFailures();
    t->releaseObject(&device, q, object);
    // The quiet release swallows the failure.
    OV::GPGPU::ProgramHolder p(t, &device, q, &thing);
    device.failEntry(24);
    device.clearCalls();
    // releaseQuietly calls entry 24 once, and that entry's failure does not escape.
    EXPECT_NO_THROW(p.releaseQuietly());
    EXPECT_EQ(device.entries(), (std::vector<int>{24}));
    device.clearFailures();
}

}  // namespace
}  // namespace gputest
