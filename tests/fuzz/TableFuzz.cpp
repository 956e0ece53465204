// The table reader over any bytes: open, every field of every record
// (deleted ones too), a copy of the visible records, a pack. A damaged file
// may only raise DbError.

#include "tests/fuzz/FuzzDir.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString table = fuzz::file("T.DBF");
    fuzz::write(table, data, size);
    try {
        tables::SetExclusive(false);
        tables::DBServer t(table);
        const tables::FieldList fields = t.fields();
        const quint32 count = std::min<quint32>(t.RecCount(), 5000);
        for (quint32 r = 1; r <= count; ++r) {
            t.GoTo(r);
            for (const tables::FieldDef& f : fields)
                (void)t.FieldGet(f.name);
            (void)t.Deleted();
        }
        for (t.GoTop(); !t.Eof(); t.Skip())
            for (const tables::FieldDef& f : fields)
                (void)t.FieldGet(f.name);
        t.CopyDB(fuzz::file("KOPIE.DBF"));
        t.Close();
        tables::DBServer copy(fuzz::file("KOPIE.DBF"));
        copy.Close();
    } catch (const tables::DbError&) {
    }
    try {
        tables::SetExclusive(true);
        tables::DBServer t(table);
        t.Pack();
        t.Close();
    } catch (const tables::DbError&) {
    }
    tables::SetExclusive(false);
    return 0;
}
