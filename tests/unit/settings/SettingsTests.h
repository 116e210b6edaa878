// What the settings tests share: the settings as one line, for comparing whole loads.
#pragma once

#include "StdStrings.h"
#include "settings/Settings.h"

#include <QTest>

namespace vellmo::test::settings {

// The settings as one line, for comparing whole loads.
inline QByteArray describe(const Settings &s)
{
    const auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
    return "saveUser=" + flag(s.saveUser) + " user=[" + Bytes(s.user) + "] savePassword=" + flag(s.savePassword)
           + " password=[" + Bytes(s.password).toHex() + "] saveServer=" + flag(s.saveServer) + " server=["
           + Bytes(s.server) + "] getHeaders=" + flag(s.getHeaders) + " gridLines=" + flag(s.gridLines);
}

} // namespace vellmo::test::settings
