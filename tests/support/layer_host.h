// Hosting a layer machine in tests: the TestHost hands out a real InputMixer from
// GetMixingHelper (as tickrack does), and inputs are reported through the registered
// extension's table positions before each processing call.
//
//   MachineLibrary lib("eq7");
//   LayerHost host;
//   RawMachine m(lib, &master, &host);
//   m.Init(nullptr);
//   host.AddInput("in", false);            // InputAdded, slot 3
//   host.Mix(samples, n, 1.0f);            // MixInput, slot 6
//   m.Process(buffer, n, WorkInputOutput);  // the mix reaches LayerProcessMono
#pragma once

#include <new>

#include "contract/input_mixer.h"
#include "machine_library.h"
#include "test_host.h"

namespace tickrack::test {

class LayerHost : public TestHost {
public:
    LayerHost() {
        mixingHelperFactory = [] { return new (std::nothrow) InputMixer(); };
    }

    void* extension() const { return registered.empty() ? nullptr : registered.back(); }
    void AddInput(const char* name, bool stereo) { CallSlot<void>(extension(), 3, name, stereo); }
    void RemoveInput(const char* name) { CallSlot<void>(extension(), 4, name); }
    void Mix(const float* samples, int count, float amplitude) {
        CallSlot<void>(extension(), 6, samples, count, amplitude);
    }
    // The mode the machine's mixer last announced (1 mono, 2 stereo); 0 before any.
    int announcedMode() const { return channelModes.empty() ? 0 : channelModes.back().second; }
};

}  // namespace tickrack::test
