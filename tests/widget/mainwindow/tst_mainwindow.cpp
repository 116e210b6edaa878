// The main window, offscreen, against scripted servers: its controls and their states, the
// list and its sorting, keys, layout, its life from start to close, security choices and the
// status line. One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
