// The XDG autostart entry: its text, and on/off against a private configuration folder.
#include <gtest/gtest.h>

#include "platform/linux/linux_os.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using platform::AutostartEntry;

namespace {

// Returns the value of the Exec key. The search begins at the line break, so "Exec=" inside
// another value is not taken for the key; the text must therefore hold such a line, and not as its
// first one. "\nExec=" is 6 characters long, hence at + 6 for the start of the value.
std::string exec_line(const std::string& text) {
    const auto at = text.find("\nExec=");
    return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
}

}  // namespace

TEST(AutostartEntry, ExecIsQuotedAsTheDesktopEntryFormatRequires) {
    struct Case {
        const char* program;
        const char* exec;
    };
    // Inside the quotes ", `, $ and \ take a backslash, % is doubled; the string escapes then
    // double every backslash.
    const Case cases[] = {
        {"/opt/orvanthelis/orvanthelis", R"("/opt/orvanthelis/orvanthelis")"},
        {"/home/é l/Mes Jeux/orvanthelis", R"("/home/é l/Mes Jeux/orvanthelis")"},
        {R"(/a"b/orvanthelis)", R"("/a\\"b/orvanthelis")"},
        {"/a$HOME`x`/orvanthelis", R"("/a\\$HOME\\`x\\`/orvanthelis")"},
        {R"(/a\b/orvanthelis)", R"("/a\\\\b/orvanthelis")"},
        {"/100%/orvanthelis", R"("/100%%/orvanthelis")"},
    };
    for (const auto& c : cases) {
        // For /a\b the single backslash becomes two inside the quotes, and the string escape then
        // makes them four. A quote or a dollar gets one backslash, which ends up as two.
        const auto text = platform::autostart_entry_text({c.program, {}});
        ASSERT_TRUE(text) << c.program;
        EXPECT_EQ(exec_line(*text), c.exec) << c.program;
        // An empty icon leaves the key out altogether instead of writing it without a value.
        EXPECT_EQ(text->find("Icon="), std::string::npos);
    }
    // A line break in the path would end the Exec line early, so no text is given at all.
    EXPECT_FALSE(platform::autostart_entry_text({"/a\nb/orvanthelis", {}}));
    // The icon is not a command, so it gets no quotes: only the string escape applies, and one
    // backslash becomes two.
    const auto with_icon = platform::autostart_entry_text({"/p/orvanthelis", "/p/Neon\\.png"});
    ASSERT_TRUE(with_icon);
    EXPECT_NE(with_icon->find("\nIcon=/p/Neon\\\\.png\n"), std::string::npos);
}

TEST(Autostart, OnAndOffInTheUsersConfigurationFolder) {
    orvan::testing::TestEnv env;
    const fs::path config = env.root() / "xdg";
    env.set("XDG_CONFIG_HOME", config.string());
    platform::LinuxOs os;
    const fs::path file = config / "autostart" / "orvanthelis.desktop";
    ASSERT_EQ(platform::autostart_entry_file(os), file);

    EXPECT_FALSE(os.is_autostart_enabled());
    ASSERT_TRUE(os.set_autostart_enabled(true, {"/opt/o t/orvanthelis", {}}).ok);
    EXPECT_TRUE(os.is_autostart_enabled());
    EXPECT_EQ(exec_line(orvan::testing::read_text(file)), R"("/opt/o t/orvanthelis")");
    // No temporary file may stay beside the finished entry.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    // Turning off needs no program, so an empty entry is accepted.
    ASSERT_TRUE(os.set_autostart_enabled(false, {}).ok);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(os.is_autostart_enabled());
    EXPECT_TRUE(os.set_autostart_enabled(false, {}).ok) << "removing an absent entry reaches the wanted state";
}

// One LinuxOs serves every case, so the answer has to come from the file at each call and not from
// memory. Hidden counts only inside [Desktop Entry], and an empty file still counts as on.
TEST(Autostart, AnEntryHiddenInItsMainGroupCountsAsOff) {
    orvan::testing::TestEnv env;
    platform::LinuxOs os;  // XDG_CONFIG_HOME of the test's home
    const fs::path file = env.home() / ".config" / "autostart" / "orvanthelis.desktop";
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        {"", true},
    };
    for (const auto& c : cases) {
        orvan::testing::write_text(file, c.text);
        EXPECT_EQ(os.is_autostart_enabled(), c.enabled) << c.text;
    }
    // Turning it on again writes a visible entry over the hidden one.
    orvan::testing::write_text(file, "[Desktop Entry]\nHidden=true\n");
    ASSERT_TRUE(os.set_autostart_enabled(true, {"/p/orvanthelis", {}}).ok);
    EXPECT_TRUE(os.is_autostart_enabled());
}

TEST(Autostart, AProgramPathWithALineBreakIsRefusedAndNothingIsWritten) {
    orvan::testing::TestEnv env;
    platform::LinuxOs os;
    // Written as it stands, this path would close the real Exec line and add a second one of its
    // own.
    const auto r = os.set_autostart_enabled(true, {"/p\n[Desktop Entry]\nExec=evil", {}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(platform::autostart_entry_file(os)));
}
