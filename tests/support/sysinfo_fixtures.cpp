#include "support/sysinfo_fixtures.h"

#include "support/test_env.h"

namespace orvan::testing {

void write_sysinfo_root(const std::filesystem::path& root) {
    write_text(root / "etc/os-release",
               "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    write_text(root / "proc/sys/kernel/osrelease", "6.1.0-test\n");
    write_text(root / "proc/sys/kernel/arch", "x86_64\n");
    std::string cpuinfo;
    for (int i = 0; i < 4; ++i)
        cpuinfo += "processor\t: " + std::to_string(i) + "\nvendor_id\t: Test\nmodel name\t: Test CPU @ 3.00GHz\n\n";
    write_text(root / "proc/cpuinfo", cpuinfo);
    write_text(root / "proc/meminfo", "MemTotal:       16777216 kB\nMemFree:         1234 kB\n");
    write_text(root / "usr/share/misc/pci.ids",
               "# test list\n8086  Intel Corporation\n\t3e92  Other device\n\t5917  UHD Graphics 620\n"
               "\t\t1028 0001  Some subsystem\n10de  NVIDIA Corporation\n\t1d10  GP108M\n");
    const auto card = [&](const char* name, const char* vendor, const char* device) {
        write_text(root / "sys/class/drm" / name / "device/vendor", std::string(vendor) + "\n");
        write_text(root / "sys/class/drm" / name / "device/device", std::string(device) + "\n");
    };
    card("card1", "0x10de", "0x1d10");
    card("card0", "0x8086", "0x5917");
    // A connector of card0: not an adapter.
    write_text(root / "sys/class/drm/card0-HDMI-A-1/status", "connected\n");
}

}  // namespace orvan::testing
