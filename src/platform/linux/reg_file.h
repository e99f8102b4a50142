#pragma once
// Registry files as regedit exports them (REGEDIT4, version 5.00 in UTF-16LE) and as Wine keeps
// them (system.reg, user.reg). A parsed hive is immutable and may be read from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os.h"

namespace orvan::platform {

// One key: its sub-keys in file order and its values; names are matched without regard to case.
struct RegKeyNode {
    std::string name;
    std::vector<std::unique_ptr<RegKeyNode>> children;
    std::unordered_map<std::string, RegKeyNode*> child_by_folded;
    std::vector<std::pair<std::string, RegValue>> values;
    std::unordered_map<std::string, size_t> value_by_folded;

    const RegKeyNode* child(std::string_view name) const;
    const RegValue* value(std::string_view name) const;
};

// The keys of one file under a nameless root. Wine files hold paths relative to their hive
// (HKLM for system.reg, HKCU for user.reg); regedit exports hold full names, whose first
// component is normalised to "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" (HKLM, HKCU accepted).
class RegHive {
public:
    RegKeyNode& root() { return m_root; }
    const RegKeyNode& root() const { return m_root; }
    // The key at `path` ("A\\B\\C", empty components ignored); null when absent.
    const RegKeyNode* find(std::string_view path) const;
    // The key at the components, created with its parents when missing.
    RegKeyNode& ensure(const std::vector<std::string>& components);

private:
    RegKeyNode m_root;
};

// Parses the bytes of a registry file (UTF-16LE with byte-order mark, UTF-8 with or without
// one, or 8-bit text). Lines that cannot be read are skipped; never fails.
std::unique_ptr<RegHive> parse_reg_file(std::string_view bytes);

// Case folding used for key and value names: ASCII and the Latin-1 letters.
std::string fold_reg_name(std::string_view s);

}  // namespace orvan::platform
