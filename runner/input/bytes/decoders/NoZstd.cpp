/*
 * Refuses zstd input with a command that decompresses to a file, not a pipe.
 */
#include "runner/input/bytes/decoders/Decoder.h"

// This build has no libzstd.
std::unique_ptr<InputBytes::Decoder> MakeZstdDecoder(InputBytes&, const std::string& source)
{
    throw Missing(source, "zstd", "zstd -d " + FileArgument(source));
}

bool HaveZstd()
{
    return false;
}
