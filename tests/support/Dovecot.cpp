#include "Dovecot.h"

#include "TestCertificates.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

#ifndef VELLMO_SCRIPTS_DIR
#error "VELLMO_SCRIPTS_DIR must name the scripts folder (set by tests/CMakeLists.txt)"
#endif

namespace vellmo::test {

namespace {

// Starting waits up to 10 s for the greeting, stopping up to 10 s for the processes.
constexpr int kScriptTimeoutMs = 60000;
// The bound of every wait for the server in Pop3Probe.
constexpr int kProbeWaitMs = 10000;

QString ToQString(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

Dovecot::~Dovecot()
{
    if (m_private && !m_dir.empty())
        RunLibrary({"vellmo_dovecot_remove", m_dir});
}

bool Dovecot::Fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

bool Dovecot::RunLibrary(const std::vector<std::string> &arguments, std::string *output)
{
    // bash -c SCRIPT LIB ARGS...: the script sees the library as $0 and ARGS as "$@".
    QStringList args{QStringLiteral("-c"), QStringLiteral(". \"$0\" && \"$@\""),
                     QStringLiteral(VELLMO_SCRIPTS_DIR "/lib/dovecot.sh")};
    for (const std::string &argument : arguments)
        args << ToQString(argument);
    QProcess process;
    process.setProgram(QStringLiteral("bash"));
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kScriptTimeoutMs))
        return Fail("cannot run bash for " + arguments.front() + ": " +
                    process.errorString().toStdString());
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Fail(arguments.front() + " did not finish within " +
                    std::to_string(kScriptTimeoutMs / 1000) + " s");
    }
    const std::string out = ToStd(process.readAllStandardOutput());
    const std::string err = ToStd(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Fail(arguments.front() + " failed (exit " + std::to_string(process.exitCode()) +
                    "): " + err + out);
    if (output)
        *output = out;
    m_error.clear();
    return true;
}

bool Dovecot::ReadPort()
{
    std::string out;
    if (!RunLibrary({"vellmo_dovecot_port", m_dir}, &out))
        return false;
    char *end = nullptr;
    const unsigned long port = std::strtoul(out.c_str(), &end, 10);
    if (end == out.c_str() || port == 0 || port > 65535)
        return Fail("no port in " + m_dir + "/port: '" + out + "'");
    m_port = static_cast<std::uint16_t>(port);
    return true;
}

void Dovecot::ReadTlsPort()
{
    m_tlsPort = 0;
    std::string out;
    if (!RunLibrary({"vellmo_dovecot_tls_port", m_dir}, &out)) {
        m_error.clear(); // no TLS: not a failure
        return;
    }
    const unsigned long port = std::strtoul(out.c_str(), nullptr, 10);
    if (port > 0 && port <= 65535)
        m_tlsPort = static_cast<std::uint16_t>(port);
}

bool Dovecot::OpenShared()
{
    const QByteArray dir = qgetenv("VELLMO_DOVECOT_DIR");
    if (dir.isEmpty())
        return Fail("VELLMO_DOVECOT_DIR is not set: run the end-to-end tests through ctest, "
                    "whose fixture starts Dovecot, or start one with "
                    "tests/e2e/dovecot-fixture.sh start DIR and set VELLMO_DOVECOT_DIR=DIR");
    m_private = false;
    m_dir = ToStd(dir);
    if (!ReadPort())
        return Fail("the Dovecot of the test fixture is not running in " + m_dir + ": " +
                    m_error);
    return true;
}

bool Dovecot::MakePrivateDir()
{
    if (m_dir.empty()) {
        QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/vellmo-private-XXXXXX"));
        if (!temp.isValid())
            return Fail("cannot make a temporary directory: " + temp.errorString().toStdString());
        temp.setAutoRemove(false); // vellmo_dovecot_remove deletes it
        m_dir = temp.path().toStdString();
        m_private = true;
    } else if (!m_private) {
        return Fail("the shared Dovecot is started by the test fixture, not by a test");
    }
    return true;
}

bool Dovecot::StartPrivate(const std::string &address)
{
    if (!MakePrivateDir())
        return false;
    std::string out;
    m_tlsPort = 0;
    if (!RunLibrary({"vellmo_dovecot_set_address", m_dir, address}))
        return false;
    m_address = address;
    if (!RunLibrary({"vellmo_dovecot_start", m_dir}, &out) || !ReadPort())
        return false;
    ReadTlsPort();
    return true;
}

bool Dovecot::SetMechanisms(const std::string &mechanisms)
{
    return MakePrivateDir() && RunLibrary({"vellmo_dovecot_set_mechanisms", m_dir, mechanisms});
}

bool Dovecot::StartPrivateTls(const std::string &certificate)
{
    if (!MakePrivateDir())
        return false;
    const TestCertificates &certificates = TestCertificates::Get();
    if (!certificates.Error().isEmpty())
        return Fail("no test certificates: " + certificates.Error().toStdString());
    const QString name = ToQString(certificate);
    const QString cert = certificates.Path(name + QStringLiteral(".pem"));
    const QString key = certificates.Path(name + QStringLiteral(".key"));
    if (!QFile::exists(cert) || !QFile::exists(key))
        return Fail("no test certificate named '" + certificate + "'");
    if (m_port != 0 && !Stop())
        return false;
    std::string out;
    if (!RunLibrary({"vellmo_dovecot_set_tls", m_dir, cert.toStdString(), key.toStdString()}) ||
        !RunLibrary({"vellmo_dovecot_start", m_dir}, &out) || !ReadPort())
        return false;
    ReadTlsPort();
    if (m_tlsPort == 0)
        return Fail("Dovecot in " + m_dir + " started without its TLS port");
    return true;
}

bool Dovecot::SetOAuth2(const std::string &introspectionUrl)
{
    return MakePrivateDir() && RunLibrary({"vellmo_dovecot_set_oauth2", m_dir, introspectionUrl});
}

bool Dovecot::Stop()
{
    if (!m_private)
        return Fail("the shared Dovecot is stopped by the test fixture, not by a test");
    m_port = 0;
    m_tlsPort = 0;
    return RunLibrary({"vellmo_dovecot_stop", m_dir});
}

bool Dovecot::SetMailbox(const std::string &user, const std::string &password,
                         const std::vector<std::string> &messages)
{
    if (m_dir.empty())
        return Fail("no Dovecot opened or started");
    QTemporaryDir files;
    if (!files.isValid())
        return Fail("cannot make a temporary directory: " + files.errorString().toStdString());
    std::vector<std::string> fill{"vellmo_dovecot_fill", m_dir, user};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const QString path = files.filePath(QString::number(i + 1) + QStringLiteral(".eml"));
        QFile file(path);
        const std::string &message = messages[i];
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(message.data(), static_cast<qint64>(message.size())) !=
                static_cast<qint64>(message.size()))
            return Fail("cannot write " + path.toStdString() + ": " +
                        file.errorString().toStdString());
        fill.push_back(path.toStdString());
    }
    return RunLibrary({"vellmo_dovecot_add_user", m_dir, user, password}) && RunLibrary(fill);
}

bool Dovecot::Messages(const std::string &user, std::vector<std::string> &messages)
{
    messages.clear();
    std::string out;
    if (!RunLibrary({"vellmo_dovecot_list", m_dir, user}, &out))
        return false;
    const QStringList paths = ToQString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Fail("cannot read " + path.toStdString() + ": " +
                        file.errorString().toStdString());
        messages.push_back(ToStd(file.readAll()));
    }
    return true;
}

std::size_t Dovecot::Pop3Size(const std::string &message)
{
    std::size_t size = message.size();
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r'))
            ++size;
    }
    return size;
}

std::string Dovecot::server() const
{
    return hostText() + ":" + std::to_string(m_port);
}

std::string Dovecot::tlsServer() const
{
    return hostText() + ":" + std::to_string(m_tlsPort);
}

std::string Dovecot::hostText() const
{
    return m_address.find(':') == std::string::npos ? m_address : "[" + m_address + "]";
}

bool Pop3Probe::Connect(std::uint16_t port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QDeadlineTimer deadline(kProbeWaitMs);
    while (m_socket.state() != QAbstractSocket::ConnectedState &&
           m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QSignalSpy changed(&m_socket, &QTcpSocket::stateChanged);
        changed.wait(static_cast<int>(deadline.remainingTime()));
    }
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QByteArray Pop3Probe::LogIn(std::uint16_t port, const QByteArray &user, const QByteArray &password)
{
    if (!Connect(port))
        return "cannot connect: " + m_socket.errorString().toUtf8();
    QByteArray line = ReadLine();
    if (!line.startsWith("+OK"))
        return "greeting: " + line;
    line = Command("USER " + user);
    if (!line.startsWith("+OK"))
        return "USER: " + line;
    line = Command("PASS " + password);
    if (!line.startsWith("+OK"))
        return "PASS: " + line;
    return {};
}

QByteArray Pop3Probe::ReadLine()
{
    QDeadlineTimer deadline(kProbeWaitMs);
    while (!m_socket.canReadLine()) {
        if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return QByteArrayLiteral("<no line>");
        QSignalSpy arrived(&m_socket, &QTcpSocket::readyRead);
        arrived.wait(static_cast<int>(deadline.remainingTime()));
    }
    QByteArray line = m_socket.readLine();
    if (line.endsWith("\r\n"))
        line.chop(2);
    return line;
}

QByteArray Pop3Probe::Command(const QByteArray &command)
{
    m_socket.write(command + "\r\n");
    return ReadLine();
}

QList<QByteArray> Pop3Probe::ReadBody()
{
    QList<QByteArray> lines;
    for (QByteArray line = ReadLine(); line != "."; line = ReadLine()) {
        lines << line;
        if (line == "<no line>")
            break;
    }
    return lines;
}

bool Pop3Probe::WaitClosed()
{
    QDeadlineTimer deadline(kProbeWaitMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QSignalSpy closed(&m_socket, &QTcpSocket::disconnected);
        closed.wait(static_cast<int>(deadline.remainingTime()));
    }
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

} // namespace vellmo::test
