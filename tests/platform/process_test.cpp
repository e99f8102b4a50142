// The Linux shell-open and process start: what must fail without running anything, and the
// verdict of the opener and of wine, with fake ones that stand in for them.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/linux/linux_os.h"
#include "support/recording_os.h"
#include "support/test_env.h"

using namespace orvan::platform;
using orvan::testing::read_text;
using orvan::testing::write_fake_program;

namespace {

using namespace std::chrono_literals;

// The time a call takes.
template <class F>
std::chrono::milliseconds timed(F&& f) {
    // The steady clock is not moved by a change of the system time, which could otherwise break
    // the limits checked below.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
}

}  // namespace

TEST(LinuxShell, WindowsOnlyTargetsFailWithoutStartingAnything) {
    LinuxOs os;
    // The prefix is recognised whatever its case, and an empty target is refused as well. Each
    // refusal has to carry a reason that can be shown.
    for (const char* t : {"ms-settings:display-hdr", "MS-SETTINGS:display", "shell:AppsFolder\\Microsoft.App_8wekyb3d8bbwe!App", ""}) {
        const auto r = os.shell_open(t);
        EXPECT_FALSE(r.ok) << t;
        EXPECT_FALSE(r.error.empty()) << t;
    }
}

TEST(LinuxShell, TheOpenersVerdictDecides) {
    orvan::testing::TestEnv env;
    const auto bin = env.work() / "bin";
    struct Case {
        const char* name;
        int code;
        std::string message;
        double sleep_s;
        bool ok;
        std::string error;  // expected in the error text
    };
    const Case cases[] = {
        {"opens", 0, "", 0, true, ""},
        // The reason is the opener's last line on standard error…
        {"missing", 2, "première ligne\nxdg-open: file '/nulle/part.exe' does not exist\n\n", 0, false,
         "impossible d'ouvrir « /nulle/part.exe » : xdg-open: file '/nulle/part.exe' does not exist (code de sortie 2)"},
        // … or what its exit code means when it said nothing.
        {"nohandler", 3, "", 0, false, "aucun programme n'est disponible pour l'ouvrir (code de sortie 3)"},
        {"odd", 9, "", 0, false, "l'ouvreur a échoué (code de sortie 9)"},
        // One still running after the wait counts as opened, and holds nothing up.
        {"slow", 5, "", 3, true, ""},
    };
    for (const auto& c : cases) {
        LinuxOs os;
        // The second value is how long shell_open waits for the opener to finish before it counts
        // the target as opened.
        os.set_opener({write_fake_program(bin, c.name, c.code, c.message, c.sleep_s).string(), 400ms});
        OpResult r;
        const auto took = timed([&] { r = os.shell_open("/nulle/part.exe"); });
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
        if (!c.error.empty()) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        }
        // The limit lies between the 400 ms wait and the 3 s the slow opener sleeps, so a call
        // that waited for its end would fail here.
        EXPECT_LT(took, 1500ms) << c.name;
        // The fake program records its arguments, one call to a line. This shows that it really
        // ran, the slow one included, and that it received the target unchanged.
        EXPECT_EQ(read_text(bin / (std::string(c.name) + ".args")), "/nulle/part.exe\n") << c.name;
    }

    LinuxOs os;
    // An opener that cannot be started at all is a failure too, and the error names it.
    os.set_opener({(bin / "absent-opener").string(), 400ms});
    const auto r = os.shell_open("steam://rungameid/1");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("absent-opener"), std::string::npos) << r.error;
}

TEST(LinuxShell, AnOpenerKilledBySignalFails) {
    orvan::testing::TestEnv env;
    const auto script = env.work() / "killed";
    // $$ is the script's own process number, and signal 9 cannot be caught. The script thus ends
    // without an exit code, and the error must name the signal instead.
    orvan::testing::write_text(script, "#!/bin/sh\nkill -9 $$\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    LinuxOs os;
    // The longer wait leaves time for the script to die; one still running at the end of the wait
    // would count as opened.
    os.set_opener({script.string(), 2000ms});
    const auto r = os.shell_open("x");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("signal 9"), std::string::npos) << r.error;
}

TEST(LinuxProcess, WindowsProgramsNeedWineAndMissingFoldersFail) {
    // The last argument is the search path for wine. An empty command line means that wine was not
    // found there; the .EXE in capitals is still taken for a Windows program.
    EXPECT_TRUE(linux_command_line("C:/Jeux/a.EXE", {"-x"}, "/nonexistent-path").empty());
    // A native program needs no wine, so the same useless search path does it no harm and the
    // arguments follow unchanged.
    EXPECT_EQ(linux_command_line("/usr/bin/true", {"-x", "y"}, "/nonexistent-path"),
              (std::vector<std::string>{"/usr/bin/true", "-x", "y"}));
    LinuxOs os;
    // The program exists and only the working folder is missing, so the error has to name the
    // folder.
    const auto r = os.start_process("/usr/bin/true", {}, "/nonexistent/folder");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("/nonexistent/folder"), std::string::npos);
}

TEST(LinuxProcess, WineMissingOrRefusingFailsClearly) {
    orvan::testing::TestEnv env;
    const auto bin = env.work() / "bin";
    const auto game = env.work() / "jeu.exe";
    orvan::testing::write_text(game, "MZ");
    std::filesystem::create_directories(bin);
    LinuxOs os;
    // Only the wait matters here: start_process uses the same 400 ms to watch wine for an early
    // failure.
    os.set_opener({"xdg-open", 400ms});

    env.set("PATH", bin.string());  // no wine
    auto r = os.start_process(game.string(), {"-w"}, env.work().string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("wine est introuvable"), std::string::npos) << r.error;

    write_fake_program(bin, "wine", 1, "wine: Bad EXE format for Z:\\jeu.exe.");
    r = os.start_process(game.string(), {"-w"}, env.work().string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("wine: Bad EXE format for Z:\\jeu.exe. (code de sortie 1)"), std::string::npos) << r.error;
    // Wine receives the program's path first and then the program's own arguments.
    EXPECT_EQ(read_text(bin / "wine.args"), game.string() + " -w\n");

    env.set("PATH", bin.string() + ":/usr/bin:/bin");  // the fake wine first, sleep after it
    write_fake_program(bin, "wine", 0, "", 2);  // still starting after the wait
    const auto took = timed([&] { r = os.start_process(game.string(), {}, env.work().string()); });
    EXPECT_TRUE(r.ok) << r.error;
    // The lower limit shows that the call did wait for a verdict, with some slack below 400 ms;
    // the upper one that it did not wait for the 2 s sleep to end.
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 1500ms);
}

TEST(LinuxProcess, CommandLinesAreSplitAsWindowsDoesAndRunByWine) {
    using V = std::vector<std::string>;
    // After the program, two backslashes before a quote give one backslash and the quote still
    // groups, so a\\"b c" becomes a\b c. One backslash before a quote gives a plain quote, and so
    // does a doubled quote inside quotes. A blank line has no words.
    const std::pair<std::string, V> cases[] = {
        {"\"C:\\Program Files\\Jeu\\unins000.exe\" /SILENT", {"C:\\Program Files\\Jeu\\unins000.exe", "/SILENT"}},
        {"MsiExec.exe /X{1234-AB}", {"MsiExec.exe", "/X{1234-AB}"}},
        {"  C:\\a\\b.exe   \"x y\"  z ", {"C:\\a\\b.exe", "x y", "z"}},
        {"C:\\Path\\u.exe a\\\\\"b c\" d\\\"e \"q\"\"q\"", {"C:\\Path\\u.exe", "a\\b c", "d\"e", "q\"q"}},
        {"C:\\dir\\\"x.exe", {"C:\\dir\\x.exe"}},  // the program keeps its backslashes, quotes only group
        {"   ", {}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(split_windows_command_line(line), words) << line;

    orvan::testing::TestEnv env;
    const auto bin = env.work() / "bin";
    std::filesystem::create_directories(bin);
    LinuxOs os;
    os.set_opener({"xdg-open", 400ms});
    env.set("PATH", bin.string());
    // A bare program name is run through wine as well, so with an empty PATH folder the failure is
    // about wine and not about u.exe.
    EXPECT_NE(os.run_command_line("u.exe").error.find("wine est introuvable"), std::string::npos);
    write_fake_program(bin, "wine", 3, "wine: cannot find L\"C:\\\\u.exe\"");
    auto r = os.run_command_line("\"C:\\u.exe\" /S");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("(code de sortie 3)"), std::string::npos) << r.error;
    // The quotes of the command line are gone: they only grouped the words and are not part of the
    // path wine gets.
    EXPECT_EQ(read_text(bin / "wine.args"), "C:\\u.exe /S\n");
    // With no words there is no program to start, so a blank line is a failure.
    EXPECT_FALSE(os.run_command_line("  ").ok);
}
