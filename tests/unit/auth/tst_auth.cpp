// Signing in with OAuth2: the PKCE secrets, and OAuthSignIn against the tests' own
// authorization server, with a browser played through the program's seam. One program, a
// test class per subject in the files beside this one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
