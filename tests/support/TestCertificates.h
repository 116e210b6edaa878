// The throwaway certificates of scripts/lib/tls.sh, made once per test process in a temporary
// directory that lasts until the process ends. Names (without ".pem" / ".key"):
//   "ca"           the "Vellmo Test CA"
//   "server"       by the CA, valid now, for 127.0.0.1 and localhost
//   "expired"      by the CA, same names, valid only in the past
//   "wronghost"    by the CA, valid now, only for wrong-host.example.org
//   "selfsigned"   self-signed, valid now, for 127.0.0.1 and localhost
//   "selfsigned2"  another self-signed one with the same names
//
//     const TestCertificates &certificates = TestCertificates::Get();
//     QVERIFY2(certificates.Error().isEmpty(), qPrintable(certificates.Error()));
//     TestCertificates::TrustTestCa(); // connections made afterwards accept "server"
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace vellmo::test {

class TestCertificates {
public:
    // The set, made at the first call. When openssl fails, Error() says why (and the
    // reason is logged once); the paths then name files that do not exist.
    static const TestCertificates &Get();

    // Adds the test CA to the certificate authorities of the process's default TLS
    // configuration (the system's stay; the system's store is not touched), so that every
    // connection made afterwards trusts certificates the CA signed.
    static void TrustTestCa();

    // Why the certificates could not be made; empty when they were.
    const QString &Error() const { return m_error; }
    // The directory that holds the files.
    QString Dir() const;
    // A file of the set by its file name: "server.pem", "server.key", "ca.pem"...
    QString Path(const QString &fileName) const;
    // The certificate NAME.pem and the key NAME.key (null when unreadable).
    QSslCertificate Certificate(const QString &name) const;
    QSslKey Key(const QString &name) const;
    // The SHA-256 digest of the certificate's DER form as upper-case hex pairs joined by
    // ":" ("AB:CD:..."); empty when the certificate is unreadable.
    QByteArray Sha256(const QString &name) const;

    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;
    ~TestCertificates();

private:
    TestCertificates();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
};

} // namespace vellmo::test
