// Proof Key for Code Exchange (RFC 7636) with the S256 method: the secret a sign-in keeps to
// itself (the code verifier) and what the authorization request shows of it (the challenge).
// The authorization server hands the access token only to whoever knows the verifier, so an
// authorization code caught on its way back to the loopback redirect is of no use to others.
#pragma once

#include <QByteArray>

namespace vellmo {

// A new code verifier of this many characters (43 to 128; clamped), each drawn from the
// unreserved set A-Z a-z 0-9 "-" "." "_" "~" by the system's random generator.
QByteArray makeCodeVerifier(int length = 64);

// The S256 code challenge of a verifier: base64url of its SHA-256, without padding.
QByteArray codeChallenge(const QByteArray &verifier);

} // namespace vellmo
