// SHA-1 and random bytes through CNG (bcrypt.dll), which every Windows since Vista has.
#include "platform/digest.h"

#include <windows.h>
#include <bcrypt.h>

namespace orvan::platform {

std::array<unsigned char, 20> sha1_digest(std::string_view bytes) {
    std::array<unsigned char, 20> md{};
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return md;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        // BCryptHashData takes at most 4 GiB a call.
        size_t done = 0;
        while (done < bytes.size()) {
            const ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), n, 0);
            done += n;
        }
        BCryptFinishHash(hash, md.data(), static_cast<ULONG>(md.size()), 0);
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return md;
}

bool random_bytes(unsigned char* out, std::size_t size) {
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace orvan::platform
