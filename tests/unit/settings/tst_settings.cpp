// The settings file on real files: the INI reader and writer beneath it, what a save writes
// line by line, what a load gives back, the stored form of the password, and how often a save
// touches the disk. One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(None)
