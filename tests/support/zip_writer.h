#pragma once
// A small writer of zip archives (stored members) for the archive tests: any member name, and
// a declared size that may lie, to build the hostile archives a reader must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

struct ZipMember {
    std::string name;
    std::string data;
    std::optional<std::uint32_t> declared_size;  // written instead of the real size (both headers)
};

// The bytes of an archive holding these members, in order.
std::string zip_bytes(const std::vector<ZipMember>& members);

}  // namespace orvan::testing
