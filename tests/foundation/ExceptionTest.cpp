/*
 * Checks the text each exception type builds: Exception joins a place and a message with ": " or
 * keeps a lone message as it is, and SysException appends strerror of its code, whether the code
 * is passed in or read from errno. Interrupted is an empty, non-polymorphic value outside the
 * std::exception family, thrown only to unwind work.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "image/Exception.h"

namespace OV {
namespace {

TEST(Exception, Texts) {
    EXPECT_STREQ(Exception("OV::Host::System::Thread::thread", "An unknown error occurred in a thread.").what(),
                 "OV::Host::System::Thread::thread: An unknown error occurred in a thread.");
    EXPECT_STREQ(Exception("just this").what(), "just this");
    // Two empty parts still keep the separator, giving ": ".
    EXPECT_STREQ(Exception("", "").what(), ": ");
    const std::exception& base = Exception("a", "b");
    EXPECT_STREQ(base.what(), "a: b");
}

TEST(SysException, CarriesPlaceTextAndCode) {
    const SysException e("pthread_create", EAGAIN);
    EXPECT_EQ(std::string(e.what()), std::string("pthread_create: ") + std::strerror(EAGAIN));
    EXPECT_EQ(e.code(), EAGAIN);
    const Exception& asBase = e;
    EXPECT_STREQ(asBase.what(), e.what());

    const SysException twelve("OV::Host::System::Thread::thread", 12);
    EXPECT_EQ(std::string(twelve.what()), std::string("OV::Host::System::Thread::thread: ") + std::strerror(12));
    EXPECT_EQ(twelve.code(), 12);
}

TEST(SysException, TakesErrnoOnce) {
    errno = ENOENT;
    // errno is read by the constructor, so it must be set right before; the stored code and the
    // text both come from that single read.
    const SysException e("open");
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(std::string(e.what()), std::string("open: ") + std::strerror(ENOENT));
}

TEST(Interrupted, IsAnEmptyValue) {
    static_assert(std::is_empty_v<Interrupted>);
    static_assert(!std::is_polymorphic_v<Interrupted>);
    static_assert(!std::is_base_of_v<std::exception, Interrupted>);
    EXPECT_THROW(throw Interrupted(), Interrupted);
}

}  // namespace
}  // namespace OV
