// Readable Qt Test failure messages for byte strings and lists of them: QCOMPARE prints
// std::string and std::vector<std::string> values through these.
#pragma once

#include <QDebug>

#include <string>

// Found through the QDebug argument, so QCOMPARE's printing picks it up. Bytes outside
// printable ASCII are shown escaped (\r, \n, \t, \xNN).
inline QDebug operator<<(QDebug debug, const std::string &text)
{
    QByteArray shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '"' || c == '\\')
            shown += QByteArray("\\") + c;
        else if (byte < 32 || byte >= 127)
            shown += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            shown += c;
    }
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << '"' << QString::fromLatin1(shown) << '"';
    return debug;
}

#include <QByteArrayList>

#include <vector>

namespace vellmo::test {

// Data-table columns hold bytes as QByteArray; the session speaks std::string.
inline std::string Std(const QByteArray &bytes) { return bytes.toStdString(); }
// And back, every byte kept (zero bytes too), for comparing with a column.
inline QByteArray Bytes(const std::string &text) { return QByteArray::fromStdString(text); }
inline std::vector<std::string> StdLines(const QByteArrayList &lines)
{
    std::vector<std::string> result;
    for (const QByteArray &line : lines)
        result.push_back(line.toStdString());
    return result;
}

} // namespace vellmo::test
