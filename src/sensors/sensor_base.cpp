/*
 * Supplies a default for every entry of the sensor driver table, so a derived sensor overrides
 * only what its hardware does. Most defaults ignore their arguments, leave output pointers
 * unwritten and return 0, while SetVariant and SetMode store their value and return 1. The
 * black-level, gain-step and exposure-seconds getters instead read m_state through ReadBlock and
 * ReadSeconds, whose blocks carry a supported flag next to current, min, max and default values.
 * Nothing in this file writes m_state, so those answers show whatever was put there elsewhere.
 */
#include "sensors/sensor_base.h"

#include <cstring>

#include "device/controller_base.h"

namespace orvica {

// The controller may be null; Settle checks for that, and nothing else in this file dereferences
// it.
CSensorBase::CSensorBase(CControllerBase* controller, uint8_t busAddress)
    : m_controller(controller), m_busAddress(busAddress) {}

CSensorBase::~CSensorBase() = default;

// Copies the field picked by pointer to member into *out and returns the block's supported flag.
// The value is written even when the block is unsupported, so a caller must test the result before
// trusting it. A null out returns 0 without reading the block.
int32_t CSensorBase::ReadBlock(const SensorBlock& block, int32_t SensorBlock::*member,
                               int32_t* out) {
    if (out == nullptr) return 0;
    *out = block.*member;
    return block.supported;
}

// Same contract as ReadBlock, for the double-valued exposure-seconds block.
int32_t CSensorBase::ReadSeconds(const SensorSecondsBlock& block,
                                 double SensorSecondsBlock::*member, double* out) {
    if (out == nullptr) return 0;
    *out = block.*member;
    return block.supported;
}

// The pause itself is the controller's; without a controller the call returns at once and no
// settling wait happens.
void CSensorBase::Settle(uint32_t ms) {
    if (m_controller != nullptr) m_controller->Settle(ms);
}

// ---- driver table defaults --------------------------------------------------

int32_t CSensorBase::SetVariant(int32_t variant) {
    // Any value is stored and reported as success, with no range check.
    m_variant = variant;
    return 1;
}

// Like SetVariant, this stores the mode without checking, and GetMode hands it back unchanged.
int32_t CSensorBase::SetMode(int32_t mode) {
    m_mode = mode;
    return 1;
}

int32_t CSensorBase::GetMode() {
    return m_mode;
}

// Probe, Initialize and OpenSerialLink all return 0 here, so a derived sensor that keeps these
// defaults never reports a successful probe or start.
int32_t CSensorBase::Probe() {
    return 0;
}

int32_t CSensorBase::Initialize() {
    return 0;
}

int32_t CSensorBase::OpenSerialLink() {
    return 0;
}

// The window defaults neither validate nor store the rectangle, and GetWindow leaves every output
// as it was. Callers should preset the outputs or check for the 0 result.
int32_t CSensorBase::SetWindow(int32_t /*x*/, int32_t /*width*/, int32_t /*y*/, int32_t /*height*/, int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::GetWindow(int32_t* /*x*/, int32_t* /*width*/, int32_t* /*y*/, int32_t* /*height*/, int32_t* /*mode*/) {
    return 0;
}

int32_t CSensorBase::SetTriggerMode(int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::GetTriggerMode(int32_t* /*mode*/) {
    return 0;
}

int32_t CSensorBase::SetSensorOption(int32_t /*option*/) {
    return 0;
}

int32_t CSensorBase::PollSensorStatus() {
    return 0;
}

int32_t CSensorBase::HasExtendedFirmware() {
    return 0;
}

int32_t CSensorBase::SetWideOutput(int32_t /*flag*/) {
    return 0;
}

// From here through the channel-offset limits, every accessor returns 0 and leaves its output
// pointer unwritten.
int32_t CSensorBase::SetExposureLines(int32_t /*lines*/) {
    return 0;
}

int32_t CSensorBase::GetExposureLines(int32_t* /*lines*/) {
    return 0;
}

int32_t CSensorBase::SetGlobalGain(int32_t /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetGlobalGain(int32_t* /*gain*/) {
    return 0;
}

int32_t CSensorBase::SetColorGainRed(int32_t /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainRed(int32_t* /*gain*/) {
    return 0;
}

int32_t CSensorBase::SetColorGainGreen1(int32_t /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainGreen1(int32_t* /*gain*/) {
    return 0;
}

int32_t CSensorBase::SetColorGainGreen2(int32_t /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainGreen2(int32_t* /*gain*/) {
    return 0;
}

int32_t CSensorBase::SetColorGainBlue(int32_t /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainBlue(int32_t* /*gain*/) {
    return 0;
}

int32_t CSensorBase::GetExposureLinesMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetExposureLinesMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetExposureLinesDefault(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetGlobalGainMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetGlobalGainMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetGlobalGainDefault(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetColorGainDefault(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::SetChannelGain(int32_t /*channel*/, int32_t /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelGain(int32_t /*channel*/, int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelGainMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelGainMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelGainDefault(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::SetChannelOffset(int32_t /*channel*/, int32_t /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelOffset(int32_t /*channel*/, int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelOffsetMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelOffsetMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetChannelOffsetDefault(int32_t* /*value*/) {
    return 0;
}

// Returns the same flag that the black-level getters below return, so with a non-null pointer the
// two answers agree.
int32_t CSensorBase::IsBlackLevelSupported() {
    return m_state.blackLevel.supported;
}

// Setting is not backed by m_state: even with a supported block, this default returns 0 and
// changes nothing. Reads and writes can therefore disagree until a derived sensor overrides it.
int32_t CSensorBase::SetBlackLevel(int32_t /*value*/) {
    return 0;
}

int32_t CSensorBase::GetBlackLevel(int32_t* value) {
    return ReadBlock(m_state.blackLevel, &SensorBlock::current, value);
}

int32_t CSensorBase::GetBlackLevelMin(int32_t* value) {
    return ReadBlock(m_state.blackLevel, &SensorBlock::min, value);
}

int32_t CSensorBase::GetBlackLevelMax(int32_t* value) {
    return ReadBlock(m_state.blackLevel, &SensorBlock::max, value);
}

int32_t CSensorBase::GetBlackLevelDefault(int32_t* value) {
    return ReadBlock(m_state.blackLevel, &SensorBlock::def, value);
}

int32_t CSensorBase::IsGainStepSupported() {
    return m_state.gainStep.supported;
}

int32_t CSensorBase::GetGainStepMin(int32_t* value) {
    return ReadBlock(m_state.gainStep, &SensorBlock::min, value);
}

int32_t CSensorBase::GetGainStepMax(int32_t* value) {
    return ReadBlock(m_state.gainStep, &SensorBlock::max, value);
}

int32_t CSensorBase::GetGainStepDefault(int32_t* value) {
    return ReadBlock(m_state.gainStep, &SensorBlock::def, value);
}

// GetGainStepCurrent reads the stored block. GetGainStep, just below, is a separate stub that
// returns 0 and leaves step unwritten, so the two can report different things.
int32_t CSensorBase::GetGainStepCurrent(int32_t* value) {
    return ReadBlock(m_state.gainStep, &SensorBlock::current, value);
}

int32_t CSensorBase::SetGainStep(int32_t /*step*/) {
    return 0;
}

int32_t CSensorBase::GetGainStep(int32_t* /*step*/) {
    return 0;
}

// The label pointer is left as it was, so callers must not read it after a 0 result.
int32_t CSensorBase::GetGainStepLabel(int32_t /*step*/, const char** /*label*/) {
    return 0;
}

// These exposure-time stubs are separate from the exposure-seconds block further down; nothing
// here converts between the two.
int32_t CSensorBase::SetExposureTime(int32_t /*time*/) {
    return 0;
}

int32_t CSensorBase::GetExposureTime(int32_t* /*time*/) {
    return 0;
}

int32_t CSensorBase::GetExposureTimeMin(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetExposureTimeMax(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::GetExposureTimeDefault(int32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::SetMirrorV(int32_t /*on*/) {
    return 0;
}

int32_t CSensorBase::GetMirrorV(int32_t* /*on*/) {
    return 0;
}

int32_t CSensorBase::SetMirrorH(int32_t /*on*/) {
    return 0;
}

int32_t CSensorBase::GetMirrorH(int32_t* /*on*/) {
    return 0;
}

// Returns the default field whatever the supported flag says. Unlike the black-level getters, it
// does not pair the value with the flag, so callers check IsMirrorVSupported separately.
int32_t CSensorBase::GetMirrorVDefault() {
    return m_state.mirrorV.def;
}

int32_t CSensorBase::GetMirrorHDefault() {
    return m_state.mirrorH.def;
}

int32_t CSensorBase::IsMirrorVSupported() {
    return m_state.mirrorV.supported;
}

int32_t CSensorBase::IsMirrorHSupported() {
    return m_state.mirrorH.supported;
}

// The rate pointer is never read, so null serves as well as any value for this default.
int32_t CSensorBase::SetFrameRate(int32_t /*flag*/, const double* /*framesPerSecond*/) {
    return 0;
}

// Register access, plain and synchronous, is inert in the base: writes are dropped and reads leave
// *value unset.
int32_t CSensorBase::WriteRegister(uint32_t /*address*/, uint32_t /*value*/) {
    return 0;
}

int32_t CSensorBase::ReadRegister(uint32_t /*address*/, uint32_t* /*value*/) {
    return 0;
}

int32_t CSensorBase::WriteRegisterSync(uint32_t /*address*/, uint32_t /*value*/) {
    return 0;
}

int32_t CSensorBase::ReadRegisterSync(uint32_t /*address*/, uint32_t* /*value*/) {
    return 0;
}

// The reserved entries take no arguments and only return 0.
int32_t CSensorBase::Reserved78() {
    return 0;
}

int32_t CSensorBase::Reserved79() {
    return 0;
}

int32_t CSensorBase::Reserved80() {
    return 0;
}

int32_t CSensorBase::Reserved81() {
    return 0;
}

int32_t CSensorBase::Reserved82() {
    return 0;
}

int32_t CSensorBase::SetClockMode(int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::GetClockMode(int32_t* /*mode*/) {
    return 0;
}

int32_t CSensorBase::Reserved85() {
    return 0;
}

int32_t CSensorBase::Reserved86() {
    return 0;
}

// Copies the whole state byte for byte, so SensorState must stay trivially copyable and
// destination must point at a full SensorState. A null destination returns 0 and copies nothing.
int32_t CSensorBase::GetState(SensorState* destination) {
    if (destination == nullptr) return 0;
    std::memcpy(destination, &m_state, sizeof(m_state));
    return 1;
}

// Stream restart and frame re-arming have no return value, so a sensor that keeps these empty
// defaults gives callers no sign that nothing happened.
void CSensorBase::RestartStream() {}

void CSensorBase::RearmFrame() {}

int32_t CSensorBase::SetReadoutMode(int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::GetReadoutMode(int32_t* /*mode*/) {
    return 0;
}

// The cooler, temperature, switch, serial text and head-status defaults all return 0 and write
// nothing; GetTemperature leaves celsius untouched.
int32_t CSensorBase::IsCoolerSupported() {
    return 0;
}

int32_t CSensorBase::GetPeltier(int32_t* /*on*/) {
    return 0;
}

int32_t CSensorBase::SetPeltier(int32_t /*on*/) {
    return 0;
}

int32_t CSensorBase::IsTemperatureSupported() {
    return 0;
}

int32_t CSensorBase::GetTemperature(double* /*celsius*/) {
    return 0;
}

// Both bodies are empty, so calling StopMonitor without StartMonitor, or either one twice, does
// nothing.
void CSensorBase::StartMonitor() {}

void CSensorBase::StopMonitor() {}

int32_t CSensorBase::IsSwitchSupported() {
    return 0;
}

int32_t CSensorBase::GetSwitch(int32_t* /*on*/) {
    return 0;
}

int32_t CSensorBase::SetSwitch(int32_t /*on*/) {
    return 0;
}

int32_t CSensorBase::ReceiveText(char* /*buffer*/, int32_t /*length*/) {
    return 0;
}

int32_t CSensorBase::SendText(const char* /*buffer*/, int32_t /*length*/) {
    return 0;
}

int32_t CSensorBase::IsFirmwareCurrent() {
    return 0;
}

int32_t CSensorBase::GetHeadStatus(int32_t* /*status*/) {
    return 0;
}

int32_t CSensorBase::SetHeadMode(int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::IsTargetTemperatureSupported() {
    return 0;
}

int32_t CSensorBase::Reserved108() {
    return 0;
}

int32_t CSensorBase::Reserved109() {
    return 0;
}

int32_t CSensorBase::GetTargetTemperature(int32_t* /*celsius*/) {
    return 0;
}

int32_t CSensorBase::SetTargetTemperature(int32_t /*celsius*/) {
    return 0;
}

// Like black level and gain step, the exposure-seconds getters serve values from m_state, while
// the setter stays a stub.
int32_t CSensorBase::IsExposureSecondsSupported() {
    return m_state.exposureSeconds.supported;
}

int32_t CSensorBase::GetExposureSecondsMin(double* seconds) {
    return ReadSeconds(m_state.exposureSeconds, &SensorSecondsBlock::min, seconds);
}

int32_t CSensorBase::GetExposureSecondsMax(double* seconds) {
    return ReadSeconds(m_state.exposureSeconds, &SensorSecondsBlock::max, seconds);
}

int32_t CSensorBase::GetExposureSecondsDefault(double* seconds) {
    return ReadSeconds(m_state.exposureSeconds, &SensorSecondsBlock::def, seconds);
}

// Reports the stored current value, which SetExposureSeconds below never changes.
int32_t CSensorBase::GetExposureSeconds(double* seconds) {
    return ReadSeconds(m_state.exposureSeconds, &SensorSecondsBlock::current, seconds);
}

int32_t CSensorBase::SetExposureSeconds(double /*seconds*/) {
    return 0;
}

int32_t CSensorBase::IsTimingModeSupported() {
    return 0;
}

int32_t CSensorBase::GetTimingMode(int32_t* /*mode*/) {
    return 0;
}

int32_t CSensorBase::SetTimingMode(int32_t /*mode*/) {
    return 0;
}

int32_t CSensorBase::IsVersionInfoSupported() {
    return 0;
}

// None of the four outputs is written.
int32_t CSensorBase::GetVersionInfo(int32_t* /*build*/, int16_t* /*version*/, uint8_t* /*major*/, uint8_t* /*minor*/) {
    return 0;
}

int32_t CSensorBase::IsAuxOutputSupported() {
    return 0;
}

// Returns -1 where most defaults return 0, so a caller comparing the result with 0 or 1 matches
// neither; GetAuxMode does the same.
int32_t CSensorBase::GetAuxOutput() {
    return -1;
}

int32_t CSensorBase::SetAuxOutput(int32_t /*on*/) {
    return 0;
}

int32_t CSensorBase::IsAuxModeSupported() {
    return 0;
}

int32_t CSensorBase::GetAuxMode() {
    return -1;
}

int32_t CSensorBase::SetAuxMode(int32_t /*on*/) {
    return 0;
}

}  // namespace orvica
