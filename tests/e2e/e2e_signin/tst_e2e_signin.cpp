// Signing in against a real Dovecot: with the password over SCRAM-SHA-256, PLAIN and user and
// pass (e2e_signin_sasl.cpp), and with OAuth2 access tokens that Dovecot checks with the
// tests' own authorization server, through the session and through the window
// (e2e_signin_oauth.cpp). One program, a test class for each.
#include "TestMain.h"

VELLMO_TEST_MAIN(Widgets)
