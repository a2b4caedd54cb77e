// Built as libgcc_s.so.1 with the version names the C++ run time asks of the
// real one, so that the loader would take it if it searched the current
// folder; once loaded it leaves a file named decoy-loaded in the current
// folder.

#include <cstdio>

namespace {

[[gnu::constructor]] void MarkLoaded()
{
    if (std::FILE* f = std::fopen("decoy-loaded", "w"))
        std::fclose(f);
}

} // namespace

// One symbol for each version node of the map.
extern "C" {
[[gnu::visibility("default")]] void SarDecoy30() {}
[[gnu::visibility("default")]] void SarDecoy33() {}
[[gnu::visibility("default")]] void SarDecoy34() {}
[[gnu::visibility("default")]] void SarDecoy420() {}
}
