// The main window on the real socket layer when the server or the network fails at every
// phase of the conversation. Against Dovecot, through a proxy that closes, stalls, resets or
// refuses one command's reply: the window shows what happened, answers again at once, and
// Dovecot keeps every message unless quit reached it (e2e_faults_dovecot.cpp). Against the
// scripted server, the cases that need exact bytes: a server that goes quiet or closes right
// after a reply, a reset in the middle of a message, a line without end, and a line feed
// inside the greeting (e2e_faults_scripted.cpp). One program, a test class for each.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
