# Independent reader and writer of dBASE III tables for the table tests,
# built on python3-dbf (run with /usr/bin/python3, where Debian installs it).
#
#   dbf_tool.py dump FILE [CODEPAGE]   -> JSON: header bytes, fields, records
#   dbf_tool.py write FILE LAYOUT.json   <- JSON: codepage, field list, records
import json
import sys

import dbf


def dump(path, codepage=None):
    with open(path, 'rb') as f:
        head = f.read(32)
    table = dbf.Table(path, codepage=codepage) if codepage else dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        fields = []
        for name in table.field_names:
            info = table.field_info(name)
            fields.append([name.upper(), chr(info[0]), info[1], info[2]])
        records = []
        for rec in table:
            values = []
            for v in rec:
                if isinstance(v, str):
                    values.append(v)
                elif isinstance(v, bool) or v is None:
                    values.append(v)
                else:
                    values.append(v)
            records.append({'deleted': bool(dbf.is_deleted(rec)), 'values': values})
        out = {'version': head[0], 'language': head[29], 'codepage': table.codepage.name,
               'fields': fields, 'records': records}
    finally:
        table.close()
    json.dump(out, sys.stdout, ensure_ascii=True)


def write(path, layout_path):
    with open(layout_path, encoding='utf-8') as f:
        layout = json.load(f)
    table = dbf.Table(path, layout['fields'], dbf_type='db3', codepage=layout['codepage'])
    table.open(dbf.READ_WRITE)
    try:
        for r in layout['records']:
            table.append(tuple(r['values']))
            if r['deleted']:
                with table[-1] as rec:
                    dbf.delete(rec)
    finally:
        table.close()


if __name__ == '__main__':
    if sys.argv[1] == 'dump':
        dump(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    elif sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3])
    else:
        sys.exit('unknown command ' + sys.argv[1])
