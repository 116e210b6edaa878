// The reader window's message view: lines added and read back, selection and copy by keys and
// mouse, find, wrapping, a line of megabytes, the font, and what a screen reader gets of it.
// One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
