/*
 * Turns single-byte text into Unicode and back for three code pages, and byte into byte between
 * two of them. Bytes below 0x80 stand for themselves in all three, so only the upper 128 go
 * through a table: decoding indexes it with the byte minus 0x80, encoding looks the character up
 * in a reverse map. Both directions give exactly one byte per UTF-16 unit, so lengths never
 * change.
 */
#include "tables/CodePage.h"

#include "tables/CodePageTables.h"

#include <unordered_map>

namespace tables {

namespace {

const char16_t* highHalf(CodePage cp)
{
    switch (cp) {
    case CodePage::Cp437: return cptab::cp437High;
    case CodePage::Cp850: return cptab::cp850High;
    case CodePage::Cp1252: return cptab::cp1252High;
    }
    return cptab::cp850High;
}

struct ReverseMap {
    std::unordered_map<char16_t, std::uint8_t> map;
    explicit ReverseMap(CodePage cp)
    {
        const char16_t* high = highHalf(cp);
        // emplace keeps the first entry, so a character listed twice is encoded as the lower byte.
        for (int i = 0; i < 128; ++i)
            map.emplace(high[i], static_cast<std::uint8_t>(128 + i));
    }
};

const ReverseMap& reverse(CodePage cp)
{
    // All three maps are built on the first call, whichever page is asked for, and then shared.
    static const ReverseMap r437(CodePage::Cp437), r850(CodePage::Cp850), r1252(CodePage::Cp1252);
    switch (cp) {
    case CodePage::Cp437: return r437;
    case CodePage::Cp1252: return r1252;
    case CodePage::Cp850: break;
    }
    return r850;
}

} // namespace

CodePage codePageFromHeader(std::uint8_t version, std::uint8_t languageByte)
{
    // The version byte outranks the language byte: version 0x07 with language 0x01 gives Cp1252,
    // not Cp437.
    if (version == 0x07 || version == 0x87 || languageByte == 0x03 || languageByte == 0x57)
        return CodePage::Cp1252;
    if (languageByte == 0x01)
        return CodePage::Cp437;
    return CodePage::Cp850;
}

std::uint8_t languageByteFor(CodePage cp)
{
    switch (cp) {
    case CodePage::Cp437: return 0x01;
    case CodePage::Cp850: return 0x02;
    case CodePage::Cp1252: return 0x03;
    }
    return 0x02;
}

QString decode(CodePage cp, const char* bytes, qsizetype length)
{
    const char16_t* high = highHalf(cp);
    QString out(length, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(high[b - 0x80]);
    }
    return out;
}

QByteArray encode(CodePage cp, const QString& text)
{
    const auto& rev = reverse(cp).map;
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is two units here and so becomes two question marks.
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            d[i] = static_cast<char>(u);
        } else {
            const auto it = rev.find(u);
            d[i] = it == rev.end() ? '?' : static_cast<char>(it->second);
        }
    }
    return out;
}

std::array<std::uint8_t, 256> translationTable(CodePage from, CodePage to)
{
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(b);
    // Equal pages return before the lookup, so even a byte whose character is missing or doubled
    // in the table stays itself.
    if (from == to)
        return t;
    const char16_t* high = highHalf(from);
    const auto& rev = reverse(to).map;
    for (int b = 128; b < 256; ++b) {
        const auto it = rev.find(high[b - 128]);
        t[b] = it == rev.end() ? static_cast<std::uint8_t>('?') : it->second;
    }
    return t;
}

} // namespace tables
