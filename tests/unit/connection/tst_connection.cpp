// The connection against scripted bytes: lines framed across arrivals, replies paired with their
// commands, line limits and stray lines, and the watchdog guarding every wait. One program, a
// test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
