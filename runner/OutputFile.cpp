/*
 * Lets the caller fill a randomly named file next to the target, then renames it into place on
 * commit or deletes it on destruction.
 */
#include "runner/OutputFile.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace {

std::filesystem::path TemporaryBeside(const std::filesystem::path& target)
{
    std::random_device random;
    const auto tag = std::to_string(random()) + std::to_string(random());
    std::filesystem::path temporary = target;
    // Appends to the file name itself, so the temporary shares the target's directory and the
    // rename need not cross file systems.
    temporary += ".tmp-" + tag;
    return temporary;
}

} // namespace

OutputFile::OutputFile(const std::filesystem::path& target) : m_target(target), m_temporary(TemporaryBeside(target))
{
    m_stream.open(m_temporary, std::ios::binary | std::ios::trunc);
    if (!m_stream)
        throw std::runtime_error("cannot write '" + m_target.string() + "'");
}

OutputFile::~OutputFile()
{
    if (m_committed)
        return;
    m_stream.close();
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
}

void OutputFile::Commit()
{
    m_stream.flush();
    m_stream.close();
    // Checked after close, since the last buffered bytes may fail only then. A throw leaves
    // m_committed false, so the destructor removes the temporary.
    if (m_stream.fail())
        throw std::runtime_error("cannot write '" + m_target.string() + "'");
    std::error_code error;
    std::filesystem::rename(m_temporary, m_target, error);
    if (error)
        throw std::runtime_error("cannot write '" + m_target.string() + "': " + error.message());
    m_committed = true;
}
