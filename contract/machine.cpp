// Default behaviour of the base operations: every machine keeps these unless it overrides.
#include "machine.h"

namespace tickrack {

void Machine::Init(DataInput*) {}
void Machine::Tick() {}
// Leaves the buffer untouched and returns false, which the contract reads as no signal left, so a
// machine that keeps this reports silence every block.
bool Machine::Process(float*, int, int) { return false; }
// Same for the stereo path: stereoOut is never written.
bool Machine::ProcessMonoToStereo(float*, float*, int, int) { return false; }
void Machine::Reserved5() {}
void Machine::Save(DataOutput*) {}
void Machine::AttributesChanged() {}
void Machine::Command(int) {}
void Machine::SetTrackCount(int) {}
void Machine::Reserved10(int32_t) {}
bool Machine::Reserved11(int32_t) { return false; }
void Machine::Reserved12(int32_t, int32_t, int32_t) {}
void Machine::Reserved13(int32_t) {}
// Null makes the host show the plain number for every parameter.
const char* Machine::DescribeValue(int, int) { return nullptr; }
int Machine::Reserved15() { return 0; }
bool Machine::Reserved16(int32_t, int32_t, int32_t) { return false; }
void Machine::Reserved17() {}
int Machine::Reserved18(int32_t) { return -1; }

}  // namespace tickrack
