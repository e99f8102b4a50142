// No mounts on Windows: every mount fails, so the tests that need one are skipped.
#ifdef _WIN32

#include "support/scratch_mount.h"

namespace orvan::testing {

ScratchMount ScratchMount::tmpfs(const std::filesystem::path&, std::size_t) {
    ScratchMount m;
    m.m_failure = "pas de montage sous Windows";
    return m;
}

ScratchMount ScratchMount::bind(const std::filesystem::path& source, const std::filesystem::path& target) {
    (void)target;
    return tmpfs(source, 0);
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : m_where(std::move(other.m_where)), m_options(std::move(other.m_options)), m_failure(std::move(other.m_failure)) {}

ScratchMount::~ScratchMount() = default;

bool ScratchMount::set_read_only(bool) { return false; }

void fill_disk(const std::filesystem::path&, std::size_t) {}

}  // namespace orvan::testing

#endif  // _WIN32
