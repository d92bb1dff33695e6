// One fuzzed machine's life, driven by the input as a host drives a machine: only through
// the positions of its table and of its embedded InputExtension, in the host's order (create,
// header, Init, then ticks with their processing calls and, between them, whatever a user
// may do), with arguments in and out of range. After every call the contract's rules are
// checked; a broken rule aborts (ContractHost::Violation), and the sanitizers stop the
// program at any memory fault or undefined behaviour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "contract/machine.h"
#include "contract_host.h"
#include "machine_library.h"

namespace tickrack::fuzz {

// What the platform stand-ins answer while a session runs (see machine_fuzzer.cpp).
struct PlatformAnswers {
    int auxChannel = -1;  // the aux bus editor's choice
};

class MachineSession {
public:
    MachineSession(const test::MachineLibrary& library, const std::string& folder, PlatformAnswers& answers,
                   ByteStream& in);
    ~MachineSession();

    // Reads operations until the input ends (or MaxOperations), then destroys the machine.
    void Run();

private:
    struct Input {  // the host's view of one input of a layer machine
        std::string name;
        bool stereo;
    };

    bool layer() const { return (info_.flags & InputMixingFlag) != 0; }

    void Create(const std::vector<int32_t>& attributes, const std::vector<uint8_t>* savedState);
    void Destroy();
    void CheckHeader() const;

    void Tick();
    void ProcessBlock();
    bool MixInputs(int count);
    void ChangeTrackCount();
    void ChangeAttributes();
    void Describe();
    void RunCommand();
    void Reload();
    void ChangeInputList();
    void ChangeTempo();
    void DropAuxChannel();
    void CallReservedSlots();

    const test::MachineLibrary& library_;
    const MachineInfo& info_;
    const std::string folder_;
    PlatformAnswers& answers_;
    ByteStream& in_;
    MasterInfo master_{};
    ContractHost host_;
    std::unique_ptr<test::RawMachine> machine_;
    void* header_[6] = {};  // the header words as they stood after Init
    std::vector<Input> inputs_;
    int trackCount_ = 0;
    bool ticked_ = false;
};

}  // namespace tickrack::fuzz
