// The index reader over any bytes, on a small sound table: walked from the
// top and from the bottom, and sought with keys of both kinds. A damaged
// index may only raise DbError.

#include "tests/fuzz/FuzzDir.h"
#include "tests/fuzz/FuzzTable.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString table = [] {
        const QString path = fuzz::file("F.DBF");
        fuzz::makeIndexTable(path);
        return path;
    }();
    const QString index = fuzz::file("I.NTX");
    fuzz::write(index, data, size);
    try {
        tables::DBServer t(table);
        try {
            t.SetIndex(index);
            for (t.GoTop(); !t.Eof(); t.Skip())
                (void)t.RecNo();
            for (t.GoBottom(); !t.Bof(); t.Skip(-1))
                (void)t.RecNo();
            for (const QVariant& key : {QVariant(qint64(74)), QVariant(qint64(-1)), QVariant(QStringLiteral("Name 1")),
                                        QVariant(QStringLiteral("Ort3")), QVariant(QString()),
                                        QVariant(QStringLiteral("\u00FF\u00FF\u00FF"))}) {
                try {
                    if (t.Seek(key))
                        t.Skip(3);
                    t.Skip(-2);
                } catch (const tables::DbError&) {
                }
            }
        } catch (const tables::DbError&) {
        }
        t.Close();
    } catch (const tables::DbError&) {
    }
    return 0;
}
