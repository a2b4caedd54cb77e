#pragma once

#include "host/SysFuncs.h"
#include "plugin/PluginEntry.h"

#include <string>

// The plug-in's one export: computes and plots the Parabolic SAR ("ParCl")
// for every bar from the record's m_curBar to the last bar of the primary
// stream, leaving m_curBar on the last bar processed.
extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData);

// The per-bar body, with the record positioned on the bar.
void IndicatorBar(CSysFuncBase* funcs, const std::string& prefix, double afStep, double afLimit);
