// The main window's controls, driven as a user drives them: caption and layout, tab order,
// the names a screen reader reads, and which buttons are enabled, with which captions, in
// each state of the connection. One program, a test class for each subject in the files
// beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
