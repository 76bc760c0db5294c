// Killing the program while it writes an exit file, 200 times at random moments: the file always
// holds the old text or the new one.
#include <testing/killed_writes_check.hpp>

TEST(ExitFileWrite, KilledAtRandomMomentsLeavesTheOldTextOrTheNewNeverAMix) {
    host::testing_support::expect_never_torn(WRITER, "desktop-killed");
}
