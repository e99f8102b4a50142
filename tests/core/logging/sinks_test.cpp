// Size rotation and level names of the log destinations.
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include "core/logging/log.h"
#include "core/logging/sinks.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using orvan::testing::TestEnv;

TEST(LogRotation, RollsBeforeARecordThatWouldReachTheLimitAndKeepsTheBackupCount) {
    TestEnv env;
    const fs::path file = env.root() / "logs" / "kestavo.log";
    auto sink = std::make_shared<log::RotatingFileSink>(file, 300, 2, log::Format::Simple);
    spdlog::logger lg("t", sink);
    // Each line is "YYYY-MM-DD HH:MM:SS,mmm [INFO] " (31 bytes) + 68 characters + "\n" = 100.
    const std::string body(68, 'x');
    for (int i = 0; i < 2; ++i) lg.info(body);
    EXPECT_EQ(fs::file_size(file), 200u);
    EXPECT_FALSE(fs::exists(file.string() + ".1"));
    lg.info(body);  // would reach 300: rolls first
    EXPECT_EQ(fs::file_size(file), 100u);
    EXPECT_EQ(fs::file_size(file.string() + ".1"), 200u);
    for (int i = 0; i < 6; ++i) lg.info(body);
    EXPECT_TRUE(fs::exists(file.string() + ".2"));
    EXPECT_FALSE(fs::exists(file.string() + ".3")) << "only two backups are kept";
    for (const auto& p : {file, fs::path(file.string() + ".1"), fs::path(file.string() + ".2")})
        EXPECT_LT(fs::file_size(p), 300u);
}

TEST(LogRotation, AppendsAcrossOpenings) {
    TestEnv env;
    const fs::path file = env.root() / "a.log";
    {
        spdlog::logger lg("t", std::make_shared<log::RotatingFileSink>(file, 1000, 3, log::Format::Simple));
        lg.info("un");
    }
    {
        spdlog::logger lg("t", std::make_shared<log::RotatingFileSink>(file, 1000, 3, log::Format::Simple));
        lg.info("deux");
    }
    const std::string text = orvan::testing::read_text(file);
    EXPECT_NE(text.find("un\n"), std::string::npos);
    EXPECT_NE(text.find("deux\n"), std::string::npos);
}

TEST(LogLevels, NamesAreReadLikeTheEnvironmentVariables) {
    const std::pair<const char*, std::optional<log::Level>> cases[] = {
        {"debug", log::Level::Debug},  {"Info", log::Level::Info},
        {"WARN", log::Level::Warning}, {"warning", log::Level::Warning},
        {"error", log::Level::Error},  {"FATAL", log::Level::Critical},
        {"critical", log::Level::Critical}, {"verbose", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(log::parse_level(name), want) << name;
}
