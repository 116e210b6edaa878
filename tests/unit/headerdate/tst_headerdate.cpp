// Header dates to local date-time values: dates, times, zones, the parse and its failures.
// One program, a test class for each subject in the files beside this one.
//
// The local zone is set per case through TZ. Etc/GMT-1 is one hour east of Greenwich all year
// (the sign of the Etc names is inverted), Europe/Berlin is the same in winter and two hours
// east in summer.
#include "TestMain.h"

VELLMO_TEST_MAIN(None)
