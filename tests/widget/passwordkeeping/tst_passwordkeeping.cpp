// The system keyring, real: a GNOME Keyring on a session bus of the test's own, and the same
// bus with no keyring on it (support/with-keyring.sh, VELLMO_TEST_KEYRING says which). The
// store's requests and answers, and where the main window keeps the password. One program,
// a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
