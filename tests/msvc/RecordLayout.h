#pragma once

class Checks;

// The record's layout against MSVC's on 32-bit x86 (see RecordLayout.cpp):
// checked at compile time, and reported at run time.
void CheckRecordLayout(Checks& checks);
