#include "runner/input/bytes/decoders/ArchiveReader.h"
#include "runner/input/bytes/NotText.h"

#include "runner/platform/Descriptor.h"
#include "runner/text/ShellWord.h"

#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A ZIP archive read as a stream, from its local headers (so a pipe serves
// as well as a file): its one file, or an error that lists them all.
class ZipDecoder : public ArchiveReader {
public:
    explicit ZipDecoder(InputBytes& in) : ArchiveReader(in, "ZIP")
    {
        if (Archive() == nullptr || archive_read_support_format_zip_streamable(Archive()) != ARCHIVE_OK)
            throw Failure("cannot start the ZIP reader");
    }

private:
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
    bool Start() override
    {
        ListFirst();
        if (!Open())
            return false;
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(Archive(), &e);
            if (r == ARCHIVE_EOF)
                throw InputError(Source(), 0, "the ZIP archive holds no file");
            if (r < ARCHIVE_WARN)
                return StopOnSignal();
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
            const int r = archive_read_next_header(Archive(), &e);
            if (r == ARCHIVE_EOF)
                return true;
            if (r < ARCHIVE_WARN)
                return StopOnSignal();
            if (Listed(e))
                m_members.push_back(NameOf(e));
        }
    }

    // After the first file: any other is an error naming them all.
    void Finish() override
    {
        if (ListTheRest())
            RefuseSeveral(m_members);
    }

    // From a pipe, a first member of a document's: its parts read past to
    // tell what it is.
    void RefuseDocument()
    {
        const std::string mimetype = m_members[0] == "mimetype" ? MimeType(Archive()) : std::string();
        if (!ListTheRest())
            return;
        RefuseWorkbook(m_members, mimetype);
        RefuseSeveral(m_members);
        throw InputError(Source(), 0, "the ZIP archive holds " + m_members[0] + ", not a CSV file");
    }

    Error Corrupt() const override
    {
        const char* why = archive_error_string(Archive());
        return InputError(Source(), 0, std::string("cannot read the ZIP archive: ") + (why != nullptr ? why : "corrupt"));
    }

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
