// Shell links through the shell's own objects (IShellLinkW, IPersistFile), with COM on the
// calling thread; the Start menu's applications through PowerShell's Get-StartApps.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/path_text.h"
#include "platform/windows/com.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

using win::ComPtr;
using win::narrow;
using win::widen;

namespace {

std::wstring expand(const std::wstring& text) {
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (n == 0) return text;
    std::wstring out(n, L'\0');
    const DWORD m = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
    out.resize(m ? m - 1 : 0);
    return out;
}

}  // namespace

// The target as the link stores it: its environment-string path (when every variable in it
// is known), else its path, else the path of its item ID list.
std::optional<std::string> WindowsOs::read_shell_link(const std::filesystem::path& link) const {
    win::ComScope com;
    if (!com.usable()) return std::nullopt;
    ComPtr<IShellLinkW> shell_link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                shell_link.put_void())))
        return std::nullopt;
    ComPtr<IPersistFile> file;
    if (FAILED(shell_link->QueryInterface(IID_IPersistFile, file.put_void()))) return std::nullopt;
    if (FAILED(file->Load(link.wstring().c_str(), STGM_READ))) return std::nullopt;
    ComPtr<IShellLinkDataList> data;
    DWORD flags = 0;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IShellLinkDataList, data.put_void())) &&
        SUCCEEDED(data->GetFlags(&flags)) && (flags & SLDF_HAS_EXP_SZ)) {
        void* block = nullptr;
        if (SUCCEEDED(data->CopyDataBlock(EXP_SZ_LINK_SIG, &block)) && block) {
            const std::wstring raw = static_cast<EXP_SZ_LINK*>(block)->swzTarget;
            LocalFree(block);
            const std::wstring expanded = expand(raw);
            if (!expanded.empty() && expanded.find(L'%') == std::wstring::npos) return narrow(expanded);
        }
    }
    wchar_t target[32768];
    target[0] = L'\0';
    if (shell_link->GetPath(target, 32768, nullptr, SLGP_RAWPATH) == S_OK && target[0])
        return narrow(expand(target));
    PIDLIST_ABSOLUTE ids = nullptr;
    if (SUCCEEDED(shell_link->GetIDList(&ids)) && ids) {
        const bool ok = SHGetPathFromIDListEx(ids, target, 32768, GPFIDL_DEFAULT);
        CoTaskMemFree(ids);
        if (ok && target[0]) return narrow(target);
    }
    return std::nullopt;
}

OpResult WindowsOs::create_shell_link(const std::filesystem::path& link, const std::string& target,
                                      const std::string& args, const std::string& workdir,
                                      const std::string& icon) {
    const std::string where = "raccourci " + path_to_utf8(link);
    win::ComScope com;
    if (!com.usable()) return OpResult::failure(where + " : COM indisponible");
    ComPtr<IShellLinkW> shell_link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  shell_link.put_void());
    if (FAILED(hr)) return OpResult::failure(win::error_line(where, static_cast<unsigned long>(hr)));
    shell_link->SetPath(widen(target).c_str());
    if (!args.empty()) shell_link->SetArguments(widen(args).c_str());
    if (!workdir.empty()) shell_link->SetWorkingDirectory(widen(workdir).c_str());
    if (!icon.empty()) shell_link->SetIconLocation(widen(icon).c_str(), 0);
    ComPtr<IPersistFile> file;
    hr = shell_link->QueryInterface(IID_IPersistFile, file.put_void());
    if (FAILED(hr)) return OpResult::failure(win::error_line(where, static_cast<unsigned long>(hr)));
    std::error_code ec;
    if (link.has_parent_path()) std::filesystem::create_directories(link.parent_path(), ec);
    hr = file->Save(link.wstring().c_str(), TRUE);
    if (FAILED(hr)) return OpResult::failure(win::error_line(where, static_cast<unsigned long>(hr)));
    return OpResult::success();
}

// No value where PowerShell is missing, fails or takes longer than 15 s.
std::optional<std::string> WindowsOs::start_menu_apps_json() const {
    const std::wstring line =
        L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command "
        L"\"[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-StartApps | ConvertTo-Json -Compress\"";
    auto out = run_captured(line, std::chrono::seconds(15));
    if (!out || out->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    return out;
}

}  // namespace orvan::platform
