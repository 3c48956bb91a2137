#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "TestEnv.h"

// ctest runs every test in a process of its own, many at once. Each process
// logs into a file of its own, so a test that reads the last lines of the log
// reads its own lines and not another test's.
namespace {

class PrivateLog : public ::testing::Environment {
public:
    void SetUp() override {
        dir_.emplace();
        ::setenv("QL_CENTER_LOG", (dir_->path() / "Center.log").c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::optional<ql::test::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const privateLog = ::testing::AddGlobalTestEnvironment(new PrivateLog);

}  // namespace
