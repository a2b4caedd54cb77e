/*
 * Refuses ZIP input with advice to extract the file first, since an archive may hold several, and
 * reports ZIP as lacking.
 */
#include "runner/input/bytes/decoders/Decoder.h"

// This build has no libarchive.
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
