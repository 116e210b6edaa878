// The "Junk Rules" dialog and its rule editor, driven through their controls' accessible
// names: adding, editing, moving, switching off and removing rules, a regular expression that
// keeps OK refused until it is fixed, the allow list, and Cancel. One program, a test class
// for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
