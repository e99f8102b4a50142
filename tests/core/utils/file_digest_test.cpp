#include "core/utils/file_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utils/paths.h"
#include "core/utils/text.h"
#include "platform/digest.h"
#include "support/test_env.h"

namespace orvan {
namespace {

// Read in blocks, the digest is the one of the whole contents: empty, short, and across block
// boundaries; a name with non-ASCII letters opens on every system; a missing file has none.
TEST(FileDigest, ContentsReadInBlocksGiveTheDigestOfTheWhole) {
    testing::TestEnv env;
    const auto check = [&](const std::string& contents) {
        const auto file = env.root() / paths::from_utf8("empreinte é.bin");
        testing::write_text(file, contents);
        const auto d = files::sha1_file(file);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(files::hex(*d), files::hex(platform::sha1_digest(contents))) << contents.size();
    };
    check("");
    check("abc");
    check(std::string(2 * files::kDigestBlock + 5, '\x00') + "\r\n\x1a tail");
    EXPECT_EQ(files::hex(platform::sha1_digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(files::sha1_file(env.root() / "absent.bin").has_value());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// The digest of short texts, made without the system's library: the standard's examples, and
// the system's digest for every length around the padding's block boundaries.
TEST(TextSha1, TheStandardsExamplesAndTheSystemsDigestAtEveryBoundary) {
    EXPECT_EQ(text::sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(text::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(text::sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(text::sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    std::string s;
    for (int n = 0; n <= 200; ++n) {
        EXPECT_EQ(text::sha1_hex(s), files::hex(platform::sha1_digest(s))) << n;
        s.push_back(static_cast<char>((n * 131 + 7) & 0xFF));
    }
}

}  // namespace
}  // namespace orvan
