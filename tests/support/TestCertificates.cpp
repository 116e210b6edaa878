#include "TestCertificates.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#ifndef VELLMO_SCRIPTS_DIR
#error "VELLMO_SCRIPTS_DIR must name the scripts folder (set by tests/CMakeLists.txt)"
#endif

namespace vellmo::test {

namespace {

// Six keys and certificates take about a second; a slow machine gets plenty more.
constexpr int kMakeTimeoutMs = 60000;

} // namespace

TestCertificates::TestCertificates()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vellmo-certs-XXXXXX")))
{
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot make a temporary directory: ") + m_dir->errorString();
        return;
    }
    // bash -c SCRIPT LIB DIR: the script sees the library as $0 and the directory as $1.
    QProcess process;
    process.setProgram(QStringLiteral("bash"));
    process.setArguments({QStringLiteral("-c"), QStringLiteral(". \"$0\" && vellmo_tls_make \"$1\""),
                          QStringLiteral(VELLMO_SCRIPTS_DIR "/lib/tls.sh"), m_dir->path()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kMakeTimeoutMs)) {
        m_error = QStringLiteral("cannot run bash for vellmo_tls_make: ") + process.errorString();
    } else if (!process.waitForFinished(kMakeTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("vellmo_tls_make did not finish within %1 s").arg(kMakeTimeoutMs / 1000);
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("vellmo_tls_make failed (exit %1): %2")
                      .arg(process.exitCode())
                      .arg(QString::fromLocal8Bit(process.readAllStandardError() +
                                                  process.readAllStandardOutput()));
    }
    if (!m_error.isEmpty())
        qWarning().noquote() << "The test certificates could not be made:" << m_error;
}

TestCertificates::~TestCertificates() = default;

const TestCertificates &TestCertificates::Get()
{
    static const TestCertificates certificates;
    return certificates;
}

void TestCertificates::TrustTestCa()
{
    // Setting a CA list ends the on-demand loading of the system's: name them all.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    const QSslCertificate ca = Get().Certificate(QStringLiteral("ca"));
    if (ca.isNull()) {
        qWarning().noquote() << "The test CA cannot be trusted:" << Get().Error();
        return;
    }
    if (!authorities.contains(ca))
        authorities << ca;
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString TestCertificates::Dir() const
{
    return m_dir->path();
}

QString TestCertificates::Path(const QString &fileName) const
{
    return m_dir->filePath(fileName);
}

QSslCertificate TestCertificates::Certificate(const QString &name) const
{
    QFile file(Path(name + QStringLiteral(".pem")));
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(&file, QSsl::Pem);
}

QSslKey TestCertificates::Key(const QString &name) const
{
    QFile file(Path(name + QStringLiteral(".key")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslKey(&file, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

QByteArray TestCertificates::Sha256(const QString &name) const
{
    const QSslCertificate certificate = Certificate(name);
    if (certificate.isNull())
        return {};
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

} // namespace vellmo::test
