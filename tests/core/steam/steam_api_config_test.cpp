#include "core/steam/steam_api_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/utils/json.h"
#include "platform/linux/linux_os.h"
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

TEST_F(SteamConfigFile, ClearTextKeyStaysAsItWasWhenNoStoreCanTakeIt) {
    os.os().set_reachable(false);
    s.write_config(R"({"api_key": "OLDKEY", "steam_id": "1"})");
    SteamAPIConfig config;
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    // Nothing is lost: the key the user already had stays readable where it was.
    EXPECT_EQ(read_json(s.env.work() / "steam_config.json")["api_key"], "OLDKEY");
    EXPECT_EQ(SteamAPIConfig().get_api_key(), "OLDKEY");
    EXPECT_TRUE(log_has(logs, "coffre d'identifiants indisponible"));
    EXPECT_FALSE(log_has(logs, "OLDKEY"));
}

TEST_F(SteamConfigFile, WithoutAStoreSetApiKeyFailsAndWritesTheKeyNowhere) {
    os.os().set_reachable(false);
    SteamAPIConfig config;
    ASSERT_TRUE(config.set_steam_id("76561198000000000"));
    EXPECT_FALSE(config.set_api_key("NEWSECRET"));
    EXPECT_EQ(config.get_api_key(), "");
    EXPECT_FALSE(config.is_configured());
    EXPECT_EQ(s.read_work_file("steam_config.json").find("NEWSECRET"), std::string::npos);
    EXPECT_TRUE(log_has(logs, "Clé API Steam non enregistrée"));
    EXPECT_FALSE(log_has(logs, "NEWSECRET"));
}

TEST_F(SteamConfigFile, FailedSaveIsReported) {
    std::filesystem::create_directory(s.env.work() / "steam_config.json");  // a folder in the way
    SteamAPIConfig config;
    EXPECT_FALSE(config.set_steam_id("76561198000000000"));
    EXPECT_TRUE(log_has(logs, "Erreur lors de la sauvegarde de la config Steam : "));
}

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

    ScopedRecordingOs installed;  // the real libsecret backend underneath
    LogCapture logs;
    SteamAPIConfig config("steam_config.json", "no-bus-account");
    EXPECT_FALSE(config.set_api_key("SECRET-NOBUS"));
    EXPECT_FALSE(std::filesystem::exists(env.work() / "steam_config.json"));
    EXPECT_TRUE(log_has(logs, "D-Bus"));
    EXPECT_FALSE(log_has(logs, "SECRET-NOBUS"));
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
