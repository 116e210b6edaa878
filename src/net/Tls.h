// What the program knows of an encrypted connection and of a certificate it was shown, and
// the codes of TLS failures. The codes sit beside the socket errors' (12001 and up) and are
// shown the same way: "12001: Certificate has expired".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QSslCertificate;

namespace vellmo {

constexpr std::int32_t kTlsExpired = 12001;
constexpr std::int32_t kTlsNotYetValid = 12002;
constexpr std::int32_t kTlsWrongHost = 12003;
constexpr std::int32_t kTlsUnknownIssuer = 12004;
constexpr std::int32_t kTlsSelfSigned = 12005;
constexpr std::int32_t kTlsChanged = 12006;        ///< not the certificate trusted for the server
constexpr std::int32_t kTlsInvalid = 12007;        ///< any other problem of the certificate
constexpr std::int32_t kTlsHandshakeFailed = 12010;
constexpr std::int32_t kTlsNotSpoken = 12011;      ///< plain text where TLS was expected
constexpr std::int32_t kTlsNoGreeting = 12012;     ///< silence where a plain greeting was expected
constexpr std::int32_t kTlsUnavailable = 12013;    ///< no TLS library on this system
constexpr std::int32_t kTlsNoStls = 12014;         ///< STLS required, not offered
constexpr std::int32_t kTlsStlsRefused = 12015;    ///< STLS offered, then refused
constexpr std::int32_t kTlsDowngraded = 12016;     ///< no TLS from a server that has spoken TLS before

// Whether the code is one of the TLS codes above, and its text ("" for other codes).
bool isTlsError(std::int32_t code);
std::string tlsErrorText(std::int32_t code);
// Whether the failure is the certificate's, which the user may decide to trust.
bool isCertificateError(std::int32_t code);

// A certificate as the user is shown it.
struct CertificateInfo {
    QString subject;
    QString issuer;
    QStringList names;     ///< the host names and addresses it is valid for
    QDateTime validFrom;
    QDateTime validUntil;
    QByteArray sha256;     ///< "AB:CD:..." (32 pairs)

    bool isNull() const { return sha256.isEmpty(); }
};

CertificateInfo describeCertificate(const QSslCertificate &certificate);
// The SHA-256 digest of the certificate's DER form as upper-case hex pairs joined by ":".
QByteArray certificateFingerprint(const QSslCertificate &certificate);

// An established encryption, for the log and the status bar.
struct TlsInfo {
    QString protocol;  ///< "TLS 1.3"
    QString cipher;    ///< "TLS_AES_256_GCM_SHA384"
    CertificateInfo certificate;
};

// A failed start of TLS. The connection is closed.
struct TlsFailure {
    std::int32_t code = 0;
    CertificateInfo certificate; ///< the server's certificate, when one was seen
};

// Adds the certificate authorities in a PEM file to those of the system, for every connection
// made afterwards. Returns how many certificates the file held (0: nothing was changed).
int trustCertificateAuthorities(const QString &pemFile);

} // namespace vellmo

Q_DECLARE_METATYPE(vellmo::TlsInfo)
Q_DECLARE_METATYPE(vellmo::TlsFailure)
