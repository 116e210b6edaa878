// How an account signs in, short of the server: the mail providers (the table and its
// lookups, the choice among a domain's service records, and the search for them), the PKCE
// secrets, and OAuthSignIn against the tests' own authorization server, with a browser played
// through the program's seam. One program, a test class per subject in the files beside this
// one.
#include "TestMain.h"

VELLMO_TEST_MAIN(Core)
