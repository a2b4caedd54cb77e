#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// A file written beside its target under a temporary name and renamed over
// the target only when Commit is called: a failed run leaves no output file,
// and never a half-written one. Uncommitted, the temporary file is removed.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return m_stream; }
    // Flushes, closes and renames; throws std::runtime_error naming the file.
    void Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::ofstream m_stream;
    bool m_committed = false;
};
