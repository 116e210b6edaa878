// Reader windows, driven through the main window: one per read, created hidden, shown when the
// server accepts, filled as the message arrives, kept open while it does and freed once closed;
// with copy to the clipboard, a font of their own, wrapping, a find bar, the keys that close
// them and their place beside the main window. One program, a test class for each subject
// in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
