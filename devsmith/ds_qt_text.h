// Conversions between the device editor's 8-bit strings and Qt's strings, one byte a Latin-1
// character.
#pragma once

#include <QString>
#include <string>

namespace jx::devsmith {

// The text up to its first NUL.
inline QString L1(const std::string& s) { return QString::fromLatin1(s.c_str()); }
inline std::string Text(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace jx::devsmith
