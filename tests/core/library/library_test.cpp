// The library owner: the id map stays current through every change of the sequence, and
// `update` commits exactly what its change returns.
#include <gtest/gtest.h>

#include "core/library/library.h"
#include "library_fixture.h"
#include "support/test_env.h"

using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

TEST(LibraryOwner, LookupsByIdFollowLoadAppendUpdateRemoveAndReplace) {
    TestEnv env;
    const auto db = env.root() / "games.json";
    LibraryStore(db).save_db({game("a", "A"), game("dup", "Premier"), game("dup", "Second")});
    Library lib(db);
    lib.load();
    ASSERT_TRUE(lib._get_by_id("dup"));
    EXPECT_EQ(lib._get_by_id("dup")->name(), "Premier");  // the first record of an id
    EXPECT_EQ(lib._get_by_id(""), nullptr);

    lib.append(game("b", "B"));
    EXPECT_EQ(lib._get_by_id("b")->name(), "B");

    int heard = 0;
    lib.add_listener([&](const Change&) { ++heard; });
    // Nothing to commit: no save, no listener.
    EXPECT_FALSE(lib.update([](Games& g) -> std::optional<Change> {
        g.push_back(game("c", "C"));
        return std::nullopt;
    }));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(lib._get_by_id("c")->name(), "C");
    const auto r = lib.update([](Games& g) -> std::optional<Change> {
        g.erase(g.begin());  // "a"
        return Change{Change::Kind::Removed, {"a"}};
    });
    ASSERT_TRUE(r && r->ok());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(lib._get_by_id("a"), nullptr);
    EXPECT_EQ(LibraryStore(db).load_db().size(), 4u);

    EXPECT_EQ(lib.remove_if([](const GameRecord& g) { return g.name() == "Premier"; }), 1u);
    EXPECT_EQ(lib._get_by_id("dup")->name(), "Second");
    lib.replace({game("z", "Z")});
    EXPECT_EQ(lib._get_by_id("b"), nullptr);
    EXPECT_EQ(lib._get_by_id("z")->name(), "Z");
}
