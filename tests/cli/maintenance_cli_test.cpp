// orvanthelis-cli dedup-web with its visual pass.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "cli_run.h"
#include "core/library/store.h"
#include "services/media/media_files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {
struct CliMaintenance : ::testing::Test {
    TestEnv env;
    paths::AppPaths p = env.app_paths();

    void seed(int n) { seed_library(p.db_file, n); }
};
}  // namespace

// The visual pass (pictures read by Qt): two pictures alike, other bytes.
TEST_F(CliMaintenance, DedupWebFindsPicturesThatLookAlike) {
    seed(1);
    fs::create_directories(p.web_icon_dir);
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(services::to_qpath(p.web_icon_dir / "a.png")));
    img.fill(QColor(0, 0, 250));  // the same average hash, other bytes
    ASSERT_TRUE(img.save(services::to_qpath(p.web_icon_dir / "b.png")));
    auto r = cli_run({"dedup-web", "--no-visual"});
    EXPECT_EQ(r.out, "{\"total\": 2, \"removed\": 0, \"freed_mb\": 0.0}\n") << r.err;
    r = cli_run({"dedup-web", "--hamming", "0"});
    EXPECT_EQ(r.out, "{\"total\": 2, \"removed\": 1, \"freed_mb\": 0.0}\n") << r.err;
}
