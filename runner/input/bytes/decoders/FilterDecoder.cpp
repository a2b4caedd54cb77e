#include "runner/input/bytes/decoders/ArchiveReader.h"

#include <archive_entry.h>

#include <string>

namespace {

// bzip2 or xz, through libarchive's decompression filters over its "raw"
// format (the stream itself, no archive around it): bzip2 gives its text a
// block, up to 900 kB, at a time, or as its writer ends a block; xz as
// flushed.
class FilterDecoder : public ArchiveReader {
public:
    FilterDecoder(InputBytes& in, const char* format, int (*support)(archive*)) : ArchiveReader(in, format)
    {
        // ARCHIVE_WARN would mean an outside program decodes: refuse that.
        if (Archive() == nullptr || support(Archive()) != ARCHIVE_OK ||
            archive_read_support_format_raw(Archive()) != ARCHIVE_OK)
            throw Failure(std::string("cannot start the ") + format + " decoder");
    }

private:
    bool Start() override
    {
        if (!Open())
            return false;
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(Archive(), &e);
        if (r == ARCHIVE_EOF)
            return false;
        return r >= ARCHIVE_WARN || StopOnSignal();
    }

    // The input ended inside the stream: cut short. Anything else the filter
    // refused is corrupt data.
    Error Corrupt() const override
    {
        if (InputEnded()) {
            (void)EndInside(Format().c_str()); // throws, but where a followed file may grow
            // libarchive ends its stream at the input's end, so a followed
            // file that grows cannot be read on: said, not waited on for ever.
            return InputError(Source(), 0,
                              "the " + Format() + " data ends early; a growing " + Format() +
                                  " file cannot be followed (gzip and zstd can)");
        }
        const char* why = archive_error_string(Archive());
        return InputError(Source(), 0,
                          "the " + Format() + " data is corrupt (" + (why != nullptr ? why : "unreadable") + ")");
    }
};

} // namespace

std::unique_ptr<InputBytes::Decoder> MakeBzip2Decoder(InputBytes& in, const std::string&)
{
    return std::make_unique<FilterDecoder>(in, "bzip2", archive_read_support_filter_bzip2);
}

std::unique_ptr<InputBytes::Decoder> MakeXzDecoder(InputBytes& in, const std::string&)
{
    return std::make_unique<FilterDecoder>(in, "xz", archive_read_support_filter_xz);
}

bool HaveBzip2()
{
    return archive_bzlib_version() != nullptr;
}

bool HaveXz()
{
    return archive_liblzma_version() != nullptr;
}
