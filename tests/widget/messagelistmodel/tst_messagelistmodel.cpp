// The message list's table model over the session's MessageList: what each column shows and
// sorts by, and how views learn of appended, changed, removed and reordered messages. Every
// case runs under QAbstractItemModelTester, which checks each notification against the data.
// One program, a test class for each subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
