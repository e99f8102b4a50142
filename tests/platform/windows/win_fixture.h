#pragma once
// Support of the Windows backend's tests: a scratch folder with a non-ASCII name, a scratch
// registry key removed at the end, the recorder program, and a wait for its log.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/windows_os.h"

namespace orvan::testing {

class WinScratch {
public:
    WinScratch();
    ~WinScratch();
    WinScratch(const WinScratch&) = delete;
    WinScratch& operator=(const WinScratch&) = delete;

    // A fresh folder under the temp folder, whose name holds "é".
    const std::filesystem::path& dir() const { return m_dir; }
    // "Software\\OrvanThelisTests\\<unique>" (HKCU and HKLM, deleted at the end).
    const std::string& reg_key() const { return m_key; }
    // Writes a value through RegSetValueExW, as another program would.
    void reg_write(HKEY hive, const std::string& path, const std::string& name, DWORD type,
                   const std::string& bytes, REGSAM view = KEY_WOW64_64KEY) const;

private:
    std::filesystem::path m_dir;
    std::string m_key;
};

// The UTF-16 bytes of a string, with its closing NUL.
std::string utf16_bytes(const std::string& utf8);

// The recorder beside the test program, and the lines of its log (waits up to `limit` for
// `count` of them).
std::filesystem::path recorder_exe();
std::vector<std::vector<std::string>> recorder_lines(const std::filesystem::path& log, size_t count,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace orvan::testing
