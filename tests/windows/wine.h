// What the tests under Wine share: the run's prefix, and the rule for a
// missing real client (wine, the Windows build): it fails the run under CI
// and skips the test elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define KX_NEEDS(what, ok)                                                   \
    do {                                                                     \
        if (!(ok)) {                                                         \
            if (std::getenv("CI") != nullptr) FAIL() << (what) << " missing"; \
            GTEST_SKIP() << (what) << " missing";                            \
        }                                                                    \
    } while (false)

namespace kxtest {

// The run's prefix, made by the windows.prefix test with its own HOME, so
// that Wine's Documents folder lies inside it too.
inline void UseWinePrefix() {
    ::setenv("WINEPREFIX", KX_WINE_PREFIX, 1);
    ::setenv("HOME", KX_WINE_HOME, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

}  // namespace kxtest
