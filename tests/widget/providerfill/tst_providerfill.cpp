// The main window filling its server field from the address typed as user name: from the
// providers' table, from the DNS (through a resolver the test plays), never over a server the
// user typed, with the provider's note under the fields. One program, a test class for each
// subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
