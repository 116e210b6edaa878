// The junk rules: what each kind of rule picks and what the allow list spares, the names
// made from rules and the rules refused, the addresses read from a From field, the rules file
// and the record of when messages were first seen, on real files. One program, a test class
// for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
