#include "fuzz_env.h"

namespace orvan::fuzz {

namespace fs = std::filesystem;

namespace {
fs::path starting_folder() { return fs::current_path(); }
}  // namespace

FuzzEnv::FuzzEnv() {
    env.set("ORVANTHELIS_REGISTRY", (env.root() / "none.reg").string());
}

FuzzEnv& fuzz_env() {
    static const fs::path start = starting_folder();
    static FuzzEnv e;
    static const bool restored = [] {
        fs::current_path(start);
        return true;
    }();
    (void)restored;
    return e;
}

void write_input(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    testing::write_text(file, as_text(data, size));
}

void remove_all_but(const fs::path& dir, const fs::path& keep) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path() != keep) fs::remove_all(it->path(), ec);
    }
}

}  // namespace orvan::fuzz
