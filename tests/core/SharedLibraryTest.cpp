// System libraries loaded when first needed: a missing library or function is
// a message naming it, never a crash at the first call.

#include "core/SharedLibrary.h"

#include <gtest/gtest.h>

using namespace mirel::core;

TEST(SharedLibrary, TheFirstNameThatLoadsIsUsedAndWhatIsMissingIsNamed) {
    // zlib is on every machine Qt runs on; the first name is on none.
    SharedLibrary zlib({"libmirel-no-such-library.so.9", "libz.so.1"});
    ASSERT_TRUE(zlib.Loaded()) << zlib.Error().toStdString();
    EXPECT_TRUE(zlib.Error().isEmpty());
    const char* (*version)() = nullptr;
    ASSERT_TRUE(zlib.Resolve(version, "zlibVersion"));
    EXPECT_EQ(version()[0], '1');
    int (*none)() = nullptr;
    EXPECT_FALSE(zlib.Resolve(none, "mirelNoSuchFunction"));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(zlib.Error().contains(QStringLiteral("mirelNoSuchFunction"))) << zlib.Error().toStdString();

    SharedLibrary missing({"libmirel-no-such-library.so.9"});
    EXPECT_FALSE(missing.Loaded());
    EXPECT_TRUE(missing.Error().contains(QStringLiteral("libmirel-no-such-library.so.9")))
        << missing.Error().toStdString();
    EXPECT_FALSE(missing.Resolve(version, "zlibVersion"));
}
