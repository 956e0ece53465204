/*
 * Builds Clipper NTX index files in memory, as a 1024-byte header followed by 1024-byte pages.
 * bulkBuild packs sorted keys into leaves and a root and returns an NtxFile, whose fields a test
 * can still change before bytes() lays them out. Child pointers are byte offsets that follow from
 * a page's place in the list, so pages must not be reordered once they are linked. Header and
 * pages take their item limit from effectiveMax(), which keeps the two in step.
 */
#include "tests/tables/NtxBuilder.h"

#include <cmath>
#include <stdexcept>

namespace testdata {

// Makes numbers sort as text. For -42 in 10 columns, blank filling and then zero filling give
// 0000000-42, the minus becomes 0, and each digit d becomes the character 44 - d: eight commas,
// then ( and *. All of these lie below '0', so negatives sort before positives, and larger digits
// sort lower. A number too wide for the key becomes all stars.
QByteArray clipperNumericKey(double value, int keySize, int decimals)
{
    QByteArray s = QByteArray::number(value, 'f', decimals);
    if (s.size() > keySize)
        return QByteArray(keySize, '*');
    s = QByteArray(keySize - s.size(), ' ') + s;
    for (char& c : s) {
        if (c != ' ')
            break;
        c = '0';
    }
    if (s.contains('-')) {
        s.replace('-', '0');
        for (char& c : s)
            if (c >= '0' && c <= '9')
                c = char(44 - (c - '0'));
    }
    return s;
}

namespace {

void put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// Of 1024 bytes, 2 hold the count; each item takes key + 8 bytes and a 2-byte offset, and one item
// is kept for the last pointer. Key size 10 gives 1022 / 20 - 1 = 50; key size 20 gives 33, made
// even as 32.
int NtxFile::harbourMaxItems(int keySize)
{
    int m = 1022 / (keySize + 10) - 1;
    if (m > 2 && (m & 1))
        --m;
    return m;
}

QByteArray NtxFile::header() const
{
    QByteArray h(1024, '\0');
    const int max = effectiveMax();
    put16(h, 0, signature);
    put16(h, 2, 1);
    put32(h, 4, root ? root : std::uint32_t(1024 * pages.size()));
    put32(h, 8, 0);
    put16(h, 12, keySize + 8);
    put16(h, 14, keySize);
    put16(h, 16, decimals);
    put16(h, 18, max);
    put16(h, 20, halfPage ? halfPage : max / 2);
    for (int i = 0; i < expression.size() && i < 255; ++i)
        h[22 + i] = expression[i];
    return h;
}

QByteArray NtxFile::page(int index) const
{
    const NtxPage& p = pages.at(index);
    const int max = effectiveMax();
    const int itemSize = keySize + 8;
    QByteArray b(1024, '\0');
    const int n = int(p.items.size());
    if (n > max)
        throw std::logic_error("page overfull");
    put16(b, 0, p.countOverride ? *p.countOverride : n);
    // Items start behind the count and the max + 1 offsets: at byte 104 for a maximum of 50.
    const int first = 2 + 2 * (max + 1);
    // slot s holds entry order[s]; the offset table names each entry's slot
    for (int e = 0; e <= max; ++e) {
        const int slot = p.permuted ? max - e : e;
        put16(b, 2 + 2 * e, first + slot * itemSize);
    }
    if (p.firstOffsetOverride)
        put16(b, 2, *p.firstOffsetOverride);
    // Works out the place again instead of reading the table, so a damaged first offset leaves the
    // items where they belong.
    auto slotAt = [&](int e) { return first + (p.permuted ? max - e : e) * itemSize; };
    for (int e = 0; e < n; ++e) {
        const int at = slotAt(e);
        put32(b, at, p.items[e].child);
        put32(b, at + 4, p.items[e].recno);
        QByteArray k = p.items[e].key.leftJustified(keySize, ' ', true);
        b.replace(at + 8, keySize, k);
    }
    // Entry n carries just the pointer to the page with the keys above the last item.
    const int last = slotAt(n);
    put32(b, last, p.lastChild);
    if (p.garbageInLast) {
        put32(b, last + 4, 77);
        b.replace(last + 8, keySize, QByteArray(keySize, '!'));
    }
    return b;
}

QByteArray NtxFile::bytes() const
{
    QByteArray out = header();
    for (int i = 0; i < pages.size(); ++i)
        out += page(i);
    return out;
}

NtxFile bulkBuild(const QByteArray& expression, int keySize, int decimals,
                  const QList<std::pair<QByteArray, std::uint32_t>>& sorted)
{
    NtxFile f;
    f.expression = expression;
    f.keySize = keySize;
    f.decimals = decimals;
    const int max = f.effectiveMax();
    // Leaves of max keys with one separator after each but the last; the
    // separators go to the root (two levels are enough for the test sizes).
    QList<NtxItem> separators;
    int i = 0;
    const int n = int(sorted.size());
    // With a maximum of 50, 120 keys become leaves of 50, 50 and 18 with two separators between
    // them.
    while (i < n) {
        NtxPage leaf;
        leaf.permuted = f.pages.size() % 2 == 1;
        const int take = std::min(max, n - i);
        for (int k = 0; k < take; ++k, ++i)
            leaf.items.append({0, sorted[i].second, sorted[i].first});
        f.pages.append(leaf);
        if (i < n) {
            // The leaf is already appended, so 1024 * size is its own offset: the left child of
            // this separator.
            separators.append({std::uint32_t(1024 * f.pages.size()), sorted[i].second, sorted[i].first});
            ++i;
        }
    }
    if (separators.size() > max)
        throw std::logic_error("too many keys for two levels");
    if (!separators.isEmpty()) {
        NtxPage root;
        root.items = separators;
        root.garbageInLast = true;
        // the root's last child is the page after the last separator
        root.lastChild = std::uint32_t(1024 * f.pages.size());
        if (root.items.last().child == root.lastChild) {
            // the separator was the last entry: it has no right page
            throw std::logic_error("entry count leaves an empty right leaf");
        }
        f.pages.append(root);
    }
    return f;
}

} // namespace testdata
