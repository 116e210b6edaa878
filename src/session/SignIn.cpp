#include "session/SignIn.h"

namespace vellmo {

SignInWay chooseSignIn(SignInMethod method, const QByteArrayList &mechanisms, bool encrypted)
{
    if (method == SignInMethod::OAuth2)
        return mechanisms.contains("OAUTHBEARER") ? SignInWay::OAuthBearer : SignInWay::XOAuth2;
    if (mechanisms.contains("SCRAM-SHA-256"))
        return SignInWay::ScramSha256;
    if (encrypted && mechanisms.contains("PLAIN"))
        return SignInWay::Plain;
    return SignInWay::UserPass;
}

QByteArray mechanismName(SignInWay way)
{
    switch (way) {
    case SignInWay::UserPass: return {};
    case SignInWay::ScramSha256: return "SCRAM-SHA-256";
    case SignInWay::Plain: return "PLAIN";
    case SignInWay::OAuthBearer: return "OAUTHBEARER";
    case SignInWay::XOAuth2: return "XOAUTH2";
    }
    return {};
}

} // namespace vellmo
