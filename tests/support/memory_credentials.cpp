#include "support/memory_credentials.h"

namespace orvan::testing {

platform::OpResult MemoryCredentialOs::credential_store(const std::string& service,
                                                        const std::string& account,
                                                        const std::string& secret) {
    std::lock_guard lock(m_cred_mutex);
    ++m_store_calls;
    if (!m_reachable)
        return platform::OpResult::failure("coffre d'identifiants : service injoignable");
    m_secrets[{service, account}] = secret;
    return platform::OpResult::success();
}

std::optional<std::string> MemoryCredentialOs::credential_read(const std::string& service,
                                                               const std::string& account) const {
    std::lock_guard lock(m_cred_mutex);
    if (!m_reachable) return std::nullopt;
    auto it = m_secrets.find({service, account});
    if (it == m_secrets.end()) return std::nullopt;
    return it->second;
}

platform::OpResult MemoryCredentialOs::credential_delete(const std::string& service,
                                                         const std::string& account) {
    std::lock_guard lock(m_cred_mutex);
    if (!m_reachable)
        return platform::OpResult::failure("coffre d'identifiants : service injoignable");
    m_secrets.erase({service, account});
    return platform::OpResult::success();
}

void MemoryCredentialOs::set_reachable(bool reachable) {
    std::lock_guard lock(m_cred_mutex);
    m_reachable = reachable;
}

std::optional<std::string> MemoryCredentialOs::stored(const std::string& service,
                                                      const std::string& account) const {
    std::lock_guard lock(m_cred_mutex);
    auto it = m_secrets.find({service, account});
    if (it == m_secrets.end()) return std::nullopt;
    return it->second;
}

int MemoryCredentialOs::store_calls() const {
    std::lock_guard lock(m_cred_mutex);
    return m_store_calls;
}

}  // namespace orvan::testing
