// A host callback object for tests: records every call a machine makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contract/host.h"
#include "contract/machine.h"

namespace tickrack::test {

// One SetParameterValue call as received; operator== lets tests compare whole report vectors with
// EXPECT_EQ.
struct ParameterReport {
    void* handle;
    int group, track, parameter, value;
    bool operator==(const ParameterReport& o) const {
        return handle == o.handle && group == o.group && track == o.track &&
               parameter == o.parameter && value == o.value;
    }
};

// Every callback only records into public fields, which tests read and set directly; nothing is
// cleared, so counts and lists grow over a whole test.
class TestHost : public HostCallbacks {
public:
    // A null text is stored as "(null)", since building a std::string from a null pointer is
    // undefined.
    void ShowText(const char* text) override { shownTexts.emplace_back(text ? text : "(null)"); }
    // exclusiveDepth returns to 0 when begins and ends pair up, while beginCount and endCount keep
    // the totals.
    void BeginExclusive() override { ++exclusiveDepth; ++beginCount; }
    void EndExclusive() override { --exclusiveDepth; ++endCount; }
    // Every query is answered with 0.
    int QueryValue(int which) override { queried.push_back(which); return 0; }
    MixingHelper* GetMixingHelper(int a, int b) override {
        mixingHelperRequests.push_back({a, b});
        // With no factory set, no helper is handed out.
        return mixingHelperFactory ? mixingHelperFactory() : nullptr;
    }
    void RegisterExtension(InputExtension* ext) override { registered.push_back(ext); }
    void* GetMachineHandle() override { ++handleRequests; return machineHandle; }
    void SetParameterValue(void* handle, int group, int track, int parameter, int value) override {
        parameterReports.push_back({handle, group, track, parameter, value});
    }
    void SetChannelMode(void* handle, int mode) override { channelModes.push_back({handle, mode}); }

    std::vector<std::string> shownTexts;
    int exclusiveDepth = 0, beginCount = 0, endCount = 0;
    std::vector<int> queried;
    std::vector<std::pair<int, int>> mixingHelperRequests;
    std::function<MixingHelper*()> mixingHelperFactory;
    std::vector<InputExtension*> registered;
    int handleRequests = 0;
    // A non-null handle that tests can compare with what the machine passes back.
    void* machineHandle = reinterpret_cast<void*>(0x1234);
    std::vector<ParameterReport> parameterReports;
    std::vector<std::pair<void*, int>> channelModes;
};

// The timing record most tests use: 44100 samples per second, 5512 per tick.
inline MasterInfo StandardMaster() { return MasterInfo{0, 0, 44100, 5512}; }

}  // namespace tickrack::test
