/*
 * Refuses bzip2 and xz input with an error that gives the decompressing pipeline to run, and
 * reports both as lacking; FilterDecoder.cpp defines the same functions, so only one can be
 * linked.
 */
#include "runner/input/bytes/decoders/Decoder.h"

// This build has no libarchive.
std::unique_ptr<InputBytes::Decoder> MakeBzip2Decoder(InputBytes&, const std::string& source)
{
    throw Missing(source, "bzip2", "bzip2 -dc " + FileArgument(source) + " | plugin-host -");
}

std::unique_ptr<InputBytes::Decoder> MakeXzDecoder(InputBytes&, const std::string& source)
{
    throw Missing(source, "xz", "xz -dc " + FileArgument(source) + " | plugin-host -");
}

bool HaveBzip2()
{
    return false;
}

bool HaveXz()
{
    return false;
}
