#include "ui/main/SignInControls.h"

#include "secrets/SecretStore.h"
#include "session/Pop3Session.h"
#include "text/DisplayText.h"
#include "ui/main/ProviderFill.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

using vellmo::SignInMethod;

SignInControls::SignInControls(QComboBox *methodBox, QPushButton *signInButton, QLineEdit *userEdit,
                               QLineEdit *passwordEdit, QLineEdit *serverEdit, vellmo::Pop3Session &pop3,
                               QObject *parent)
    : QObject(parent), choice(methodBox), button(signInButton), user(userEdit), password(passwordEdit),
      server(serverEdit), session(pop3), tokens(new vellmo::SecretStore(this))
{
    connect(choice, &QComboBox::currentIndexChanged, this, [this] {
        showMethod();
        emit changed();
    });
    connect(button, &QPushButton::clicked, this, &SignInControls::signInWithBrowser);
    connect(&session, &vellmo::Pop3Session::tokenRefused, this, &SignInControls::tokenRefused);
    showMethod();
}

void SignInControls::followProvider(ProviderFill *fill)
{
    connect(fill, &ProviderFill::signInSuggested, this, [this](const SignInSuggestion &suggested) {
        const auto &ways = suggested.methods;
        if (!suggested.provider.isEmpty() && std::find(ways.begin(), ways.end(), method()) == ways.end())
            setMethod(suggested.method);
    });
}

void SignInControls::showForPasswordOnly(QWidget *widget)
{
    passwordOnly = widget;
    showMethod();
}

SignInControls::~SignInControls() = default;

void SignInControls::setBrowser(vellmo::OAuthSignIn::Browser open)
{
    browser = std::move(open);
    if (current)
        current->setBrowser(browser);
}

SignInMethod SignInControls::method() const
{
    return choice->currentIndex() == 1 ? SignInMethod::OAuth2 : SignInMethod::Password;
}

void SignInControls::setMethod(SignInMethod method)
{
    choice->setCurrentIndex(method == SignInMethod::OAuth2 ? 1 : 0);
}

void SignInControls::showMethod()
{
    const bool oauth = method() == SignInMethod::OAuth2;
    button->setVisible(oauth);
    if (passwordOnly)
        passwordOnly->setVisible(!oauth);
    // The password has nothing to say for an account that signs in with its provider.
    password->setEnabled(!oauth);
    password->setPlaceholderText(oauth ? QStringLiteral("Not needed with OAuth2") : QString());
}

bool SignInControls::canConnect() const
{
    const bool named = !user->text().isEmpty() && !server->text().isEmpty();
    return named && (method() == SignInMethod::OAuth2 || !password->text().isEmpty());
}

QString SignInControls::tokenKey() const
{
    return vellmo::SecretStore::refreshTokenKey(currentProvider.id, currentUser);
}

vellmo::OAuthSignIn *SignInControls::signInFor()
{
    QString why;
    std::optional<Provider> provider = providers ? providers(user->text(), server->text(), &why) : std::nullopt;
    if (!provider) {
        session.report().error(why.isEmpty() ? QByteArray("No OAuth2 provider is known for this account")
                                             : why.toUtf8());
        return nullptr;
    }
    if (current && provider->id == currentProvider.id && user->text() == currentUser)
        return current.get();
    if (current)
        current.release()->deleteLater(); // it may be the sender of what runs now
    currentUser = user->text();
    currentProvider = *provider;
    tokenAsked = false;
    current = std::make_unique<vellmo::OAuthSignIn>(provider->oauth);
    current->setLoginHint(user->text());
    if (browser)
        current->setBrowser(browser);
    vellmo::OAuthSignIn *made = current.get();
    connect(made, &vellmo::OAuthSignIn::accessTokenReady, this, &SignInControls::tokenReady);
    // A new refresh token replaces the one kept; an empty one (refused by the provider) goes.
    connect(made, &vellmo::OAuthSignIn::refreshTokenChanged, this, [this](const QString &token) {
        const auto ignore = [](vellmo::SecretStore::Outcome) {};
        if (token.isEmpty())
            tokens->remove(tokenKey(), ignore);
        else
            tokens->write(tokenKey(), token.toUtf8(), ignore);
    });
    connect(made, &vellmo::OAuthSignIn::signInNeeded, this, &SignInControls::askToSignIn);
    connect(made, &vellmo::OAuthSignIn::failed, this, [this](const QString &reason) {
        waiting = nullptr;
        session.report().error(("Sign-in with " + currentProvider.oauth.name + " failed: " + reason).toUtf8());
        emit changed();
    });
    return made;
}

void SignInControls::withSecret(std::function<void(const QByteArray &secret)> signIn)
{
    session.setSignInMethod(method());
    if (method() == SignInMethod::Password) {
        signIn(QByteArray::fromStdString(fieldBytes(password->text())));
        return;
    }
    vellmo::OAuthSignIn *auth = signInFor();
    if (!auth)
        return;
    waiting = std::move(signIn);
    session.report().status("Getting an access token from " + currentProvider.oauth.name.toUtf8() + "...");
    // The refresh token kept from an earlier run is read once, before the first request.
    if (!tokenAsked && auth->refreshToken().isEmpty()) {
        tokenAsked = true;
        QPointer<vellmo::OAuthSignIn> asked(auth);
        tokens->read(tokenKey(), [this, asked](vellmo::SecretStore::Outcome outcome, const QByteArray &token) {
            if (!asked || asked != current.get())
                return; // the account changed meanwhile
            if (outcome == vellmo::SecretStore::Outcome::Done && !token.isEmpty())
                asked->setRefreshToken(QString::fromUtf8(token));
            asked->requestAccessToken();
        });
        return;
    }
    tokenAsked = true;
    auth->requestAccessToken();
}

void SignInControls::signInWithBrowser()
{
    vellmo::OAuthSignIn *auth = signInFor();
    if (!auth || auth->isSigningIn())
        return;
    tokenAsked = true; // what the browser brings replaces what the keyring held
    session.report().status("Signing in with " + currentProvider.oauth.name.toUtf8() + " in your browser...");
    auth->signIn();
}

void SignInControls::tokenRefused()
{
    if (current)
        current->forgetAccessToken();
    button->setFocus();
}

void SignInControls::tokenReady(const QByteArray &token)
{
    if (auto signIn = std::exchange(waiting, nullptr)) {
        signIn(token);
    } else {
        session.report().status("Signed in with " + currentProvider.oauth.name.toUtf8());
    }
    emit changed();
}

void SignInControls::askToSignIn(const QString &why)
{
    waiting = nullptr;
    session.report().error((why.trimmed() + QStringLiteral(" Press Sign in... to sign in with ")
                            + currentProvider.oauth.name + QLatin1Char('.'))
                               .toUtf8());
    button->setFocus();
    emit changed();
}
