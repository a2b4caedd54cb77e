/*
 * Answers for ZIP, bzip2 and xz at once: the Make functions throw an error with a command that
 * unpacks the input, and the Have functions give false. NoFilter.cpp and NoZip.cpp define the same
 * functions, so neither can be linked beside it.
 */
#include "runner/input/bytes/decoders/Decoder.h"

// This build has no libarchive: neither ZIP nor bzip2 nor xz.
std::unique_ptr<InputBytes::Decoder> MakeZipDecoder(InputBytes&, const std::string& source)
{
    throw Failure(source + ": the input is a ZIP archive and this plugin-host was built without ZIP support; "
                           "take the file out first: unzip " +
                  FileArgument(source));
}

bool HaveZip()
{
    return false;
}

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
