#pragma once

// Generated customer and branch tables in the station's layouts
// (station/TableLayouts.h):
// many equal keys, umlauts, blank and negative numbers, deleted records.

#include "tests/tables/RawDbf.h"

#include "tables/FieldDef.h"

namespace testdata {

tables::FieldList kundenFields();
tables::FieldList filialeFields();
QList<RawField> rawFields(const tables::FieldList& fields);

// About one record in deletedEvery is marked deleted (0: none).
RawTable kunden(int count, unsigned seed, Cp cp, int deletedEvery = 10);
RawTable filiale(int count, unsigned seed, Cp cp, int deletedEvery = 10);

} // namespace testdata
