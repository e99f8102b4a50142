// Registry reads and writes through advapi32. Keys are opened in the 64-bit view; the 32-bit
// programs' keys are reached by their WOW6432Node path, as the scanners name them.
#include <windows.h>

#include "platform/windows/wide.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

using win::narrow;
using win::widen;

namespace {

HKEY hive(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class Key {
public:
    Key(RegRoot root, const std::string& path, REGSAM access) {
        m_rc = RegOpenKeyExW(hive(root), widen(path).c_str(), 0, access | KEY_WOW64_64KEY, &m_key);
        if (m_rc != ERROR_SUCCESS) m_key = nullptr;
    }
    ~Key() {
        if (m_key) RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return m_key != nullptr; }
    HKEY get() const { return m_key; }
    LONG status() const { return m_rc; }

private:
    HKEY m_key = nullptr;
    LONG m_rc = ERROR_SUCCESS;
};

// Strings as stored may or may not end in NULs; the text stops at the first one.
std::string text_of(const std::wstring& raw) {
    const auto end = raw.find(L'\0');
    return narrow(end == std::wstring::npos ? raw : raw.substr(0, end));
}

}  // namespace

std::optional<std::vector<std::string>> WindowsOs::reg_subkeys(RegRoot root, const std::string& path) const {
    Key key(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    std::vector<std::string> out;
    wchar_t name[256];  // key names are at most 255 characters
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        const LONG rc = RegEnumKeyExW(key.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        out.push_back(narrow(std::wstring_view(name, len)));
    }
    return out;
}

std::optional<std::vector<std::string>> WindowsOs::reg_value_names(RegRoot root, const std::string& path) const {
    Key key(root, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::string> out;
    std::wstring name(longest + 1, L'\0');
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumValueW(key.get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        out.push_back(narrow(std::wstring_view(name.data(), len)));
    }
    return out;
}

std::optional<RegValue> WindowsOs::reg_value(RegRoot root, const std::string& path, const std::string& name) const {
    Key key(root, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    const std::wstring wname = widen(name);
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size);
    std::string data;
    // The value may grow between the two calls: ask again with the new size.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.assign(size, '\0');
        rc = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            break;
        }
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    RegValue v;
    auto wide_data = [&] {
        std::wstring w(data.size() / sizeof(wchar_t), L'\0');
        if (!w.empty()) memcpy(w.data(), data.data(), w.size() * sizeof(wchar_t));
        return w;
    };
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            v.type = type == REG_SZ ? RegType::String : RegType::ExpandString;
            v.text = text_of(wide_data());
            break;
        case REG_DWORD:
            v.type = RegType::DWord;
            if (data.size() >= 4) {
                std::uint32_t n = 0;
                memcpy(&n, data.data(), 4);
                v.number = n;
            }
            break;
        case REG_QWORD:
            v.type = RegType::QWord;
            if (data.size() >= 8) memcpy(&v.number, data.data(), 8);
            break;
        case REG_MULTI_SZ: {
            v.type = RegType::MultiString;
            const std::wstring all = wide_data();
            size_t start = 0;
            while (start < all.size()) {
                const size_t end = all.find(L'\0', start);
                const std::wstring part = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
                if (part.empty()) break;  // the empty string that closes the list
                v.multi.push_back(narrow(part));
                if (end == std::wstring::npos) break;
                start = end + 1;
            }
            break;
        }
        default:
            v.type = RegType::Binary;
            v.bytes = std::move(data);
            break;
    }
    return v;
}

OpResult WindowsOs::reg_set_value(RegRoot root, const std::string& path, const std::string& name,
                                  const RegValue& value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(hive(root), widen(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return OpResult::failure(win::error_line("registre : clé " + path, rc));
    std::string data;
    DWORD type = REG_NONE;
    auto put_wide = [&](const std::wstring& w) {
        data.append(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
    };
    switch (value.type) {
        case RegType::String:
        case RegType::ExpandString:
            type = value.type == RegType::String ? REG_SZ : REG_EXPAND_SZ;
            put_wide(widen(value.text));
            break;
        case RegType::DWord: {
            type = REG_DWORD;
            const auto n = static_cast<std::uint32_t>(value.number);
            data.assign(reinterpret_cast<const char*>(&n), 4);
            break;
        }
        case RegType::QWord:
            type = REG_QWORD;
            data.assign(reinterpret_cast<const char*>(&value.number), 8);
            break;
        case RegType::MultiString:
            type = REG_MULTI_SZ;
            for (const auto& s : value.multi) put_wide(widen(s));
            put_wide(L"");
            break;
        case RegType::Binary:
            type = REG_BINARY;
            data = value.bytes;
            break;
        case RegType::None:
            type = REG_NONE;
            break;
    }
    rc = RegSetValueExW(key, widen(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return OpResult::failure(win::error_line("registre : valeur " + name, rc));
    return OpResult::success();
}

// A value (or key) that is already absent counts as deleted.
OpResult WindowsOs::reg_delete_value(RegRoot root, const std::string& path, const std::string& name) {
    Key key(root, path, KEY_SET_VALUE);
    if (!key && key.status() == ERROR_FILE_NOT_FOUND) return OpResult::success();
    if (!key) return OpResult::failure(win::error_line("registre : clé " + path, key.status()));
    const LONG rc = RegDeleteValueW(key.get(), widen(name).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return OpResult::failure(win::error_line("registre : valeur " + name, rc));
    return OpResult::success();
}

}  // namespace orvan::platform
