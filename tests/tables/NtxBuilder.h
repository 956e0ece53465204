#pragma once

// Hand-built Clipper NTX files, laid out the way other xBase tools write
// them (bulk-built full leaves, root as the last page, permuted offset
// tables, garbage in the pointer-only last item), and damaged on purpose.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <utility>

namespace testdata {

// Clipper's text form of a numeric key (zero-filled, negatives complemented).
QByteArray clipperNumericKey(double value, int keySize, int decimals);

struct NtxItem {
    std::uint32_t child = 0; // byte offset of the page with the smaller keys
    std::uint32_t recno = 0;
    QByteArray key;
};

struct NtxPage {
    QList<NtxItem> items;
    std::uint32_t lastChild = 0; // child of the pointer-only item n
    bool garbageInLast = false; // stale record number and key bytes in item n
    bool permuted = false; // offset table in reverse slot order
    std::optional<int> countOverride;
    std::optional<int> firstOffsetOverride; // offset table entry 0
};

struct NtxFile {
    QByteArray expression;
    int keySize = 10;
    int decimals = 0;
    int maxItems = 0; // 0: Harbour's formula
    int halfPage = 0; // 0: maxItems / 2
    std::uint32_t root = 0; // byte offset; 0: the last page
    std::uint16_t signature = 6;
    QList<NtxPage> pages; // page i at offset 1024 * (i + 1)

    static int harbourMaxItems(int keySize);
    int effectiveMax() const { return maxItems ? maxItems : harbourMaxItems(keySize); }
    QByteArray header() const;
    QByteArray page(int index) const;
    QByteArray bytes() const;
};

// A two- or three-level bulk-built tree over sorted (key, recno) entries.
NtxFile bulkBuild(const QByteArray& expression, int keySize, int decimals,
                  const QList<std::pair<QByteArray, std::uint32_t>>& sorted);

} // namespace testdata
