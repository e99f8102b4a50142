// The window on an unreadable library and on saves that fail.
#include <gtest/gtest.h>

#include <QTest>

#include "qt_support/wait.h"
#include "support/scratch_mount.h"
#include "ui/shell/window_lifecycle.h"
#include "ui/view/game_list.h"
#include "window_fixture.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {
// Opens the window on a library file that is cut short, or on a disk that refuses writes, and
// checks both the message box and what is left on disk. Copies of the unreadable file are found by
// their name prefix and come in no fixed order, so the caller first makes sure there is just one.
// For failing writes, a small tmpfs is mounted over the data directory before the window is opened
// and made read-only afterwards, so that the start succeeds and the later save fails.
std::vector<fs::path> corrupt_copies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("games.json.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}
}  // namespace

TEST(WindowLibraryFaults, AStartOnAnUnreadableLibrarySaysSoOnceNamingTheKeptCopy) {
    WindowFixture f;
    fs::create_directories(f.p.data_dir);
    // The JSON stops after "name":, so it cannot be parsed, and its exact bytes are compared again
    // at the end.
    write_text(f.p.db_file, "[{\"id\": \"a\", \"name\": ");
    // The second start meets the same bytes and the copy left by the first. It must say so again
    // without adding another copy.
    for (int start = 1; start <= 2; ++start) {
        // Emptied so that each start is judged on its own box.
        f.prompts->shown.clear();
        auto w = f.open_existing();
        w->show();
        ORVAN_WAIT_FOR(!f.prompts->shown.empty(), 2000);
        // Leaves time for a second box, which the size check below would then catch.
        QTest::qWait(50);
        const auto copies = corrupt_copies(f.p.data_dir);
        ASSERT_EQ(copies.size(), 1u) << "start " << start << ": one copy for one unreadable content";
        ASSERT_EQ(f.prompts->shown.size(), 1u);
        EXPECT_EQ(f.prompts->shown[0].kind, "critical");
        EXPECT_EQ(f.prompts->shown[0].title, "OrvanThelis");
        EXPECT_EQ(f.prompts->shown[0].text,
                  "La bibliothèque est illisible : OrvanThelis démarre avec une bibliothèque vide. Le fichier "
                  "illisible est conservé dans:\n" +
                      copies[0].string());
        EXPECT_EQ(w->grid()->count(), 0);
    }
    EXPECT_EQ(read_text(f.p.db_file), "[{\"id\": \"a\", \"name\": ") << "nothing saved over it";
}

TEST(WindowLibraryFaults, AFailedSaveSaysWhyAndLeavesTheFile) {
    WindowFixture f;
    auto disk = ScratchMount::tmpfs(f.p.data_dir, 256 * 1024);
    ORVAN_REQUIRE_MOUNT(disk);
    auto w = f.open({library::make_record(
        {.id = "s", .name = "Portail", .platform = "Steam", .command = "steam://rungameid/400"})});
    // Read after the window has opened, so that only the launch can account for a difference.
    const std::string before = read_text(f.p.db_file);
    ASSERT_TRUE(disk.set_read_only(true));
    w->grid()->select_id(w->grid()->id_at_row(0));
    w->launch_selected();
    // Having no launch pending means the opener is done, not that the save is: the failed write is
    // reported later, hence the second wait.
    ORVAN_WAIT_FOR(w->launches_pending() == 0, 6000);
    ORVAN_WAIT_FOR(!f.prompts->shown.empty(), 6000);  // the write's outcome comes back to the window
    QTest::qWait(50);
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "critical");
    EXPECT_EQ(f.prompts->shown[0].text,
              "Impossible d'enregistrer la bibliothèque (support en lecture seule) ; le fichier est inchangé:\n" +
                  f.p.db_file.string());
    EXPECT_EQ(read_text(f.p.db_file), before);
    ASSERT_TRUE(disk.set_read_only(false));
}

TEST(WindowLibraryFaults, ClosingTheWindowLeavesTheLastStateOnDiskAndAFailureStillHasItsBox) {
    WindowFixture f;
    // Records large enough for the write to take a while after the change.
    library::Games games;
    // 3000 records with 2000 characters of notes each make about 6 MB to write.
    for (int i = 0; i < 3000; ++i) {
        auto g = library::make_record({.id = "g" + std::to_string(i), .name = "Jeu " + std::to_string(i),
                                       .platform = "Custom", .command = "C:/j.exe"});
        g->set("notes", std::string(2000, 'n'));
        games.push_back(g);
    }
    auto w = f.open(games);
    w->show();
    // An empty quit action, so that closing the window does not end the application the tests run
    // in.
    w->lifecycle()->set_quit([] {});
    w->grid()->select_id(w->grid()->id_at_row(0));
    const std::string id = w->selected_game()->id();
    w->toggle_favorite();
    // Closed right after the change, with no wait for the save: close() itself has to see the
    // write through.
    w->close();
    // A separate Library reads the file again, so the check does not rest on the window's memory.
    library::Library after(f.p.db_file);
    after.load();
    ASSERT_EQ(after.games().size(), games.size());
    EXPECT_TRUE(after._get_by_id(id)->favorite()) << "the change is on disk once the window is closed";
    EXPECT_TRUE(f.prompts->shown.empty());

    // A write that fails while closing is said before the window goes.
    auto disk = ScratchMount::tmpfs(f.p.data_dir, 256 * 1024);
    ORVAN_REQUIRE_MOUNT(disk);
    auto small = f.open({library::make_record({.id = "s", .name = "Portail", .platform = "Custom", .command = "x"})});
    small->show();
    small->lifecycle()->set_quit([] {});
    ASSERT_TRUE(disk.set_read_only(true));
    small->grid()->select_id(small->grid()->id_at_row(0));
    small->toggle_favorite();
    small->close();
    // Checked with no wait, so the box must have been shown by the time close() returns. The list
    // was still empty before this part.
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].text,
              "Impossible d'enregistrer la bibliothèque (support en lecture seule) ; le fichier est inchangé:\n" +
                  f.p.db_file.string());
    ASSERT_TRUE(disk.set_read_only(false));
}
