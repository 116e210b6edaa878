#include "settings/ServerDecisions.h"

#include <cctype>

namespace vellmo {

namespace {

constexpr char kCertificates[] = "certificates";
constexpr char kUnencrypted[] = "unencrypted";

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

std::string trustedCertificate(const IniFile &file, const std::string &server)
{
    return file.readString(kCertificates, decisionKey(server), "");
}

void trustCertificate(IniFile &file, const std::string &server, const std::string &fingerprint)
{
    file.writeString(kCertificates, decisionKey(server), fingerprint);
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
