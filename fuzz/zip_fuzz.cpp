// The backup archive: any file given to restore either restores (writing only the library file
// and files directly in the thumbnail folder) or is refused with a reason, never a crash.
#include <cstdlib>

#include "core/library/backup.h"
#include "core/library/history.h"
#include "fuzz_env.h"

using namespace orvan;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto base = env.env.local_app_data() / "zip";
    static const auto p = paths::paths_for(base, base / "user", false);
    static const auto archive = base / "in.zip";
    fuzz::write_input(archive, data, size);
    const library::ArchiveResult r = library::restore_from_zip(p, archive);
    if (!r && r.error.empty()) std::abort();  // a failure always says why
    // Nothing but the library, its kept copies and the thumbnails may appear.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(p.user_base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory()) continue;
        const fs::path parent = it->path().parent_path();
        if (parent != p.cache_dir && parent != p.data_dir && parent != library::history::history_dir(p.db_file))
            std::abort();
    }
    fs::remove_all(p.user_base, ec);
    return 0;
}
