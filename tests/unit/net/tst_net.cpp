// The transport against real sockets on 127.0.0.1 (TCP and TLS, with the tests' own
// certificates), the server field's addresses and the socket errors' texts. Every wait is
// bounded and waits for something the loopback connection really does. One program, a test
// class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
