// Linked into every test program that draws text: fontconfig reads the
// tests' own configuration, which names only the fonts scripts/deps
// installs, so the fonts another package brings change nothing the tests
// see. Set before main, ahead of the first font lookup; a test that plays a
// machine with another configuration sets its own before the program starts.
#include <cstdlib>

namespace {

const bool kTestFontsSet = ::setenv("FONTCONFIG_FILE", QV_TEST_FONTCONFIG, 1) == 0;

} // namespace
