// Secrets in the Windows Credential Manager (generic credentials of the current user), and the
// private file that stands in where there is no such store.
#include <windows.h>
#include <sddl.h>
#include <wincred.h>

#include "platform/path_text.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

using win::widen;

namespace {

std::wstring target_name(const std::string& service, const std::string& account) {
    return widen("OrvanThelis/" + service + "/" + account);
}

}  // namespace

OpResult WindowsOs::credential_store(const std::string& service, const std::string& account,
                                     const std::string& secret) {
    std::wstring target = target_name(service, account);
    std::wstring user = widen(account);
    std::wstring comment = widen("OrvanThelis : " + service + " (" + account + ")");
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.Comment = comment.data();
    cred.UserName = user.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&cred, 0)) return OpResult::failure(win::error_line("coffre d'identifiants", GetLastError()));
    return OpResult::success();
}

std::optional<std::string> WindowsOs::credential_read(const std::string& service, const std::string& account) const {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target_name(service, account).c_str(), CRED_TYPE_GENERIC, 0, &cred)) return std::nullopt;
    std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return secret;
}

// An absent secret counts as deleted.
OpResult WindowsOs::credential_delete(const std::string& service, const std::string& account) {
    if (!CredDeleteW(target_name(service, account).c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
        return OpResult::failure(win::error_line("coffre d'identifiants", GetLastError()));
    return OpResult::success();
}

// "<path>.tmp" is created with an access list that holds the current user alone (no
// inheritance from the folder), written, flushed, and moved over `path`.
OpResult WindowsOs::write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::string shown = "fichier privé " + path_to_utf8(path);
    auto failure = [&](const std::string& what, DWORD code) { return OpResult::failure(win::error_line(shown + " : " + what, code)); };
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return OpResult::failure(shown + " : dossier impossible à créer (" + ec.message() + ")");
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return failure("utilisateur inconnu", GetLastError());
    char user_buf[256];
    DWORD user_len = 0;
    const BOOL got_user = GetTokenInformation(token, TokenUser, user_buf, sizeof user_buf, &user_len);
    CloseHandle(token);
    if (!got_user) return failure("utilisateur inconnu", GetLastError());
    LPWSTR sid_text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user_buf)->User.Sid, &sid_text))
        return failure("utilisateur inconnu", GetLastError());
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid_text) + L")";
    LocalFree(sid_text);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return failure("droits impossibles à fixer", GetLastError());
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    const std::wstring wtmp = tmp.wstring();
    // A leftover keeps its own access list when opened again: it goes first.
    if (!DeleteFileW(wtmp.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        const DWORD err = GetLastError();
        LocalFree(sd);
        return failure("écriture impossible", err);
    }
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD create_err = GetLastError();
    LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) return failure("écriture impossible", create_err);
    DWORD written = 0;
    const bool ok = (bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                       written == bytes.size())) &&
                    FlushFileBuffers(h);
    const DWORD write_err = GetLastError();
    CloseHandle(h);
    if (!ok || !MoveFileExW(wtmp.c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ok ? GetLastError() : write_err;
        DeleteFileW(wtmp.c_str());
        return failure("écriture impossible", err);
    }
    return OpResult::success();
}

}  // namespace orvan::platform
