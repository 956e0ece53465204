// Writes the seed corpora: sound tables and indexes as the engine makes them
// and the damaged variants the engine must refuse, label templates and
// scale telegrams. Run by hand after a change of the formats:
//   build/fuzz/fuzz_seed_writer tests/fuzz/corpus

#include "tests/fuzz/FuzzTable.h"

#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Builds the seed files for four fuzz corpora: table, index, template and telegram. The table and
// index seeds are first made by the engine in a temporary folder and read back as bytes; the
// damaged ones are copies cut short, filled with garbage or changed at a single place. Templates
// and telegrams are literal bytes, apart from one label read from the source folder. All go out
// through save, below this root, which main must set first. The index seeds need the F.DBF that
// the table seeds leave in the temporary folder.
QString g_out;

void save(const char* corpus, const char* name, const QByteArray& bytes)
{
    // The corpus folder is made on demand. A seed that cannot be written is reported on stderr and
    // the run goes on with the next.
    QDir().mkpath(g_out + "/" + corpus);
    QFile f(g_out + "/" + corpus + "/" + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s/%s\n", corpus, name);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void put16(QByteArray& b, int at, int v)
{
    // Low byte first, the order of the numbers in both file formats. The array must already reach
    // past the place written.
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The casts to quint8 keep a byte of 0x80 or more from being extended as a negative char: FF 00
// must read as 255, not -1.
int get16(const QByteArray& b, int at) { return quint8(b[at]) | (quint8(b[at + 1]) << 8); }
quint32 get32(const QByteArray& b, int at) { return quint32(get16(b, at)) | (quint32(get16(b, at + 2)) << 16); }

// The array comes in by value, so the patch changes a copy and the sound bytes serve for the next
// variant.
QByteArray patched(QByteArray b, const std::function<void(QByteArray&)>& patch)
{
    patch(b);
    return b;
}

void tableSeeds(const QTemporaryDir& tmp)
{
    const QString path = tmp.filePath("KUNDEN.DBF");
    // Only the DBCreate between the two calls runs under Oem. The setting outlasts the call, so it
    // is set back before LEER.DBF and F.DBF are created.
    tables::SetCharSet(tables::CharSet::Oem);
    tables::DBCreate(path, {{"KUNR", 'N', 10, 0}, {"NAME", 'C', 20, 0}, {"BETRAG", 'N', 8, 2}, {"DRU", 'L', 1, 0}});
    tables::SetCharSet(tables::CharSet::Ansi);
    {
        tables::DBServer t(path);
        for (int i = 0; i < 12; ++i) {
            t.Append();
            // Runs from -20 to 57, so the numeric field holds negative values in the first three
            // records.
            t.FieldPut("KUNR", qint64(i * 7 - 20));
            t.FieldPut("NAME", QStringLiteral("K\u00E4ufer M\u00FCller %1").arg(i));
            t.FieldPut("BETRAG", 12.5 * i);
            t.FieldPut("DRU", i % 2 == 0);
            // Marks the records for i = 1, 5 and 9 as deleted.
            if (i % 4 == 1)
                t.Delete();
        }
        t.Close();
    }
    // Read only after the table is closed and its object gone, so that the bytes are those of the
    // finished file.
    const QByteArray sound = read(path);
    save("table", "sound-oem-with-deleted.dbf", sound);
    const QString empty = tmp.filePath("LEER.DBF");
    tables::DBCreate(empty, {{"CCC", 'C', 1, 0}});
    save("table", "sound-empty-ansi.dbf", read(empty));
    // The file stays in the temporary folder under this name, where indexSeeds opens it again.
    fuzz::makeIndexTable(tmp.filePath("F.DBF"));
    save("table", "sound-200-records.dbf", read(tmp.filePath("F.DBF")));

    constexpr int desc = 32; // descriptor i at 32 + 32 * i
    // The header holds the record count at 4, its own length at 8 and the record length at 10. In
    // a descriptor the type is at 11, the width at 16 and the decimals at 17. A record is 1 + 10 +
    // 20 + 8 + 1 = 40 bytes, so cutting 50 takes the last record and part of the one before. The
    // bad number starts one byte into the first record, behind the deletion mark, and fills the
    // ten bytes of KUNR.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"zero-length.dbf", {}},
        {"short-header.dbf", sound.left(20)},
        {"header-without-descriptors.dbf", sound.left(32)},
        {"garbled-header.dbf", QByteArray(600, '\xFF')},
        {"records-cut-off.dbf", sound.left(sound.size() - 50)},
        {"record-count-past-end.dbf", patched(sound, [](QByteArray& b) { put32(b, 4, 60); })},
        {"huge-record-count.dbf", patched(sound, [](QByteArray& b) { put32(b, 4, 0xFFFFFFFFu); })},
        {"header-length-past-end.dbf", patched(sound, [](QByteArray& b) { put16(b, 8, 60000); })},
        {"header-length-cuts-descriptors.dbf", patched(sound, [](QByteArray& b) { put16(b, 8, 40); })},
        {"record-length-not-field-sum.dbf", patched(sound, [](QByteArray& b) { put16(b, 10, 9); })},
        {"record-length-zero.dbf", patched(sound, [](QByteArray& b) { put16(b, 10, 0); })},
        {"field-width-zero.dbf", patched(sound, [](QByteArray& b) { b[desc + 32 + 16] = 0; })},
        {"field-type-nul.dbf", patched(sound, [](QByteArray& b) { b[desc + 32 + 11] = 0; })},
        {"field-type-unknown.dbf", patched(sound, [](QByteArray& b) { b[desc + 32 + 11] = '?'; })},
        {"decimals-beyond-width.dbf", patched(sound, [](QByteArray& b) { b[desc + 32 * 2 + 17] = 9; })},
        {"field-name-unterminated.dbf", patched(sound, [](QByteArray& b) { b.replace(desc, 11, "ABCDEFGHIJK"); })},
        {"no-header-end.dbf", patched(sound, [](QByteArray& b) { b[desc + 32 * 5] = 'X'; })},
        {"number-not-a-number.dbf",
         patched(sound, [](QByteArray& b) { b.replace(get16(b, 8) + 1, 10, "  12x.-e99"); })},
    };
    for (const auto& d : damaged)
        save("table", d.name, d.bytes);
}

void indexSeeds(const QTemporaryDir& tmp)
{
    // The same table name and contents as the index target uses, so the undamaged indexes fit the
    // table they are read against there.
    const QString table = tmp.filePath("F.DBF");
    tables::DBUseArea(table);
    const struct {
        const char* name;
        // Covers a numeric key, a text key, a field named through its alias and a key joined from
        // two fields.
        const char* key;
    } keys[] = {{"kunr.ntx", "KUNR"}, {"name.ntx", "NAME"}, {"ort-alias.ntx", "F->ORT"}, {"name-ort.ntx", "NAME+ORT"}};
    for (const auto& k : keys) {
        tables::DBCreateIndex(tmp.filePath(k.name), k.key);
        save("index", k.name, read(tmp.filePath(k.name)));
    }
    // The work area is closed before the empty table is opened in its turn.
    tables::DBCloseArea();
    const QString emptyTable = tmp.filePath("E.DBF");
    tables::DBCreate(emptyTable, {{"KUNR", 'N', 10, 0}, {"NAME", 'C', 20, 0}, {"ORT", 'C', 10, 0}});
    tables::DBUseArea(emptyTable);
    tables::DBCreateIndex(tmp.filePath("empty.ntx"), "NAME");
    tables::DBCloseArea();
    save("index", "empty.ntx", read(tmp.filePath("empty.ntx")));

    // All the damaged variants come from this one index, whose key is the 20 characters of NAME.
    const QByteArray sound = read(tmp.filePath("name.ntx"));
    // The header gives the root page as a byte offset in the file, so it can be used directly as
    // an index into the array.
    const quint32 root = get32(sound, 4);
    // The header holds the root at 4, the item size at 12, the key size at 14, the most items of a
    // page at 18 and the key expression from 22. Pages are 1024 bytes and begin with their key
    // count, followed by the item offsets. An item is a child page, a record number and the key,
    // so a size of 4 has no room for the first two, and an offset of 1020 runs over the page's
    // end.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"zero-length.ntx", {}},
        {"short-header.ntx", sound.left(100)},
        {"garbage-header.ntx", QByteArray(2048, '\xA5')},
        {"cut-in-a-page.ntx", sound.left(sound.size() - 300)},
        {"root-outside-file.ntx", patched(sound, [](QByteArray& b) { put32(b, 4, 1024 * 60); })},
        {"root-not-on-a-page.ntx", patched(sound, [](QByteArray& b) { put32(b, 4, 1500); })},
        {"key-size-zero.ntx", patched(sound, [](QByteArray& b) { put16(b, 14, 0); })},
        {"key-size-too-large.ntx", patched(sound, [](QByteArray& b) { put16(b, 14, 900); })},
        {"item-size-too-small.ntx", patched(sound, [](QByteArray& b) { put16(b, 12, 4); })},
        {"max-items-too-large.ntx", patched(sound, [](QByteArray& b) { put16(b, 18, 1000); })},
        {"key-count-above-max.ntx", patched(sound, [root](QByteArray& b) { put16(b, int(root), 300); })},
        {"item-offset-past-page.ntx", patched(sound, [root](QByteArray& b) { put16(b, int(root) + 2, 1020); })},
        {"child-points-at-its-own-page.ntx", patched(sound,
                                                     [root](QByteArray& b) {
                                                         // The offset stored at byte 2 of the page counts
                                                         // from the page's start, so the root is added to
                                                         // reach the first item.
                                                         const int item = int(root) + get16(b, int(root) + 2);
                                                         // The child now leads back to the page it stands on,
                                                         // so a descent that follows it would never reach a
                                                         // leaf.
                                                         put32(b, item, root);
                                                     })},
        {"child-outside-file.ntx", patched(sound,
                                           [root](QByteArray& b) {
                                               const int item = int(root) + get16(b, int(root) + 2);
                                               put32(b, item, 0x7FFFFF00u);
                                           })},
        {"record-number-past-table.ntx", patched(sound,
                                                 [root](QByteArray& b) {
                                                     const int item = int(root) + get16(b, int(root) + 2);
                                                     // The number is four bytes into the item, behind the
                                                     // child page. The table has only 200 records.
                                                     put32(b, item + 4, 5000);
                                                 })},
        {"key-expression-unknown-field.ntx",
         patched(sound, [](QByteArray& b) { b.replace(22, 8, QByteArray("GIBTSNIX", 8)); })},
        {"key-expression-unterminated.ntx",
         patched(sound, [](QByteArray& b) { b.replace(22, 256, QByteArray(256, 'N')); })},
    };
    for (const auto& d : damaged)
        save("index", d.name, d.bytes);
}

void templateSeeds(const QString& sourceDir)
{
    // The one seed that is not built here; it is taken from the report folder below the source
    // directory.
    save("template", "Label.RPT", read(sourceDir + "/report/Label.RPT"));
    // The first three keep to the label language, with sizes and coordinates at the extremes in
    // the third. The others each break one thing: an unknown element, a placeholder without its
    // closing brace, a missing label line and a quote left open.
    const struct {
        const char* name;
        const char* text;
    } templates[] = {
        {"docs-example.rpt", "# 100 x 50 mm parcel label with logo\n"
                             "label width=100 height=50\n"
                             "offset x=0.5 y=-1\n"
                             "image x=70 y=3 width=27 height=12 file=TORVA2.BMP\n"
                             "text x=3 y=3 width=65 height=10 size=24 weight=bold value=\"Tour {VTOUR}\"\n"
                             "text x=3 y=14 width=65 height=5 size=9 italic=yes align=right value=\"{VBE:trim}\"\n"
                             "line x1=3 y1=20 x2=97 y2=20 thickness=0.4\n"
                             "text x=3 y=40 width=60 height=7 size=16 weight=bold value=\"{Gewicht} {{kg}}\"\n"
                             "barcode x=64 y=22 width=33 height=25 symbology=QRCODE value=\"{ARTP.FINR:trim}\"\n"
                             "box x=1 y=1 width=98 height=48 thickness=0.3 filled=yes\n"},
        {"barcodes.rpt", "label width=60 height=40\n"
                         "barcode x=1 y=1 width=58 height=15 symbology=EANX hrt=no value=\"400638133393\"\n"
                         "barcode x=1 y=17 width=20 height=20 symbology=DATAMATRIX value=\"{VKUNR}{VNAME}\"\n"
                         "barcode x=22 y=17 width=36 height=20 symbology=20 value=\"{ARTP.FEHLT}\"\n"},
        {"tiny-and-huge.rpt", "label width=0.1 height=5000\n"
                              "text x=-10 y=-10 width=0 height=0 size=0.1 value=\"\"\n"
                              "line x1=0 y1=0 x2=5000 y2=5000 thickness=100\n"},
        {"unknown-element.rpt", "label width=10 height=10\ncircle x=1 y=1 r=3\n"},
        {"bad-placeholder.rpt", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"{VNAME\"\n"},
        {"no-label-line.rpt", "text x=1 y=1 width=5 height=5 value=\"x\"\n"},
        {"unterminated-quote.rpt", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"x\n"},
    };
    for (const auto& t : templates)
        save("template", t.name, t.text);
}

void telegramSeeds()
{
    // first byte: bit 0 the old scale (type 2), bit 1 NUL as a failed read,
    // bits 2.. the K count at the start; the second the first chunk length
    const struct {
        const char* name;
        QByteArray bytes;
    } telegrams[] = {
        {"type1-weight", QByteArray("\x00\x0F", 2) + "0012.50\r"},
        {"type1-spaces-and-points", QByteArray("\x00\x03", 2) + " 1.2.3 \r  \r"},
        {"type1-failed-read", QByteArray("\x02\x01", 2) + QByteArray("12\0.5\r", 6)},
        {"type2-three-telegrams", QByteArray("\x01\x05", 2) + "\x02G 12.34 K\r\n\x02G  1.25 K\r\n\x02G 99.99 K\r\n"},
        {"type2-k-count-two", QByteArray("\x09\x0F", 2) + "\x02G  5.50 K\r\n"},
        {"type2-only-ks", QByteArray("\x01\x00", 2) + "KKKKKKKKK"},
        {"type2-controls", QByteArray("\x03\x07", 2) + QByteArray("\x01\x02\x03\x1b\x7f\xff K 5.5K 7.5K", 17)},
        {"type2-long-garbage", QByteArray("\x01\x0F", 2) + QByteArray(3000, '7') + "K"},
    };
    for (const auto& t : telegrams)
        save("telegram", t.name, t.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    // Both folders are required; a wrong call ends with 2 before anything is written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-CORPUS-DIR SOURCE-DIR\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir tmp;
    // Must come before indexSeeds, which opens the F.DBF made here. The temporary folder lives
    // until main returns and is then removed with all the intermediate files.
    tableSeeds(tmp);
    indexSeeds(tmp);
    templateSeeds(QString::fromLocal8Bit(argv[2]));
    telegramSeeds();
    return 0;
}
