// SPDX-License-Identifier: MIT
// Every input a fuzz target once failed on, kept in fuzz/regressions/TARGET/
// with a few of its seed inputs, run again through the same checks in the
// ordinary (and sanitizer) builds.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;

struct TTarget {
    const char* name;
    void (*check)(std::string_view);
};

class FuzzRegressions : public ::testing::TestWithParam<TTarget> {};

TEST_P(FuzzRegressions, KeptInputsPassTheirTargetsChecks)
{
    const fs::path folder = fs::path(GLOSSMITH_FUZZ_DIR) / "regressions" / GetParam().name;
    std::size_t count = 0;
    if (fs::is_directory(folder)) {
        for (const auto& e : fs::directory_iterator(folder)) {
            if (!e.is_regular_file() || e.path().filename().string()[0] == '.')
                continue;
            SCOPED_TRACE(e.path().string());
            GetParam().check(test::ReadFile(e.path()));  // aborts with the property's name on failure
            ++count;
        }
    }
    if (count == 0)
        GTEST_SKIP() << "no kept inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions,
                         ::testing::Values(TTarget{"datafile", fuzz::CheckDataFile},
                                           TTarget{"exchange", fuzz::CheckExchange},
                                           TTarget{"rebuild", fuzz::CheckRebuild},
                                           TTarget{"translation", fuzz::CheckTranslation}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glossmith
