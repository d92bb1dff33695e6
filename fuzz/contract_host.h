// The host side of one fuzzed machine. It answers the callback slots the way tickrack does
// and stops the program, which libFuzzer records as a finding, as soon as the machine breaks
// a rule of the contract: a slot outside the contract, arguments it does not allow, an
// Init-only slot outside Init, or an exclusive bracket closed twice or left open.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/descriptor.h"
#include "contract/host.h"
#include "contract/input_mixing.h"

namespace tickrack::fuzz {

// Prints "contract violation: ..." and aborts.
[[noreturn]] void Violation(const char* format, ...) __attribute__((format(printf, 1, 2)));

class ContractHost final : public HostCallbacks {
public:
    explicit ContractHost(const MachineInfo& info) : info_(info) {}

    // A new machine object is served from now on (its embedded extension is word 7).
    void Serve(void* machine);
    // Brackets the machine's Init: the slots a machine may call only there.
    void InitStarts() { inInit_ = true; }
    void InitEnds() { inInit_ = false; }
    // Between two host calls every exclusive bracket is closed.
    void CheckBracketsClosed() const;

    // A value the machine handed back with SetParameterValue, due at the next tick.
    struct HandedBack {
        int index;  // globals first, then track parameters
        int track;
        int32_t value;
    };
    std::vector<HandedBack> TakeHandedBack();

    void* extension() const { return extension_; }
    bool stereo() const { return stereo_; }

    void ShowText(const char* text) override;
    void BeginExclusive() override;
    void EndExclusive() override;
    int QueryValue(int which) override;
    MixingHelper* GetMixingHelper(int a, int b) override;
    void RegisterExtension(InputExtension* ext) override;
    void* GetMachineHandle() override { return this; }
    void SetParameterValue(void* handle, int group, int track, int parameter, int value) override;
    void SetChannelMode(void* handle, int mode) override;

    // Slots that no machine calls.
    void Unused0() override { OutsideContract(0); }
    void Unused1() override { OutsideContract(1); }
    void Unused5() override { OutsideContract(5); }
    void Unused6() override { OutsideContract(6); }
    void Unused7() override { OutsideContract(7); }
    void Unused8() override { OutsideContract(8); }
    void Unused9() override { OutsideContract(9); }
    void Unused10() override { OutsideContract(10); }
    void Unused11() override { OutsideContract(11); }
    void Unused12() override { OutsideContract(12); }
    void Unused14() override { OutsideContract(14); }
    void Unused15() override { OutsideContract(15); }
    void Unused17() override { OutsideContract(17); }
    void Unused18() override { OutsideContract(18); }
    void Unused19() override { OutsideContract(19); }
    void Unused20() override { OutsideContract(20); }
    void Unused21() override { OutsideContract(21); }
    void Unused22() override { OutsideContract(22); }
    void Unused23() override { OutsideContract(23); }
    void Unused24() override { OutsideContract(24); }
    void Unused25() override { OutsideContract(25); }
    void Unused26() override { OutsideContract(26); }
    void Unused27() override { OutsideContract(27); }
    void Unused28() override { OutsideContract(28); }
    void Unused30() override { OutsideContract(30); }
    void Unused31() override { OutsideContract(31); }
    void Unused32() override { OutsideContract(32); }
    void Unused33() override { OutsideContract(33); }
    void Unused36() override { OutsideContract(36); }
    void Unused37() override { OutsideContract(37); }
    void Unused38() override { OutsideContract(38); }

private:
    [[noreturn]] static void OutsideContract(int slot);
    void InitOnly(const char* slot) const;
    void LayerOnly(const char* slot) const;
    void OwnHandle(const char* slot, void* handle) const;

    const MachineInfo& info_;
    void* machine_ = nullptr;
    void* extension_ = nullptr;
    bool inInit_ = false;
    bool stereo_ = false;
    int exclusiveDepth_ = 0;
    std::vector<HandedBack> handedBack_;
};

}  // namespace tickrack::fuzz
