#pragma once

// The small sound table the index target reads its indexes against (the
// seed writer builds the seed indexes over the same table).

#include "tables/DBServer.h"
#include "tables/Engine.h"

namespace fuzz {

// KUNR numeric, NAME and ORT text; 200 records, every fifth deleted.
inline void makeIndexTable(const QString& path)
{
    tables::DBCreate(path, {{"KUNR", 'N', 10, 0}, {"NAME", 'C', 20, 0}, {"ORT", 'C', 10, 0}});
    tables::DBServer t(path);
    for (int i = 0; i < 200; ++i) {
        t.Append();
        t.FieldPut("KUNR", qint64((i * 37) % 211));
        t.FieldPut("NAME", QStringLiteral("Name %1").arg(i % 50));
        t.FieldPut("ORT", QStringLiteral("Ort%1").arg(i % 7));
        if (i % 5 == 0)
            t.Delete();
    }
    t.Close();
}

} // namespace fuzz
