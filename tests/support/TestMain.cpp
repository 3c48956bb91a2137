// The main of every GoogleTest program here: a private home first, so a
// program started by hand, outside ctest, never touches the real one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PrivateHome.h"

#include <optional>

int main(int argc, char** argv) {
    // Static, so that it goes at exit() too (a death test's child ends so).
    static std::optional<ql::test::PrivateHome> home;
    home.emplace();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
