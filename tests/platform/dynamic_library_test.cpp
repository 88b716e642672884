/*
 * Checks a shared-library handle through its life: opened by name, searched for symbols, moved and
 * closed. An open that fails gives an object that can still be asked and answers null, so callers
 * test IsOpen rather than catch an error.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <utility>

namespace ostrel::platform {
namespace {

using CosFunction = double (*)(double);

TEST(DynamicLibrary, OpensBySystemNameAndFindsAFunction) {
    DynamicLibrary math = DynamicLibrary::Open("libm.so.6");
    ASSERT_TRUE(math.IsOpen());
    void* found = math.Find("cos");
    ASSERT_NE(found, nullptr);
    // The lookup gives an untyped pointer, so the cast must match the C signature double(double);
    // cos(0) = 1 shows that the right function was reached.
    auto cosine = reinterpret_cast<CosFunction>(found);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(math.Find("no_such_function_in_libm"), nullptr);
    math.Close();
    EXPECT_FALSE(math.IsOpen());
    EXPECT_EQ(math.Find("cos"), nullptr);
    // A second Close on an already closed object must do no harm.
    math.Close();
}

TEST(DynamicLibrary, AMissingLibraryGivesAnEmptyObject) {
    DynamicLibrary missing = DynamicLibrary::Open("libostrel-no-such-library.so.9");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Find("cos"), nullptr);
    DynamicLibrary empty;
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.Find("cos"), nullptr);
}

TEST(DynamicLibrary, MovingHandsTheHandleOverOnce) {
    DynamicLibrary first = DynamicLibrary::Open("libm.so.6");
    ASSERT_TRUE(first.IsOpen());
    DynamicLibrary second(std::move(first));
    // The source must come out empty, or two objects would own one handle and both would close it.
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    DynamicLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    ASSERT_TRUE(third.IsOpen());
    EXPECT_NE(third.Find("cos"), nullptr);
    // Replacing an open library closes the old one first.
    third = DynamicLibrary::Open("libm.so.6");
    EXPECT_NE(third.Find("sin"), nullptr);
}

}  // namespace
}  // namespace ostrel::platform
