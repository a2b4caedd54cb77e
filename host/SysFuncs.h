#pragma once

#include "host/HostExport.h"
#include "host/ZelBaseData.h"

#include <cstdint>
#include <string>

// The host's function object as plug-ins see it. Both classes are defined by
// the host's library (SysFuncs); their type information and virtual tables
// live there alone, so a type test in a plug-in identifies the host's objects.
class SYSFUNCS_API CSysFuncBase {
public:
    virtual ~CSysFuncBase();
    virtual CZelBaseData* GetBaseData() = 0;
    virtual void BarCheckout() = 0;

protected:
    CSysFuncBase() = default;
    CSysFuncBase(const CSysFuncBase&) = default;
    CSysFuncBase& operator=(const CSysFuncBase&) = default;
};

class SYSFUNCS_API CSystemFuncs : public CSysFuncBase {
public:
    explicit CSystemFuncs(CZelBaseData* baseData);
    ~CSystemFuncs() override;
    CSystemFuncs(const CSystemFuncs&) = delete;
    CSystemFuncs& operator=(const CSystemFuncs&) = delete;

    CZelBaseData* GetBaseData() override;
    void BarCheckout() override;

    // These work on bar m_curBar of stream m_dataIndex at the time of the call.
    // A bar or stream the host does not hold is never read: High and Low then
    // give INVALID_NUMERIC.
    std::int32_t CurrentBar();
    double High();
    double Low();
    // Records the value under the name for the current bar and stream; returns
    // the number of values plotted on this record so far, this one included.
    double PlotNumeric(const std::string& name, double value, double arg1, std::int32_t arg2, std::int32_t arg3);

private:
    const CBarRecord* CurrentBarRecord() const;

    CZelBaseData* m_baseData;
};
