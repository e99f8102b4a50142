// The library file: any games.json loads (or is set aside as unreadable) without a crash, and
// what loads goes through the view's filter pass and back to text.
#include "core/library/store.h"
#include "core/view/filter.h"
#include "fuzz_env.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto dir = env.env.local_app_data() / "library";
    static const auto file = dir / "games.json";
    fuzz::write_input(file, data, size);
    library::LibraryStore store(file);
    const auto games = store.load_db();
    (void)library::dump_games(games);
    for (const auto& g : games) {
        (void)g->icon();
        (void)g->parent();
        (void)library::fmt_play_time(g->data().value("play_time_sec", json::Json(0)));
    }
    view::FilterInputs inputs;
    inputs.search = "a";
    (void)view::filter_pass(games, inputs);
    inputs.search = "";
    inputs.sort_text = "Temps de jeu";
    (void)view::filter_pass(games, inputs);
    (void)view::profile_names(games);
    fuzz::remove_all_but(dir, file);
    return 0;
}
