// How the account signs in, as the window shows it: the "Sign-in" choice (Password or OAuth2)
// and, for OAuth2, the "Sign in..." button, which signs in with the provider in the user's
// browser. With OAuth2 the Password box has nothing to say and is disabled; a Connect (or
// Enter in a field) first gets an access token (the one held, else one refreshed with the
// refresh token kept in the system keyring), then signs in with it. When the provider refuses the
// refresh, or the server refuses the token, the user is asked to sign in again.
#pragma once

#include "auth/OAuthSignIn.h"
#include "session/SignIn.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProviderFill;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vellmo {
class Pop3Session;
class SecretStore;
}

class SignInControls : public QObject {
    Q_OBJECT

public:
    // The provider an account signs in with, and the id its refresh token is kept under.
    struct Provider {
        QString id; ///< "google", "microsoft", "custom"
        vellmo::OAuthProvider oauth;
    };
    // The provider for this user name and server field, or why there is none.
    using ProviderLookup = std::function<std::optional<Provider>(const QString &user, const QString &server,
                                                                 QString *why)>;

    SignInControls(QComboBox *choice, QPushButton *button, QLineEdit *user, QLineEdit *password, QLineEdit *server,
                   vellmo::Pop3Session &session, QObject *parent = nullptr);
    ~SignInControls() override;

    void setProviderLookup(ProviderLookup lookup) { providers = std::move(lookup); }
    // Takes the way to sign in of the provider recognised from the fields, unless the one
    // chosen is one of its ways too.
    void followProvider(ProviderFill *fill);
    // A widget that has something to say only of a password (where it is kept).
    void showForPasswordOnly(QWidget *widget);
    // How the browser is opened (the tests play it).
    void setBrowser(vellmo::OAuthSignIn::Browser open);

    vellmo::SignInMethod method() const;
    void setMethod(vellmo::SignInMethod method);
    // Whether a Connect can go ahead with what the fields hold.
    bool canConnect() const;
    // Hands the secret to sign in with to `signIn`: the password at once, or an access token
    // once there is one. Nothing is handed when the user must sign in first (they are told).
    void withSecret(std::function<void(const QByteArray &secret)> signIn);
    // The "Sign in..." button: the browser sign-in for the account in the fields.
    void signInWithBrowser();
    // The server refused the access token: the next Connect refreshes it, and the user is
    // pointed at "Sign in..." should that not help.
    void tokenRefused();

signals:
    // The choice changed, or a sign-in ended: what Connect may do may have changed.
    void changed();

private:
    void showMethod();
    // The sign-in of the account in the fields, made anew when the account changed; nullptr
    // (and the user told why) when no provider is known.
    vellmo::OAuthSignIn *signInFor();
    void tokenReady(const QByteArray &token);
    void askToSignIn(const QString &why);
    // The keyring's key of the refresh token of the account `current` signs in: its user as it
    // was then, whatever the field holds now.
    QString tokenKey() const;

    QComboBox *choice;
    QPushButton *button;
    QLineEdit *user;
    QLineEdit *password;
    QLineEdit *server;
    QPointer<QWidget> passwordOnly;
    vellmo::Pop3Session &session;
    ProviderLookup providers;
    // The refresh tokens, in the system keyring; without one they last as long as the run.
    vellmo::SecretStore *tokens;
    vellmo::OAuthSignIn::Browser browser;
    std::unique_ptr<vellmo::OAuthSignIn> current;
    QString currentUser; ///< whom `current` signs in, with currentProvider
    Provider currentProvider;
    std::function<void(const QByteArray &)> waiting; ///< the sign-in that waits for a token
    bool tokenAsked = false;
};
