/*
 * Runs sdtfit inside the test program and captures what it prints, so tests need no child process.
 * The fixture gives each test a folder that exists from SetUp to TearDown.
 */
#pragma once

#include "apps/sdtfit/Sdtfit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// What one sdtfit call printed and returned.
struct SdtfitResult {
    int status;
    std::string out, err;
};

// The arguments are views: the strings behind them must live until the call returns.
inline SdtfitResult Sdtfit(std::vector<std::string_view> args, char separator = '.')
{
    std::ostringstream out, err;
    const int status = RunSdtfit(args, out, err, separator);
    return { status, out.str(), err.str() };
}

// A fresh folder for the data files of one test.
class SdtfitFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const auto path = (dir_ / name).string();
        // Binary mode keeps "\r\n" and odd bytes as given. The temporary stream closes at the end
        // of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test and process id keep tests that run at the same time apart.
        dir_ = std::filesystem::temp_directory_path()
               / ("sdtfit-test-" + std::string(test->test_suite_name()) + "-" + test->name() + "-"
                  + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};
