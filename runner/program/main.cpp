// plugin-host: plays the host for an indicator plug-in on price data.

#include "runner/program/Messages.h"
#include "runner/program/Run.h"
#include "runner/program/options/CommandLine.h"
#include "runner/platform/StandardStreams.h"
#include "runner/platform/Utf8Path.h"
#include "runner/system/Memory.h"
#include "runner/text/Error.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <variant>
#include <vector>

namespace {

int Main(int argc, char** argv)
{
    // Before anything is opened: no output may take a closed stream's number.
    GuardStandardStreams();
    UseBinaryStandardStreams();
    utf8::UseUtf8Console();
    memory::WatchAllocations();
    try {
        const auto parsed = ParseCommandLine(argc, argv);
        if (const int* code = std::get_if<int>(&parsed))
            return *code;
        return Run(std::get<Options>(parsed));
    } catch (const std::bad_alloc&) {
        // Outputs not yet committed are gone by now, as on any error.
        std::string text;
        try {
            text = memory::OutOfMemoryText();
        } catch (const std::bad_alloc&) {
            text = "out of memory";
        }
        Say("error", text);
        return 1;
    } catch (const Error& e) {
        // A reader that went away wants no more, not even a message.
        if (e.Kind() != ErrorKind::ReaderGone) {
            for (const std::string& note : e.NotesBefore())
                Say("note", note);
            Say("error", e.what());
        }
        if (e.Kind() == ErrorKind::Usage)
            std::cerr << "Run with --help for more information.\n";
        return e.ExitCode();
    } catch (const std::exception& e) {
        Say("error", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments as typed, whatever the code page, made UTF-8 here once.
    std::vector<std::string> args = utf8::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return Main(static_cast<int>(args.size()), pointers.data());
}
