// How a sign-in ended, whichever commands carried the credentials ("user" and "pass", or AUTH).
#pragma once

namespace vellmo {

enum class SignInOutcome {
    Pending,         ///< replies still awaited
    LoggedIn,        ///< accepted
    UserRefused,     ///< the user name was refused
    PasswordRefused, ///< the password was refused
    Unavailable,     ///< refused for a reason that is not the user's fields (locked, too soon, server trouble, mechanism refused)
    TokenRefused,    ///< the OAuth2 access token was refused: a fresh one, or a new sign-in, is needed
};

} // namespace vellmo
