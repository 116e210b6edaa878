// The jobs, each against a scripted connection: what each sends, what it makes of the replies,
// and how it ends. One program, a test class for each job in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
