#include "platform/digest.h"

#include <sys/random.h>

#include <openssl/evp.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/shared_library.h"

namespace orvan::platform {

namespace {

// OpenSSL's digest functions, from the library opened at the first digest (loading it and its
// configuration at start-up cost every start a few milliseconds for a feature most starts never
// use). Only its header's types are compiled in.
struct Crypto {
    SharedLibrary lib{"libcrypto.so.3", "libcrypto.so"};
    decltype(&EVP_sha1) sha1 = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    bool ok = false;

    Crypto() {
        ok = lib.loaded() && lib.resolve_into(sha1, "EVP_sha1") && lib.resolve_into(digest, "EVP_Digest") &&
             lib.resolve_into(ctx_new, "EVP_MD_CTX_new") && lib.resolve_into(ctx_free, "EVP_MD_CTX_free") &&
             lib.resolve_into(init, "EVP_DigestInit_ex") && lib.resolve_into(update, "EVP_DigestUpdate") &&
             lib.resolve_into(final, "EVP_DigestFinal_ex");
    }
};

const Crypto& crypto() {
    static const Crypto c;
    return c;
}

}  // namespace

std::array<unsigned char, 20> sha1_digest(std::string_view bytes) {
    const Crypto& c = crypto();
    if (!c.ok) throw std::runtime_error("SHA-1 indisponible (libcrypto) : " + c.lib.error());
    std::array<unsigned char, 20> md{};
    unsigned int len = 0;
    if (c.digest(bytes.data(), bytes.size(), md.data(), &len, c.sha1(), nullptr) != 1 || len != md.size())
        throw std::runtime_error("SHA-1 impossible (libcrypto)");
    return md;
}

struct Sha1Stream::State {
    const Crypto& c = crypto();
    EVP_MD_CTX* ctx = c.ok ? c.ctx_new() : nullptr;
    bool ok = ctx && c.init(ctx, c.sha1(), nullptr) == 1;
    ~State() {
        if (ctx) c.ctx_free(ctx);
    }
};

Sha1Stream::Sha1Stream() : m_state(std::make_unique<State>()) {}
Sha1Stream::~Sha1Stream() = default;

bool Sha1Stream::update(const unsigned char* data, std::size_t size) {
    m_state->ok = m_state->ok && m_state->c.update(m_state->ctx, data, size) == 1;
    return m_state->ok;
}

std::optional<std::array<unsigned char, 20>> Sha1Stream::finish() {
    std::array<unsigned char, 20> md{};
    unsigned int len = 0;
    if (!m_state->ok || m_state->c.final(m_state->ctx, md.data(), &len) != 1 || len != md.size())
        return std::nullopt;
    m_state->ok = false;
    return md;
}

// The kernel's generator (getrandom): no library to load and set up for the few bytes a start
// needs (the run's id).
bool random_bytes(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace orvan::platform
