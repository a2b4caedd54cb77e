#include "runner/input/bytes/decoders/Decoder.h"
#include "runner/input/bytes/NotText.h"

#include "runner/platform/Descriptor.h"
#include "runner/text/ShellWord.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A ZIP archive read as a stream, from its local headers (so a pipe serves
// as well as a file): its one file, or an error that lists them all.
class ZipDecoder : public InputBytes::Decoder {
public:
    explicit ZipDecoder(InputBytes& in) : Decoder(in), m_buffer(kChunk), m_a(archive_read_new())
    {
        if (m_a == nullptr || archive_read_support_format_zip_streamable(m_a) != ARCHIVE_OK)
            throw Failure("cannot start the ZIP reader");
    }
    ~ZipDecoder() override { archive_read_free(m_a); }

    long Read(char* data, std::size_t size) override
    {
        for (;;) {
            if (m_used < m_size) {
                const std::size_t n = std::min(size, m_size - m_used);
                std::memcpy(data, static_cast<const char*>(m_block) + m_used, n);
                m_used += n;
                return static_cast<long>(n);
            }
            if (m_done || m_interrupted) {
                if (m_interrupted && !m_toldInterrupt) {
                    m_toldInterrupt = true;
                    errno = EINTR;
                    return -1;
                }
                return 0;
            }
            if (!m_opened) {
                if (!Open())
                    continue;
            }
            std::size_t got = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a, &m_block, &got, &offset);
            m_size = got;
            m_used = 0;
            if (r == ARCHIVE_EOF) {
                m_size = 0;
                m_done = true;
                RefuseOtherMembers();
                continue;
            }
            if (r < ARCHIVE_WARN) {
                m_size = 0;
                if (m_interrupted)
                    continue;
                Fail();
            }
        }
    }
    std::string_view Name() const override { return "ZIP"; }

private:
    static la_ssize_t Callback(archive*, void* self, const void** buffer)
    {
        auto* d = static_cast<ZipDecoder*>(self);
        const long n = d->Raw(d->m_buffer.data(), d->m_buffer.size());
        if (n >= 0) {
            *buffer = d->m_buffer.data();
            return n;
        }
        // A signal in live mode asks to stop: the archive cannot go on after
        // a failed read, so the stream ends here.
        if (errno == EINTR)
            d->m_interrupted = true;
        else
            d->m_readError = errno;
        return -1;
    }

    // Files of the archive worth naming: not folders, not a Mac's resource
    // forks.
    static bool Listed(archive_entry* e)
    {
        const char* name = archive_entry_pathname(e);
        const std::string_view n = name != nullptr ? name : "";
        return archive_entry_filetype(e) != AE_IFDIR && !n.empty() && n.back() != '/' &&
               n.rfind("__MACOSX/", 0) != 0;
    }

    static std::string NameOf(archive_entry* e)
    {
        const char* name = archive_entry_pathname(e);
        return name != nullptr ? name : "?";
    }

    // A file (not a pipe) is listed first from its central directory, so
    // that an archive of several files is refused before any is read.
    void ListFirst()
    {
        const int fd = FileDescriptor();
        if (!descriptor::IsRegularFile(fd))
            return;
        const long long here = descriptor::Tell(fd);
        const ::FileDescriptor copy(here < 0 ? -1 : descriptor::Duplicate(fd));
        if (!copy.Valid())
            return;
        archive* list = archive_read_new();
        std::vector<std::string> members;
        std::string mimetype;
        if (list != nullptr && archive_read_support_format_zip_seekable(list) == ARCHIVE_OK &&
            archive_read_open_fd(list, copy.Get(), 1 << 16) == ARCHIVE_OK) {
            archive_entry* e = nullptr;
            while (archive_read_next_header(list, &e) == ARCHIVE_OK)
                if (Listed(e)) {
                    members.push_back(NameOf(e));
                    if (members.back() == "mimetype")
                        mimetype = MimeType(list);
                }
        }
        archive_read_free(list);
        // Back where the stream reader starts (the sniffed bytes are kept).
        descriptor::Seek(fd, here);
        RefuseWorkbook(members, mimetype);
        RefuseSeveral(members);
    }

    // An OpenDocument file's first member, "mimetype", says what it is.
    static std::string MimeType(archive* a)
    {
        char text[128];
        const la_ssize_t n = archive_read_data(a, text, sizeof text);
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    }

    // A workbook is a ZIP of XML parts: named for what it is, not listed.
    void RefuseWorkbook(const std::vector<std::string>& members, std::string_view mimetype) const
    {
        if (const NotText kind = WorkbookIn(members, mimetype); kind != NotText::None)
            RefuseNotText(kind, Source());
    }

    // The first member of an office document's archive (read from a pipe,
    // where there is no directory to list first).
    static bool DocumentPart(std::string_view name)
    {
        for (std::string_view part : {"mimetype", "[Content_Types].xml", "_rels/", "docProps/", "xl/", "META-INF/"})
            if (name.rfind(part, 0) == 0)
                return true;
        return false;
    }

    void RefuseSeveral(const std::vector<std::string>& members) const
    {
        if (members.size() < 2)
            return;
        std::string list;
        for (std::size_t i = 0; i < members.size() && i < 10; ++i)
            list += (i > 0 ? ", " : "") + members[i];
        if (members.size() > 10)
            list += ", ... (" + std::to_string(members.size()) + " in all)";
        throw InputError(Source(), 0,
                         "the ZIP archive holds " + std::to_string(members.size()) + " files (" + list +
                             "); plugin-host reads one: take it out first, e.g. unzip -p " + FileArgument(Source()) +
                             " " + ShellWord(members[0]) + " | plugin-host -");
    }

    // Opens the archive and moves to its first file; false when a signal
    // came first.
    bool Open()
    {
        m_opened = true;
        ListFirst();
        if (archive_read_open(m_a, this, nullptr, Callback, nullptr) != ARCHIVE_OK) {
            if (m_interrupted)
                return false;
            Fail();
        }
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r == ARCHIVE_EOF)
                throw InputError(Source(), 0, "the ZIP archive holds no file");
            if (r < ARCHIVE_WARN) {
                if (m_interrupted)
                    return false;
                Fail();
            }
            if (Listed(e)) {
                m_members.push_back(NameOf(e));
                if (DocumentPart(m_members.back()))
                    RefuseDocument();
                return true;
            }
        }
    }

    // The members after the current one, read past (not decoded) and named
    // in m_members; false when a signal came first.
    bool ListTheRest()
    {
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r == ARCHIVE_EOF)
                return true;
            if (r < ARCHIVE_WARN) {
                if (m_interrupted)
                    return false;
                Fail();
            }
            if (Listed(e))
                m_members.push_back(NameOf(e));
        }
    }

    // After the first file: any other is an error naming them all.
    void RefuseOtherMembers()
    {
        if (ListTheRest())
            RefuseSeveral(m_members);
    }

    // From a pipe, a first member of a document's: its parts read past to
    // tell what it is.
    void RefuseDocument()
    {
        const std::string mimetype = m_members[0] == "mimetype" ? MimeType(m_a) : std::string();
        if (!ListTheRest())
            return;
        RefuseWorkbook(m_members, mimetype);
        RefuseSeveral(m_members);
        throw InputError(Source(), 0, "the ZIP archive holds " + m_members[0] + ", not a CSV file");
    }

    [[noreturn]] void Fail()
    {
        if (m_readError != 0)
            throw ReadError(Source(), m_readError);
        const char* why = archive_error_string(m_a);
        throw InputError(Source(), 0, std::string("cannot read the ZIP archive: ") + (why != nullptr ? why : "corrupt"));
    }

    std::vector<char> m_buffer;
    archive* m_a;
    const void* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    bool m_opened = false;
    bool m_done = false;
    bool m_interrupted = false;
    bool m_toldInterrupt = false;
    int m_readError = 0;
    std::vector<std::string> m_members;
};

} // namespace

std::unique_ptr<InputBytes::Decoder> MakeZipDecoder(InputBytes& in, const std::string&)
{
    return std::make_unique<ZipDecoder>(in);
}

bool HaveZip()
{
    return true;
}
