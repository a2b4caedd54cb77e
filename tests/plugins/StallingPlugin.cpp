// A plug-in that stops without computing any bar, as the real one does when
// a bar fails: for testing that a host notices an incomplete call.

#include "HostExport.h"
#include "ZelBaseData.h"

extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    (void)baseData;
}
