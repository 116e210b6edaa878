#include "net/Tls.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <array>
#include <utility>

namespace vellmo {

namespace {

constexpr std::array<std::pair<std::int32_t, const char *>, 14> kTlsTexts{{
    {kTlsExpired, "Certificate has expired"},
    {kTlsNotYetValid, "Certificate is not valid yet"},
    {kTlsWrongHost, "Certificate is for another host name"},
    {kTlsUnknownIssuer, "Certificate is issued by an unknown authority"},
    {kTlsSelfSigned, "Certificate is self-signed"},
    {kTlsChanged, "Certificate has changed since it was trusted"},
    {kTlsInvalid, "Certificate is not valid"},
    {kTlsHandshakeFailed, "TLS handshake failed"},
    {kTlsNotSpoken, "Server does not speak TLS on this port"},
    {kTlsNoGreeting, "Server sent no greeting; it may expect TLS on this port"},
    {kTlsUnavailable, "TLS is not available on this system"},
    {kTlsNoStls, "Server does not offer STLS"},
    {kTlsStlsRefused, "Server refused STLS"},
    {kTlsDowngraded, "Server refused the encryption it used before; someone may be interfering with the "
                     "connection (possible attack). Password not sent"},
}};

} // namespace

bool isTlsError(std::int32_t code)
{
    return !tlsErrorText(code).empty();
}

std::string tlsErrorText(std::int32_t code)
{
    for (const auto &[known, text] : kTlsTexts) {
        if (known == code)
            return text;
    }
    return {};
}

bool isCertificateError(std::int32_t code)
{
    return code >= kTlsExpired && code <= kTlsInvalid;
}

QByteArray certificateFingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QByteArray text;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (i > 0)
            text += ':';
        text += hex.mid(i, 2);
    }
    return text;
}

CertificateInfo describeCertificate(const QSslCertificate &certificate)
{
    CertificateInfo info;
    if (certificate.isNull())
        return info;
    const auto name = [](const QStringList &common, const QStringList &organisation) {
        return (common + organisation).join(QStringLiteral(", "));
    };
    info.subject = name(certificate.subjectInfo(QSslCertificate::CommonName),
                        certificate.subjectInfo(QSslCertificate::Organization));
    info.issuer = name(certificate.issuerInfo(QSslCertificate::CommonName),
                       certificate.issuerInfo(QSslCertificate::Organization));
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        info.names << it.value();
    info.validFrom = certificate.effectiveDate();
    info.validUntil = certificate.expiryDate();
    info.sha256 = certificateFingerprint(certificate);
    return info;
}

int trustCertificateAuthorities(const QString &pemFile)
{
    const QList<QSslCertificate> added = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (added.isEmpty())
        return 0;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return static_cast<int>(added.size());
}

} // namespace vellmo
