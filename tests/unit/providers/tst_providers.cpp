// The mail providers: the table and its lookups, the choice among a domain's service records,
// and the search for them. One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
