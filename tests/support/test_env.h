#pragma once
// A private environment for one test: temp HOME, LOCALAPPDATA, XDG folders and working folder,
// all removed and restored at the end.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/utils/paths.h"

namespace orvan::testing {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    // Sets (or with no value unsets) a variable for the test's duration.
    void set(const std::string& name, const std::optional<std::string>& value);

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& home() const { return m_home; }
    const std::filesystem::path& local_app_data() const { return m_local; }
    const std::filesystem::path& work() const { return m_work; }
    // The program's folders as the launcher resolves them in this environment.
    paths::AppPaths app_paths() const;

private:
    std::filesystem::path m_root, m_home, m_local, m_work, m_old_cwd;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Reads a whole file ("" when missing).
std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, std::string_view content);

}  // namespace orvan::testing
