#include "platform/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace orvan::platform {

std::array<unsigned char, 20> sha1_digest(std::string_view bytes) {
    std::array<unsigned char, 20> md{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_sha1(), nullptr);
    return md;
}

bool random_bytes(unsigned char* out, std::size_t size) {
    return RAND_bytes(out, static_cast<int>(size)) == 1;
}

}  // namespace orvan::platform
