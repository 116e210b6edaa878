// How an account signs in: with its password (SASL where the server offers a mechanism that
// keeps it safe, else "user" and "pass"), or with an OAuth2 access token from its provider;
// and, from what the server offers, the way the session signs in on one connection.
#pragma once

#include <QByteArrayList>

namespace vellmo {

enum class SignInMethod {
    Password, ///< the password field's text
    OAuth2,   ///< an access token, sent with AUTH XOAUTH2 or OAUTHBEARER, never with "pass"
};

// The command sequence that carries the credentials.
enum class SignInWay {
    UserPass,    ///< "user" and "pass" (RFC 1939)
    ScramSha256, ///< AUTH SCRAM-SHA-256 (RFC 7677): the password never reaches the server
    Plain,       ///< AUTH PLAIN (RFC 4616): the password, over TLS only
    OAuthBearer, ///< AUTH OAUTHBEARER (RFC 7628) with the access token
    XOAuth2,     ///< AUTH XOAUTH2 with the access token
};

// The way to sign in with this method, given the mechanisms the server listed after "SASL" in
// its CAPA reply (upper case; none where it was not asked or answered "-ERR") and whether the
// connection is encrypted. A password goes with SCRAM-SHA-256 where offered, else with PLAIN
// where offered over TLS, else with "user" and "pass" as always. A token goes with
// OAUTHBEARER where offered, else with XOAUTH2 (the mechanism of the providers that list
// none): never with "pass".
SignInWay chooseSignIn(SignInMethod method, const QByteArrayList &mechanisms, bool encrypted);

// The AUTH mechanism name of a SASL way; empty for UserPass.
QByteArray mechanismName(SignInWay way);

} // namespace vellmo
