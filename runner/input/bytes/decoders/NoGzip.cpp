/*
 * Refuses gzip input by throwing before a decoder exists, and reports gzip as lacking.
 */
#include "runner/input/bytes/decoders/Decoder.h"

// This build has no zlib.
std::unique_ptr<InputBytes::Decoder> MakeGzipDecoder(InputBytes&, const std::string& source)
{
    throw Missing(source, "gzip", "gzip -dc " + FileArgument(source) + " | plugin-host -");
}

bool HaveGzip()
{
    return false;
}
