// The listed messages: finding a message by its number, removing messages, and sorting by
// number, size, sender, subject or date with the order handed back to the list. One program,
// a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(None)
