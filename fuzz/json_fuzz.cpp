// The JSON reader: any bytes give a value or an error, never a crash; a value read is written
// back the way it reads again (same text), and the reader in parts agrees with the one in one go.
#include <cstdlib>

#include "core/utils/json.h"
#include "fuzz_env.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto whole = json::parse(text);
    const auto parts = json::parse_in_parts(text, 3);
    if (whole.value.has_value() != parts.value.has_value()) std::abort();
    if (!whole.value) return 0;
    const std::string out = json::dumps(*whole.value, 2);
    if (json::dumps(*parts.value, 2) != out) std::abort();
    const auto again = json::parse(out);
    if (!again.value || json::dumps(*again.value, 2) != out) std::abort();
    (void)json::dumps(*whole.value, -1);
    return 0;
}
