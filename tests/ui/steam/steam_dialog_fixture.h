#pragma once
// The Steam settings dialog under test: private folders, the Steam base addresses on a loopback
// server, an in-memory credential store, scripted boxes, and the Steam instances built here.

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <memory>
#include <string>

#include "qt_support/artifacts.h"
#include "qt_support/scripted_prompts.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/memory_credentials.h"
#include "support/steam_fixtures.h"
#include "support/test_env.h"
#include "ui/steam/steam_settings_dialog.h"

namespace orvan::ui::steamtest {

inline constexpr const char* kKey = "K3Y-STORED-0123456789";
inline constexpr const char* kId = "76561198000000000";
using testing::kSteamOwnedPath;
using testing::kSteamPlayerPath;
using testing::ok_json;

class SteamDialogTest : public ::testing::Test {
protected:
    SteamDialogTest() {
        testing::point_steam_at(env, server);
        env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        os.os().credential_store(steam::STEAM_CREDENTIAL_SERVICE, steam::STEAM_CREDENTIAL_ACCOUNT,
                                 kKey);
        write_config(std::string(R"({"steam_id": ")") + kId + R"("})");
        server.route("/api/appdetails", ok_json("{}"));
    }
    ~SteamDialogTest() override {
        // The dialog goes first: its workers are cut off before the instances they use.
        m_dialog.reset();
    }

    void write_config(const std::string& json_text) {
        testing::write_text(env.work() / "steam_config.json", json_text);
    }
    std::string work_file(const std::string& name) const {
        return testing::read_text(env.work() / name);
    }
    std::optional<std::string> stored_key() {
        return os.os().stored(steam::STEAM_CREDENTIAL_SERVICE, steam::STEAM_CREDENTIAL_ACCOUNT);
    }

    // The Steam instances (the files are read when they are first built).
    steam::SteamAPIService& service() { return steam.service(); }
    steam::SteamAPIConfig& config() { return steam.config(); }
    steam::SteamIconManager& icons() { return steam.icons(); }
    SteamDialogServices services() {
        service();
        return SteamDialogServices{&steam.config(), &steam.service()};
    }
    SteamSettingsDialog& dialog() {
        if (!m_dialog)
            m_dialog = std::make_unique<SteamSettingsDialog>(prompts, nullptr, services());
        return *m_dialog;
    }

    // The boxes shown so far, as "kind|title|text".
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& s : prompts.shown) out.push_back(s.kind + "|" + s.title + "|" + s.text);
        return out;
    }

    testing::TestEnv env;
    testing::HttpServer server;
    testing::ScopedOs<testing::MemoryCredentialOs> os;
    testing::LogCapture logs;
    testing::ScriptedPrompts prompts;
    testing::SteamStack steam;
    std::unique_ptr<SteamSettingsDialog> m_dialog;
};

// Saves a screenshot in the artifacts folder's steam/ (see qt_support/artifacts.h).
inline bool save_artifact(const QPixmap& shot, const QString& file_name) {
    return orvan::testing::save_test_picture(shot.toImage(), QStringLiteral("steam"), file_name);
}

}  // namespace orvan::ui::steamtest
