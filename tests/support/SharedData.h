#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// Declares `name`, the folder of the shared real price files. Without it a
// test fails where the files are required (CI has them) and is skipped
// elsewhere.
#define SAR_SHARED_DATA_OR_SKIP(name)                                                                                  \
    const std::filesystem::path name = SAR_SHARED_DATA_DIR;                                                            \
    if (!std::filesystem::is_directory(name)) {                                                                        \
        if (SAR_REQUIRE_SHARED_DATA)                                                                                   \
            FAIL() << "no shared price data at " << name;                                                              \
        GTEST_SKIP() << "no shared price data at " << name;                                                            \
    }
