// The session as the windows drive it: connecting, signing in, listing, reading, deleting,
// security choices, real TCP, and what a lost pairing does to the list. One program, a test
// class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
