#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>



#include <fstream>
#include <sstream>

#include "platform/path_text.h"
#include "platform/windows/win_fixture.h"

namespace fs = std::filesystem;
using namespace orvan::platform;
using orvan::testing::WinScratch;

TEST(WinCredentials, StoreReadReplaceDelete) {
    WindowsOs os;
    const std::string service = "orvan-test-" + std::to_string(GetCurrentProcessId());
    EXPECT_FALSE(os.credential_read(service, "clé"));
    ASSERT_TRUE(os.credential_store(service, "clé", "secret é ✓").ok);
    EXPECT_EQ(os.credential_read(service, "clé"), "secret é ✓");
    EXPECT_FALSE(os.credential_read(service, "autre"));
    ASSERT_TRUE(os.credential_store(service, "clé", "nouveau").ok);
    EXPECT_EQ(os.credential_read(service, "clé"), "nouveau");
    ASSERT_TRUE(os.credential_delete(service, "clé").ok);
    EXPECT_FALSE(os.credential_read(service, "clé"));
    EXPECT_TRUE(os.credential_delete(service, "clé").ok);  // already gone
}

TEST(WinCredentials, PrivateFileReplacesAndLeavesNoTemp) {
    WinScratch s;
    WindowsOs os;
    const fs::path file = s.dir() / utf8_to_path("sous-dossier é") / "steam_key";
    ASSERT_TRUE(os.write_private_file(file, "un").ok);
    fs::path tmp = file;
    tmp += ".tmp";
    std::ofstream(tmp) << "reste d'un essai";  // a leftover of an interrupted write
    ASSERT_TRUE(os.write_private_file(file, "deux").ok);
    std::stringstream ss;
    ss << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(ss.str(), "deux");
    EXPECT_FALSE(fs::exists(tmp));
    // The access list is the user's alone, not inherited from the folder.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &sd),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr);
    // Only the user (and the system itself) may open it: no group of other users.
    bool user_allowed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        LPWSTR sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
        const std::wstring text = sid;
        LocalFree(sid);
        EXPECT_TRUE(text == L"S-1-5-18" || text.rfind(L"S-1-5-21-", 0) == 0) << "ACE for another group";
        if (text.rfind(L"S-1-5-21-", 0) == 0) user_allowed = true;
    }
    EXPECT_TRUE(user_allowed);
    LocalFree(sd);
}
