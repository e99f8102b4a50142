#include "core/steam/steam_api_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utils/json.h"
#ifndef _WIN32
#include "platform/linux/linux_os.h"
#endif
#include "steam_test_support.h"

using namespace orvan;
using namespace orvan::testing;
using steam::SteamAPIConfig;

namespace {

const char* kService = steam::STEAM_CREDENTIAL_SERVICE;
const char* kAccount = steam::STEAM_CREDENTIAL_ACCOUNT;

json::Json read_json(const std::filesystem::path& p) {
    return *json::read_file(p).value;
}

}  // namespace

TEST(SteamIds, ValidationAcceptsTenToSeventeenAsciiDigits) {
    const std::pair<const char*, bool> cases[] = {
        {"76561198000000000", true},
        {"1234567890", true},
        {"123456789", false},
        {"765611980000000001", false},
        {"", false},
        {"7656119800000000a", false},
        {" 76561198000000000", false},
        {"7656119800 000000", false},
        {"\xd9\xa3\xd9\xa3\xd9\xa3\xd9\xa3\xd9\xa3\xd9\xa3", false},  // Arabic-Indic digits
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(steam::validate_steam_id(text), want) << text;
}

TEST(SteamIds, ExtractedFromCommunityProfileAddresses) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://steamcommunity.com/profiles/76561198000000000/", "76561198000000000"},
        {"http://www.steamcommunity.com/profiles/76561198000000001", "76561198000000001"},
        {"steamcommunity.com/profiles/123?tab=all", "123"},
        {"https://steamcommunity.com/id/76561198000000002/", "76561198000000002"},
        {"https://steamcommunity.com/id/gaben/", std::nullopt},
        {"https://steamcommunity.com/profiles/abc/", std::nullopt},
        {"https://example.com/profiles/76561198000000000/", std::nullopt},
        {"https://steamcommunity.com.evil.org/profiles/1/", std::nullopt},
        {"", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& [url, want] : cases)
        EXPECT_EQ(steam::extract_steam_id_from_url(url), want) << url;
}

TEST(SteamConfigTables, EndpointsAddressesAndMessages) {
    TestEnv env;
    env.set("ORVANTHELIS_STEAM_API_BASE", std::nullopt);
    env.set("ORVANTHELIS_STEAM_STORE_BASE", std::nullopt);
    SteamAPIConfig config("steam_config.json");
    const std::string owned = config.get_endpoint_url("owned_games");
    EXPECT_EQ(owned.rfind("https://", 0), 0u);
    EXPECT_TRUE(owned.ends_with("/IPlayerService/GetOwnedGames/v0001/")) << owned;
    EXPECT_EQ(config.get_endpoint_url("no_such_name"), steam::steam_endpoint("base_url"));
    const std::string details = config.get_store_url("app_details");
    EXPECT_EQ(details.rfind("https://", 0), 0u);
    EXPECT_TRUE(details.ends_with("/api/appdetails")) << details;

    env.set("ORVANTHELIS_STEAM_API_BASE", "http://127.0.0.1:9/");
    EXPECT_EQ(config.get_endpoint_url("player_info"),
              "http://127.0.0.1:9/ISteamUser/GetPlayerSummaries/v0002/");

    EXPECT_TRUE(steam::get_steam_api_help_url().ends_with("/dev/apikey"));
    EXPECT_TRUE(steam::get_steam_profile_url("765").ends_with("/profiles/765/"));
    EXPECT_TRUE(steam::get_steam_game_url("440").ends_with("/app/440/"));
    EXPECT_EQ(steam::steam_error_message("profile_private"),
              "Profil Steam privé - rendez votre profil public");
    EXPECT_EQ(steam::steam_error_message("no_games"), "Aucun jeu trouvé dans votre bibliothèque");
}

class SteamConfigFile : public ::testing::Test {
protected:
    SteamEnv s;
    ScopedOs<MemoryCredentialOs> os;
    LogCapture logs;
};

TEST_F(SteamConfigFile, PartialFileMergesOverDefaultsAndSavesEveryKey) {
    s.write_config(R"({"steam_id": "76561198000000000", "custom": [1, "é"]})");
    SteamAPIConfig config;
    EXPECT_EQ(config.get_steam_id(), "76561198000000000");
    EXPECT_EQ(config.get_api_key(), "");
    EXPECT_FALSE(config.is_configured());
    EXPECT_EQ(config.get_timeout(), 10);
    EXPECT_EQ(config.get_cache_duration(), 3600);
    ASSERT_TRUE(config.save_config());
    EXPECT_EQ(
        s.read_work_file("steam_config.json"),
        "{\n  \"api_key\": \"\",\n  \"steam_id\": \"76561198000000000\",\n  \"timeout\": 10,\n"
        "  \"max_retries\": 3,\n  \"cache_duration\": 3600,\n  \"include_appinfo\": true,\n"
        "  \"include_played_free_games\": true,\n  \"include_free_sub\": true,\n"
        "  \"custom\": [\n    1,\n    \"é\"\n  ]\n}");
}

TEST_F(SteamConfigFile, BrokenFilesGiveDefaults) {
    for (const char* text : {"{\"steam_id\": ", "[1, 2]", "\xff\xfe"}) {
        s.write_config(text);
        SteamAPIConfig config;
        EXPECT_EQ(config.config(), steam::DEFAULT_CONFIG) << text;
        EXPECT_FALSE(config.is_configured());
    }
    EXPECT_TRUE(log_has(logs, "Erreur lors du chargement de la config Steam : "));
    SteamAPIConfig missing("absent/steam_config.json");
    EXPECT_EQ(missing.config(), steam::DEFAULT_CONFIG);
}

TEST_F(SteamConfigFile, WrongTypesFallBack) {
    s.write_config(R"({"timeout": "vite", "cache_duration": null, "steam_id": 76561198000000000})");
    SteamAPIConfig config;
    EXPECT_EQ(config.get_timeout(), 10);
    EXPECT_EQ(config.get_cache_duration(), 3600);
    EXPECT_EQ(config.get_steam_id(), "76561198000000000");
    s.write_config(R"({"timeout": 3, "cache_duration": 60})");
    SteamAPIConfig other;
    EXPECT_EQ(other.get_timeout(), 3);
    EXPECT_EQ(other.get_cache_duration(), 60);
}

TEST_F(SteamConfigFile, KeyGoesToTheCredentialStoreNeverToTheFile) {
    SteamAPIConfig config;
    ASSERT_TRUE(config.set_api_key("  SECRETKEY123  "));
    ASSERT_TRUE(config.set_steam_id(" 76561198000000000 "));
    EXPECT_EQ(os.os().stored(kService, kAccount), "SECRETKEY123");
    const std::string file = s.read_work_file("steam_config.json");
    EXPECT_EQ(file.find("SECRETKEY123"), std::string::npos);
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["api_key"], "");
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["steam_id"], "76561198000000000");
    EXPECT_TRUE(config.is_configured());
    EXPECT_EQ(config.config()["api_key"], "");

    SteamAPIConfig reloaded;
    EXPECT_EQ(reloaded.get_api_key(), "SECRETKEY123");
    EXPECT_TRUE(reloaded.is_configured());

    ASSERT_TRUE(reloaded.set_api_key(""));
    EXPECT_FALSE(os.os().stored(kService, kAccount));
    EXPECT_FALSE(log_has(logs, "SECRETKEY123"));
}

TEST_F(SteamConfigFile, ClearTextKeyOfAnOlderFileMovesToTheStoreAtTheNextSave) {
    s.write_config(R"({"api_key": "OLDKEY", "steam_id": "76561198000000000"})");
    SteamAPIConfig config;
    EXPECT_EQ(config.get_api_key(), "OLDKEY");
    EXPECT_TRUE(config.is_configured());
    EXPECT_TRUE(config.key_in_clear_text());
    ASSERT_TRUE(config.save_config());
    EXPECT_EQ(os.os().stored(kService, kAccount), "OLDKEY");
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["api_key"], "");
    EXPECT_FALSE(config.key_in_clear_text());
    EXPECT_EQ(SteamAPIConfig().get_api_key(), "OLDKEY");
    EXPECT_FALSE(log_has(logs, "OLDKEY"));
}

TEST_F(SteamConfigFile, ClearTextKeyOfAnOlderFileMovesToThePrivateFileWithoutAStore) {
    os.os().set_reachable(false);
    s.write_config(R"({"api_key": "OLDKEY", "steam_id": "1"})");
    SteamAPIConfig config;
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["api_key"], "");
    EXPECT_EQ(config.key_place(), steam::KeyPlace::PrivateFile);
    EXPECT_EQ(SteamAPIConfig().get_api_key(), "OLDKEY");
    EXPECT_FALSE(log_has(logs, "OLDKEY"));
}

TEST_F(SteamConfigFile, ClearTextKeyStaysAsItWasWhenNothingCanTakeIt) {
    os.os().set_reachable(false);
    s.write_config(R"({"api_key": "OLDKEY", "steam_id": "1"})");
    SteamAPIConfig config;
    std::filesystem::create_directories(config.key_file());  // a folder in the private file's way
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    // Nothing is lost: the key the user already had stays readable where it was.
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["api_key"], "OLDKEY");
    EXPECT_EQ(SteamAPIConfig().get_api_key(), "OLDKEY");
    EXPECT_TRUE(log_has(logs, "coffre d'identifiants indisponible"));
    EXPECT_FALSE(log_has(logs, "OLDKEY"));
}

// Without a credential store the key goes to a file of the per-user folder that only the user
// may read; the keyring, when it comes back, takes the key over and the file goes.
TEST_F(SteamConfigFile, WithoutAStoreTheKeyGoesToAPrivateFile) {
    os.os().set_reachable(false);
    SteamAPIConfig config;
    EXPECT_EQ(config.key_file(), s.env.app_paths().data_dir / "steam_api_key");
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    EXPECT_FALSE(config.take_keyring_warning()) << "no key stored yet";
    ASSERT_TRUE(config.set_api_key(" NEWSECRET "));
    EXPECT_EQ(config.key_place(), steam::KeyPlace::PrivateFile);
    EXPECT_TRUE(config.is_configured());
#ifndef _WIN32  // POSIX permission bits
    struct stat st {};
    ASSERT_EQ(::stat(config.key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(read_text(config.key_file()), "NEWSECRET\n");
    EXPECT_EQ(s.read_work_file("steam_config.json").find("NEWSECRET"), std::string::npos);

    const auto warning = config.take_keyring_warning();
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("Aucun trousseau de clés"), std::string::npos);
    EXPECT_NE(warning->find(config.key_file().string()), std::string::npos);
    EXPECT_EQ(warning->find("NEWSECRET"), std::string::npos);
    ASSERT_TRUE(config.set_api_key("NEWSECRET2"));
    EXPECT_FALSE(config.take_keyring_warning()) << "said once";

    SteamAPIConfig reloaded;
    EXPECT_EQ(reloaded.get_api_key(), "NEWSECRET2");
    EXPECT_TRUE(reloaded.is_configured());

    os.os().set_reachable(true);
    ASSERT_TRUE(reloaded.set_api_key("KEYRING-AGAIN"));
    EXPECT_EQ(os.os().stored(kService, kAccount), "KEYRING-AGAIN");
    EXPECT_FALSE(std::filesystem::exists(config.key_file())) << "one copy of the key";
    EXPECT_FALSE(reloaded.take_keyring_warning());
    os.os().set_reachable(false);
    ASSERT_TRUE(SteamAPIConfig().set_api_key(""));
    EXPECT_FALSE(std::filesystem::exists(config.key_file()));
    EXPECT_FALSE(log_has(logs, "NEWSECRET"));
    EXPECT_TRUE(log_has(logs, "Aucun trousseau de clés disponible"));
}

TEST_F(SteamConfigFile, WithoutAStoreNorAPrivateFileTheKeyIsWrittenNowhere) {
    os.os().set_reachable(false);
    SteamAPIConfig config;
    std::filesystem::create_directories(config.key_file());
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    EXPECT_FALSE(config.set_api_key("NEWSECRET"));
    EXPECT_EQ(config.get_api_key(), "");
    EXPECT_FALSE(config.is_configured());
    EXPECT_FALSE(config.take_keyring_warning());
    EXPECT_EQ(s.read_work_file("steam_config.json").find("NEWSECRET"), std::string::npos);
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.env.root())) {
        if (!e.is_regular_file()) continue;
        EXPECT_EQ(read_text(e.path()).find("NEWSECRET"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(log_has(logs, "Clé API Steam non enregistrée"));
    EXPECT_FALSE(log_has(logs, "NEWSECRET"));
}

// The settings dialog's save: a key that cannot be kept stores neither id nor time limit.
TEST_F(SteamConfigFile, StoreSettingsIsAllOrNothingForARefusedKey) {
    s.write_config(R"({"steam_id": "76561198000000000", "timeout": 20})");
    const std::string before = s.read_work_file("steam_config.json");
    os.os().set_reachable(false);
    SteamAPIConfig config;
    std::filesystem::create_directories(config.key_file());
    EXPECT_FALSE(config.store_settings("KEY", "76561198000000042", 33));
    EXPECT_EQ(s.read_work_file("steam_config.json"), before);
    EXPECT_EQ(config.get_steam_id(), "76561198000000000");
    EXPECT_EQ(config.get_timeout(), 20);

    os.os().set_reachable(true);
    ASSERT_TRUE(config.store_settings(" KEY ", " 76561198000000042 ", 33));
    const json::Json saved = read_json(s.env.work() / "steam_config.json");
    EXPECT_EQ(saved["steam_id"], "76561198000000042");
    EXPECT_EQ(saved["timeout"], 33);
    EXPECT_EQ(saved["api_key"], "");
    EXPECT_EQ(os.os().stored(kService, kAccount), "KEY");
}

TEST_F(SteamConfigFile, FailedSaveIsReported) {
    std::filesystem::create_directory(s.env.work() / "steam_config.json");  // a folder in the way
    SteamAPIConfig config;
    EXPECT_FALSE(config.set_steam_id("76561198000000000"));
    EXPECT_TRUE(log_has(logs, "Erreur lors de la sauvegarde de la config Steam : "));
}

#ifndef _WIN32  // the Windows credential store is tested in tests/platform/windows
// ---- the Linux credential store itself ------------------------------------------------------

TEST(LinuxCredentials, NoSessionBusFailsAtOnceAndStoresNothing) {
    TestEnv env;
    cut_session_bus(env);
    env.set("DISPLAY", std::nullopt);
    platform::LinuxOs os;
    auto r = os.credential_store("orvan-test", "no-bus", "SECRET-NOBUS");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("D-Bus"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("SECRET-NOBUS"), std::string::npos);
    EXPECT_FALSE(os.credential_read("orvan-test", "no-bus"));
    EXPECT_FALSE(os.credential_delete("orvan-test", "no-bus").ok);

    // The configuration then keeps the key in its private file.
    ScopedRecordingOs installed;  // the real libsecret backend underneath
    LogCapture logs;
    SteamAPIConfig config("steam_config.json", "no-bus-account");
    ASSERT_TRUE(config.set_api_key("SECRET-NOBUS"));
    EXPECT_EQ(config.key_place(), steam::KeyPlace::PrivateFile);
    EXPECT_EQ(read_text(env.work() / "steam_config.json").find("SECRET-NOBUS"), std::string::npos);
    EXPECT_EQ(SteamAPIConfig("steam_config.json", "no-bus-account").get_api_key(), "SECRET-NOBUS");
    EXPECT_TRUE(log_has(logs, "D-Bus"));
    EXPECT_FALSE(log_has(logs, "SECRET-NOBUS"));
}

TEST(LinuxPrivateFile, OnlyTheUserCanReadItAndALeftoverIsNeverFollowed) {
    TestEnv env;
    platform::LinuxOs os;
    const auto file = env.root() / "nouveau" / "secret";
    const mode_t old_mask = ::umask(0);  // even a permissive umask gives 0600
    auto r = os.write_private_file(file, "un");
    ::umask(old_mask);
    ASSERT_TRUE(r.ok) << r.error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_text(file), "un");

    // A world-readable file in the way is replaced; a leftover ".tmp" pointing elsewhere is
    // removed, not written through.
    const auto outside = env.root() / "ailleurs";
    write_text(outside, "intact");
    ::chmod(file.c_str(), 0644);
    std::filesystem::create_symlink(outside, file.string() + ".tmp");
    ASSERT_TRUE(os.write_private_file(file, "deux").ok);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_text(file), "deux");
    EXPECT_EQ(read_text(outside), "intact");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    std::filesystem::create_directories(env.root() / "dossier");
    auto refused = os.write_private_file(env.root() / "dossier", "trois");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.find("trois"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(env.root() / "dossier.tmp"));
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!secret_service_available())
            GTEST_SKIP() << "needs a throw-away Secret Service: run under scripts/test "
                            "(dbus-run-session + gnome-keyring, ORVAN_TEST_SECRET_SERVICE=1)";
        m_account = "test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        if (!m_account.empty()) os.credential_delete(kService, m_account);
    }
    platform::LinuxOs os;
    std::string m_account;
};

TEST_F(SecretServiceTest, StoreReadReplaceDelete) {
    EXPECT_FALSE(os.credential_read(kService, m_account));
    ASSERT_TRUE(os.credential_store(kService, m_account, "first é").ok);
    EXPECT_EQ(os.credential_read(kService, m_account), "first é");
    ASSERT_TRUE(os.credential_store(kService, m_account, "second").ok);
    EXPECT_EQ(os.credential_read(kService, m_account), "second");
    EXPECT_FALSE(os.credential_read(kService, m_account + "-other"));
    ASSERT_TRUE(os.credential_delete(kService, m_account).ok);
    EXPECT_FALSE(os.credential_read(kService, m_account));
    EXPECT_TRUE(os.credential_delete(kService, m_account).ok);  // nothing left to delete
}

TEST_F(SecretServiceTest, ConfigKeepsTheKeyInTheKeyring) {
    TestEnv env;
    ScopedRecordingOs installed;
    {
        SteamAPIConfig config("steam_config.json", m_account);
        ASSERT_TRUE(config.set_api_key("KEYRING-KEY"));
        ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    }
    EXPECT_EQ(read_text(env.work() / "steam_config.json").find("KEYRING-KEY"), std::string::npos);
    EXPECT_EQ(os.credential_read(kService, m_account), "KEYRING-KEY");
    SteamAPIConfig reloaded("steam_config.json", m_account);
    EXPECT_EQ(reloaded.get_api_key(), "KEYRING-KEY");
    EXPECT_TRUE(reloaded.is_configured());
}
#endif
