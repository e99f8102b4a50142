#pragma once
// The Linux backend of the OS layer. Thread-safe.

#include "platform/os.h"

namespace orvan::platform {

class LinuxOs : public Os {
public:
    std::optional<std::filesystem::path> home_dir() const override;
    std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override;
    std::filesystem::path executable_path() const override;
    bool set_app_user_model_id(std::string_view id) override;
    bool install_fatal_fault_handler(int fd) override;
    void set_current_thread_name(std::string_view name) override;
    std::string platform_description() const override;
    long process_id() const override;
};

// Arms the fatal-fault handler (shared by the native and the test backends).
bool install_linux_fault_handler(int fd);

}  // namespace orvan::platform
