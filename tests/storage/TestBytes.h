#pragma once

#include <QByteArray>

namespace pw::test {

// A 32-bit little-endian word, as SWF headers and project files store them.
inline QByteArray U32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

} // namespace pw::test
