// The main window's message list: logging in and listing through the window, what the
// columns show, sorting by clicks on the column headers, grid lines and the list's font.
// One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
