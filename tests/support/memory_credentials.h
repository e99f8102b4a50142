#pragma once
// A recording OS backend whose credential store lives in memory (and can be made unreachable),
// and a scope that installs a backend for a test.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "support/recording_os.h"

namespace orvan::testing {

// A recording backend whose credential store lives in memory and can be made unreachable.
class MemoryCredentialOs : public RecordingOs {
public:
    platform::OpResult credential_store(const std::string& service, const std::string& account,
                                        const std::string& secret) override;
    std::optional<std::string> credential_read(const std::string& service,
                                               const std::string& account) const override;
    platform::OpResult credential_delete(const std::string& service,
                                         const std::string& account) override;

    void set_reachable(bool reachable);
    std::optional<std::string> stored(const std::string& service, const std::string& account) const;
    int store_calls() const;

private:
    mutable std::mutex m_cred_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_secrets;
    bool m_reachable = true;
    int m_store_calls = 0;
};

// Installs a backend for the scope and restores the previous one.
template <class OsT>
class ScopedOs {
public:
    ScopedOs() : m_os(new OsT) {
        m_previous = platform::install_os(std::unique_ptr<platform::Os>(m_os));
    }
    ~ScopedOs() { platform::install_os(std::move(m_previous)); }
    OsT& os() { return *m_os; }

private:
    OsT* m_os;
    std::unique_ptr<platform::Os> m_previous;
};

}  // namespace orvan::testing
