// What a message's bytes become as text: charsets, encoded words, HTML as plain text, the
// readable message of a reader window, the text helpers and the one rule for showing outside
// text. One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(None)
