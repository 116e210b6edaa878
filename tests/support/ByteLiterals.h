// Byte strings written as literals in tests, zero bytes included: raw("a\0b") is three bytes,
// where QByteArray("a\0b") would stop at the first zero.
#pragma once

#include <QByteArray>

#include <cstddef>

namespace vellmo::test {

template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

} // namespace vellmo::test
