#include "runner/input/bytes/decoders/Decoder.h"

// This build has no libdeflate: the streaming decoder reads gzip.
bool InputBytes::WholeGzip(std::string&)
{
    return false;
}

bool HaveWholeGzip()
{
    return false;
}
