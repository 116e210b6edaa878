// How an account signs in: with its password (SASL where the server offers a mechanism that
// keeps it safe, else "user" and "pass"), or with an OAuth2 access token from its provider.
#pragma once

namespace vellmo {

enum class SignInMethod {
    Password, ///< the password field's text
    OAuth2,   ///< an access token, sent with AUTH XOAUTH2 or OAUTHBEARER, never with "pass"
};

} // namespace vellmo
