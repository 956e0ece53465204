#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace tables {

enum class CodePage : std::uint8_t { Cp437, Cp850, Cp1252 };

// The code page a table's header announces: version byte 0x07/0x87 or
// language byte 0x03 mean Windows ANSI (1252), 0x01 means 437, anything else
// (0x02, 0, unknown) is read as 850.
CodePage codePageFromHeader(std::uint8_t version, std::uint8_t languageByte);
// The language byte we write: 0x02 for 850, 0x03 for 1252, 0x01 for 437.
std::uint8_t languageByteFor(CodePage cp);

QString decode(CodePage cp, const char* bytes, qsizetype length);
// Characters the code page cannot hold become '?'.
QByteArray encode(CodePage cp, const QString& text);

// Byte translation from one code page to another (identity when equal).
std::array<std::uint8_t, 256> translationTable(CodePage from, CodePage to);

} // namespace tables
