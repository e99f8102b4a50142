#pragma once
// Mounts for fault tests: a small tmpfs over a test folder (a disk that fills up, that can turn
// read-only) and a file bound over another (a file the rename cannot replace). Needs root; the
// mounts live in a private mount namespace when the process may have one, and are undone when
// the object dies.

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvan::testing {

class ScratchMount {
public:
    // A tmpfs of `bytes` over `dir` (created when missing).
    static ScratchMount tmpfs(const std::filesystem::path& dir, std::size_t bytes);
    // `source` bound over the existing file `target`.
    static ScratchMount bind(const std::filesystem::path& source, const std::filesystem::path& target);

    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount& operator=(ScratchMount&&) = delete;
    ~ScratchMount();

    bool mounted() const { return !m_where.empty(); }
    // Why the mount could not be made (for GTEST_SKIP).
    const std::string& failure() const { return m_failure; }
    // A tmpfs turned read-only or writable again.
    bool set_read_only(bool read_only);

private:
    ScratchMount() = default;
    std::filesystem::path m_where;
    std::string m_options;
    std::string m_failure;
};

// Fills the file system holding `dir` with one file until at most `leave` bytes are free.
void fill_disk(const std::filesystem::path& dir, std::size_t leave);

}  // namespace orvan::testing

// Skips the test when the mount could not be made.
#define ORVAN_REQUIRE_MOUNT(m)                                                                      \
    do {                                                                                            \
        if (!(m).mounted()) GTEST_SKIP() << "mount impossible ici (" << (m).failure() << ")";     \
    } while (0)
