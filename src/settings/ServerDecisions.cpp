#include "settings/ServerDecisions.h"

#include <cctype>

namespace vellmo {

namespace {

constexpr char kCertificates[] = "certificates";
constexpr char kUnencrypted[] = "unencrypted";
constexpr char kTls[] = "tls";

} // namespace

std::string decisionKey(const std::string &server)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (const char c : server) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '.' || c == '-' || c == '_' || c == ':') {
            key += c;
        } else {
            key += '%';
            key += kHex[byte >> 4];
            key += kHex[byte & 15];
        }
    }
    return key;
}

std::string hostOfServer(const std::string &server)
{
    const std::size_t colon = server.rfind(':');
    return colon == std::string::npos ? server : server.substr(0, colon);
}

std::string trustedCertificate(const IniFile &file, const std::string &server)
{
    const std::string trusted = file.readString(kCertificates, decisionKey(hostOfServer(server)), "");
    return trusted.empty() ? file.readString(kCertificates, decisionKey(server), "") : trusted;
}

void trustCertificate(IniFile &file, const std::string &server, const std::string &fingerprint)
{
    std::vector<IniFile::KeyValue> values{{decisionKey(hostOfServer(server)), fingerprint}};
    // The host's entry replaces what an older version kept for this one port.
    if (!file.readString(kCertificates, decisionKey(server), "").empty())
        values.emplace_back(decisionKey(server), "");
    file.writeStrings(kCertificates, values);
}

bool knownTlsServer(const IniFile &file, const std::string &server)
{
    return file.readString(kTls, decisionKey(hostOfServer(server)), "") == "1"
           || !trustedCertificate(file, server).empty();
}

void rememberTlsServer(IniFile &file, const std::string &server)
{
    file.writeString(kTls, decisionKey(hostOfServer(server)), "1");
}

std::optional<bool> unencryptedLoginAnswer(const IniFile &file, const std::string &server)
{
    const std::string value = file.readString(kUnencrypted, decisionKey(server), "");
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

void rememberUnencryptedLoginAnswer(IniFile &file, const std::string &server, bool allowed)
{
    file.writeString(kUnencrypted, decisionKey(server), allowed ? "1" : "0");
}

} // namespace vellmo
