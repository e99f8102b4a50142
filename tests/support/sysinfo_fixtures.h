#pragma once
// A fake system root for the system information: the files a Linux machine keeps in /etc,
// /proc and /sys, written under a test folder.

#include <filesystem>

namespace orvan::testing {

// A machine with "Debian GNU/Linux 12 (bookworm)", kernel 6.1.0-test, machine x86_64, four
// processors "Test CPU @ 3.00GHz", exactly 16 GiB of memory and two graphics cards named in
// the PCI id list ("Intel Corporation UHD Graphics 620", "NVIDIA Corporation GP108M").
void write_sysinfo_root(const std::filesystem::path& root);

}  // namespace orvan::testing
