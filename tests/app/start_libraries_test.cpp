// The programs map at start only what their first frame needs: the HTTP client, the secret
// store and the image library are opened at their first use.
#include <gtest/gtest.h>

#include <string>

#include "support/process_runner.h"

namespace orvan::testing {
namespace {

TEST(StartLibraries, TheProgramsDoNotMapTheLibrariesOpenedAtFirstUse) {
    for (const char* program : {"/src/orvanthelis", "/src/orvanthelis-cli"}) {
        const ProcessResult r = run_process({"/bin/sh", "-c", "exec ldd \"$1\"", "sh", build_dir() + program});
        ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
        ASSERT_NE(r.out.find("libQt6Core"), std::string::npos) << r.out;  // ldd did list them
        for (const char* lib : {"libcurl", "libMagick", "libsecret", "libgio"})
            EXPECT_EQ(r.out.find(lib), std::string::npos) << program << " maps " << lib << " at start";
    }
}

}  // namespace
}  // namespace orvan::testing
