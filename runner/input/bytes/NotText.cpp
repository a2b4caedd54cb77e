#include "runner/input/bytes/NotText.h"

#include "runner/platform/Utf8Path.h"
#include "runner/text/Error.h"
#include "runner/text/ShellWord.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

struct Magic {
    std::string_view bytes;
    NotText kind;
};

// The leading bytes each format's files begin with.
constexpr Magic kMagic[] = {
    {"PAR1", NotText::Parquet},
    {"ARROW1", NotText::Arrow}, // the Arrow IPC file, which Feather 2 is
    {"FEA1", NotText::Feather},
    {"SQLite f", NotText::Sqlite}, // "SQLite format 3\0"
    {"%PDF-", NotText::Pdf},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", NotText::Xls}, // an OLE2 compound file
};

// Each program reads the file named by argv[1] and writes CSV to standard
// output.

// A pandas reader's program: the table as CSV, without pandas' index.
std::string PandasProgram(const char* reader)
{
    return std::string("import sys, pandas; pandas.") + reader + "(sys.argv[1]).to_csv(sys.stdout, index=False)";
}

// The database's first table, with its column names as the header.
constexpr const char* kSqliteProgram =
    "import csv, sqlite3, sys; db = sqlite3.connect(sys.argv[1]); "
    "t = db.execute(\"select name from sqlite_master where type = ? order by rowid\", (\"table\",)).fetchone()[0]; "
    "q = db.execute(\"select * from \\\"%s\\\"\" % t); w = csv.writer(sys.stdout, lineterminator=\"\\n\"); "
    "w.writerow([d[0] for d in q.description]); w.writerows(q)";

// pandas reads XLS only with an xlrd newer than Debian 12's, so xlrd itself:
// the first sheet, its dates as ISO times.
constexpr const char* kXlsProgram =
    "import csv, sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); s = b.sheet_by_index(0); "
    "w = csv.writer(sys.stdout, lineterminator=\"\\n\"); "
    "v = lambda c: xlrd.xldate_as_datetime(c.value, b.datemode).isoformat(\" \") if c.ctype == xlrd.XL_CELL_DATE else c.value; "
    "[w.writerow([v(c) for c in s.row(r)]) for r in range(s.nrows)]";

// The interpreter the command names: Debian's, where it is, since the
// packages the message names install their modules for it alone; another
// python3 found first on PATH (pyenv's, a virtual environment's) may lack
// them. Elsewhere, python3 as PATH finds it.
std::string Python()
{
    std::error_code ec;
    return std::filesystem::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
}

std::string Described(NotText kind)
{
    switch (kind) {
    case NotText::Xlsx: return "an Excel workbook (XLSX)";
    case NotText::Ods: return "an OpenDocument spreadsheet (ODS)";
    case NotText::Xls: return "an Excel 97-2003 workbook (XLS)";
    case NotText::Parquet: return "a Parquet file";
    case NotText::Arrow: return "an Arrow IPC file (Feather)";
    case NotText::Feather: return "a Feather file (version 1)";
    case NotText::Sqlite: return "an SQLite database";
    case NotText::Pdf: return "a PDF document";
    case NotText::None: break;
    }
    return "not text";
}

// The CSV's name beside the input: its name with ".csv" for its extension,
// or added to it, never one that is there already.
std::string CsvBeside(const std::string& source)
{
    const std::filesystem::path in = utf8::Path(source);
    std::error_code error;
    const auto free = [&](const std::filesystem::path& p) { return !std::filesystem::exists(p, error); };
    std::filesystem::path out = in;
    out.replace_extension(".csv");
    if (out != in && free(out))
        return utf8::Text(out);
    out = in;
    out += ".csv";
    for (int n = 2; !free(out); ++n) {
        out = in;
        out += "-" + std::to_string(n) + ".csv";
    }
    return utf8::Text(out);
}

} // namespace

NotText NotTextOf(std::string_view head)
{
    for (const Magic& m : kMagic)
        if (head.substr(0, m.bytes.size()) == m.bytes)
            return m.kind;
    return NotText::None;
}

bool MayBeLongerMagic(std::string_view head)
{
    return std::any_of(std::begin(kMagic), std::end(kMagic), [&](const Magic& m) {
        return head.size() < m.bytes.size() && m.bytes.substr(0, head.size()) == head;
    });
}

NotText WorkbookIn(const std::vector<std::string>& members, std::string_view mimetype)
{
    if (mimetype.substr(0, 46) == "application/vnd.oasis.opendocument.spreadsheet")
        return NotText::Ods;
    const auto has = [&](std::string_view prefix) {
        return std::any_of(members.begin(), members.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    };
    if (has("xl/workbook.") || (has("[Content_Types].xml") && has("xl/")))
        return NotText::Xlsx;
    return NotText::None;
}

void RefuseNotText(NotText kind, const std::string& source)
{
    const bool named = source != "<stdin>";
    const std::string in = named ? ShellWord(source) : std::string("FILE");
    const std::string out = named ? ShellWord(CsvBeside(source)) : std::string("FILE.csv");
    constexpr const char* kPyarrow = "pandas and pyarrow: apt install python3-pandas, then pip install pyarrow, which Debian 12 "
                                     "does not package";
    std::string program;
    std::string needs;
    std::string what = "convert it to CSV first";
    switch (kind) {
    case NotText::Xlsx:
        program = PandasProgram("read_excel");
        needs = "apt install python3-pandas python3-openpyxl";
        what = "convert its first sheet to CSV first";
        break;
    case NotText::Ods:
        program = PandasProgram("read_excel");
        needs = "apt install python3-pandas python3-odf";
        what = "convert its first sheet to CSV first";
        break;
    case NotText::Xls:
        program = kXlsProgram;
        needs = "apt install python3-xlrd";
        what = "convert its first sheet to CSV first";
        break;
    case NotText::Parquet:
        program = PandasProgram("read_parquet");
        needs = kPyarrow;
        break;
    case NotText::Arrow:
    case NotText::Feather:
        program = PandasProgram("read_feather");
        needs = kPyarrow;
        break;
    case NotText::Sqlite:
        program = kSqliteProgram;
        needs = "python3 alone";
        what = "convert its first table to CSV first";
        break;
    case NotText::Pdf:
        throw InputError(source, 0,
                         "this is " + Described(kind) +
                             ", not CSV text: it holds pages, not rows, and no command turns them into a table "
                             "reliably; take the prices as CSV from where the PDF came from (to see its text: pdftotext "
                             "-layout " + in + " -, from apt install poppler-utils)");
    case NotText::None:
        break;
    }
    throw InputError(source, 0,
                     "this is " + Described(kind) + ", not CSV text; " + what + " (needs " + needs +
                         "), then read that: " + Python() + " -c " + ShellWord(program) + " " + in + " > " + out +
                         " && plugin-host " + out);
}
