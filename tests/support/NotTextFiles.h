#pragma once

// Files that are not CSV text, each made from a plain CSV by the tools of
// its own world: python3's program for each, run as
// python3 -c PROGRAM PLAIN.csv FILE.

namespace not_text_files {

constexpr const char* kMakeXlsx =
    "import sys, pandas; pandas.read_csv(sys.argv[1], parse_dates=['Date'], float_precision='round_trip').to_excel(sys.argv[2], index=False)";
constexpr const char* kMakeOds =
    "import sys, pandas; pandas.read_csv(sys.argv[1], parse_dates=['Date'], float_precision='round_trip').to_excel(sys.argv[2], index=False, engine='odf')";
constexpr const char* kMakeXls =
    "import csv, datetime, sys, xlwt\n"
    "book = xlwt.Workbook(); sheet = book.add_sheet('prices'); day = xlwt.easyxf(num_format_str='YYYY-MM-DD')\n"
    "for r, row in enumerate(csv.reader(open(sys.argv[1]))):\n"
    "    for c, v in enumerate(row):\n"
    "        if r == 0: sheet.write(r, c, v)\n"
    "        elif c == 0: sheet.write(r, c, datetime.date.fromisoformat(v), day)\n"
    "        else: sheet.write(r, c, float(v))\n"
    "book.save(sys.argv[2])";
constexpr const char* kMakeSqlite =
    "import csv, sqlite3, sys\n"
    "rows = list(csv.reader(open(sys.argv[1]))); db = sqlite3.connect(sys.argv[2])\n"
    "db.execute('create table \"daily prices\" (Date text, High real, Low real)')\n"
    "db.executemany('insert into \"daily prices\" values (?, ?, ?)', rows[1:]); db.commit()";
constexpr const char* kMakeParquet = "import sys, pandas; pandas.read_csv(sys.argv[1], float_precision='round_trip').to_parquet(sys.argv[2], index=False)";
constexpr const char* kMakeFeather = "import sys, pandas; pandas.read_csv(sys.argv[1], float_precision='round_trip').to_feather(sys.argv[2])";

} // namespace not_text_files
