// The TCP transport against real sockets on 127.0.0.1: lookups, connects, bytes both ways,
// the server closing, and what close() silences. Every wait is bounded and waits for
// something the loopback connection really does. One program, a test class for each subject
// in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
