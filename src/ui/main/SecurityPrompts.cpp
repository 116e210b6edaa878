#include "ui/main/SecurityPrompts.h"

#include "session/Pop3Session.h"
#include "settings/IniFile.h"
#include "settings/ServerDecisions.h"
#include "text/DisplayText.h"
#include "ui/widgets/ErrorBox.h"

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

using namespace vellmo;

namespace {

// The host of a server key ("host:port"), shown to the user as text from outside.
QString hostOf(const QByteArray &server)
{
    return oneLineText(displayText(hostOfServer(server.toStdString())));
}

QString dateText(const QDateTime &when)
{
    return QLocale().toString(when.toLocalTime(), QLocale::LongFormat);
}

QString certificateDetails(const CertificateInfo &certificate)
{
    const auto shown = [](const QString &text) { return oneLineText(text); };
    QStringList lines;
    lines << QStringLiteral("Subject: %1").arg(shown(certificate.subject));
    lines << QStringLiteral("Issuer: %1").arg(shown(certificate.issuer));
    if (!certificate.names.isEmpty())
        lines << QStringLiteral("Valid for: %1").arg(shown(certificate.names.join(QStringLiteral(", "))));
    lines << QStringLiteral("Valid from: %1").arg(dateText(certificate.validFrom));
    lines << QStringLiteral("Valid until: %1").arg(dateText(certificate.validUntil));
    lines << QStringLiteral("SHA-256 fingerprint: %1").arg(QString::fromLatin1(certificate.sha256));
    return lines.join(QLatin1Char('\n'));
}

// A question with a button that does it and Cancel, Cancel being the default.
bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &details, const QString &doIt)
{
    QMessageBox box(icon, QStringLiteral("Vellmo"), text, QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setInformativeText(details);
    // Host names and certificate fields come from outside: never rich text, never a link.
    makePlainText(box);
    box.button(QMessageBox::Yes)->setText(doIt);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace

SecurityPrompts::SecurityPrompts(Pop3Session &pop3, QWidget *parentWindow, std::string path)
    : QObject(parentWindow), session(pop3), window(parentWindow), settingsPath(std::move(path))
{
    // Asked once the event that brought the news is over, not from inside it.
    connect(&session, &Pop3Session::certificateRefused, this, &SecurityPrompts::askAboutCertificate,
            Qt::QueuedConnection);
    connect(&session, &Pop3Session::unencryptedLoginQuestion, this, &SecurityPrompts::askAboutUnencryptedLogin,
            Qt::QueuedConnection);
    connect(&session, &Pop3Session::tlsEstablished, this, &SecurityPrompts::rememberTls);
}

SecurityOptions SecurityPrompts::optionsFor(const ServerEndpoint &server, Security chosen) const
{
    SecurityOptions options;
    options.security = chosen;
    if (server.problem == ServerEndpoint::Problem::InvalidPort)
        return options;
    const std::string key = server.key();
    const IniFile file(settingsPath);
    options.trustedFingerprint = QByteArray::fromStdString(trustedCertificate(file, key));
    options.tlsExpected = knownTlsServer(file, key);
    // "Send Unencrypted" holds only for a server never seen with TLS.
    if (!options.tlsExpected)
        options.sendUnencrypted = unencryptedLoginAnswer(file, key);
    return options;
}

template <typename Change>
bool SecurityPrompts::store(Change change)
{
    try {
        IniFile file(settingsPath);
        change(file);
        return true;
    } catch (const std::exception &e) {
        showErrorBox(window, displayText(e.what()));
        return false;
    }
}

void SecurityPrompts::askAboutCertificate(const QByteArray &server, const TlsFailure &failure)
{
    const QString host = hostOf(server);
    const bool changed = failure.code == kTlsChanged;
    QString reason = QString::fromStdString(tlsErrorText(failure.code));
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower(); // inside a sentence
    const QString text =
        changed ? QStringLiteral("WARNING: the certificate of %1 has changed since you trusted it.\n"
                                 "Someone may be intercepting the connection. Trust the new certificate only "
                                 "if you know why it changed.")
                      .arg(host)
                : QStringLiteral("The certificate of %1 could not be verified: %2.\n"
                                 "Trust it only if you know it is the server's own certificate.")
                      .arg(host, reason);
    if (!ask(window, changed ? QMessageBox::Critical : QMessageBox::Warning, text,
             certificateDetails(failure.certificate),
             changed ? QStringLiteral("Trust the New Certificate") : QStringLiteral("Trust This Certificate")))
        return;
    const std::string fingerprint = failure.certificate.sha256.toStdString();
    if (store([&](IniFile &file) { trustCertificate(file, server.toStdString(), fingerprint); }))
        emit certificateTrusted();
}

void SecurityPrompts::askAboutUnencryptedLogin(const QByteArray &server)
{
    const bool allowed =
        ask(window, QMessageBox::Warning,
            QStringLiteral("%1 offers no encryption: your password will be sent unencrypted, readable on "
                           "every network on the way.")
                .arg(hostOf(server)),
            QStringLiteral("Your answer is remembered for this server. Choose \"Security\" None to send "
                           "passwords unencrypted without being asked."),
            QStringLiteral("Send Unencrypted"));
    store([&](IniFile &file) { rememberUnencryptedLoginAnswer(file, server.toStdString(), allowed); });
    session.answerUnencryptedLogin(allowed);
}

void SecurityPrompts::rememberTls(const QByteArray &server)
{
    const std::string key = server.toStdString();
    if (!knownTlsServer(IniFile(settingsPath), key))
        store([&](IniFile &file) { rememberTlsServer(file, key); });
}
