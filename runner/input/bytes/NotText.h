#pragma once

#include <string>
#include <string_view>
#include <vector>

// Files people pass for a price table that are not CSV text: workbooks, the
// columnar formats of data tools, a database, a report. Each is named for
// what it is, never read as text, and the error gives the command that
// converts it on Debian.
enum class NotText { None, Xlsx, Ods, Xls, Parquet, Arrow, Feather, Sqlite, Pdf };

// What the first bytes (up to 8) say; None for text and for the compressed
// formats. A ZIP-based workbook is told by its members (WorkbookIn).
NotText NotTextOf(std::string_view head);

// Whether `head`, shorter than 8 bytes, may still be the start of a longer
// magic number (the caller reads on before telling).
bool MayBeLongerMagic(std::string_view head);

// A ZIP's members (and its `mimetype` member's text, where there is one) say
// whether it is an XLSX or ODS workbook; None otherwise.
NotText WorkbookIn(const std::vector<std::string>& members, std::string_view mimetype);

// The input error that names the kind and the converting command.
[[noreturn]] void RefuseNotText(NotText kind, const std::string& source);

