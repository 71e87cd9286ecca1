/*
 * Defines the sensor state record, a fixed 86-position layout whose byte offsets are pinned by
 * static_assert, and the virtual driver interface the device layer calls for one sensor. Each
 * concrete driver keeps its sensor's values in m_state. The MT9F002 driver copies its defaults in
 * at construction and updates blocks from its Set operations, and GetState and the Get operations
 * hand those values out. The factory creates one driver per camera, bound to a borrowed controller
 * and a bus address, and may call SetVariant before anything else.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvica {

// A pointer is all the class holds, so no definition is needed here.
class CControllerBase;

// One adjustable quantity as the limit operations report it.
struct SensorBlock {
    // Lowest accepted value; the MT9F002 SetExposureLines rejects counts below exposureLines.min
    // without writing.
    int32_t min;
    // Highest accepted value; for exposureLines it is also the cap handed to ExposureTimeToLines.
    int32_t max;
    // Value last set; the MT9F002 setters store it before the bus write, so it changes even when
    // that write fails.
    int32_t current;
    // Reset value; the MT9F002 ApplyRecordDefaults sets the global gain from it, but the exposure
    // time from current.
    int32_t def;
    // Left 0 in blocks a driver does not fill, such as blackLevel and gainStep in the MT9F002
    // defaults.
    int32_t supported;  // what the matching Is...Supported operation answers
};
// Five 4-byte members with no padding, so blocks placed back to back in SensorState sit 20 bytes
// apart, as globalGain at 68 and exposureLines at 88 show.
static_assert(sizeof(SensorBlock) == 20);

#pragma pack(push, 4)
// Packing to 4 drops the tail padding that 8-byte double alignment would add after supported, so
// the block takes 36 bytes, not 40, and the record keeps 86 positions.
struct SensorSecondsBlock {
    double min;
    double max;
    double current;
    double def;
    int32_t supported;
};
#pragma pack(pop)
// Four doubles of 8 bytes plus one int32 make 36 bytes, or nine record positions from offset 248
// to 283.
static_assert(sizeof(SensorSecondsBlock) == 36);

// Mirroring has no range, only current, default and supported; the MT9F002 setters just store
// current and touch no register.
struct SensorMirrorBlock {
    int32_t current;
    int32_t def;
    int32_t supported;
};
static_assert(sizeof(SensorMirrorBlock) == 12);

// The sensor state record: 86 signed 32-bit positions (the four doubles of the
// exposure in seconds take two each). The device layer copies it out whole
// with GetState and reads geometry, limits and clocks at fixed offsets, so the
// layout is checked field by field below.
#pragma pack(push, 4)
struct SensorState {
    // PlanWindow rejects a window whose x + width exceeds this; 4608 for the MT9F002.
    int32_t maxWidth;
    // Bound for y + height in the same check; 3288 for the MT9F002.
    int32_t maxHeight;
    // defaultX, defaultY, defaultWidth, defaultHeight and defaultSubsample form the window that
    // ApplyRecordDefaults hands to SetWindow at the end of Initialize.
    int32_t defaultX;
    int32_t defaultY;
    int32_t defaultWidth;
    int32_t defaultHeight;
    int32_t reserved7;  // set to 1; travels with the record
    int32_t reserved8;  // set to 1; travels with the record
    // StoreWindow records the planned x start, which includes the 24 columns before the first
    // active pixel, and GetWindow returns it as stored.
    int32_t x;          // current column start, sensor register coordinates
    int32_t y;
    int32_t width;       // current output width (after sub-sampling)
    int32_t height;      // current output height (after sub-sampling)
    // StoreWindow takes it from the mode table (4920, 2624 or 2072 for modes 0, 1, 2), and
    // SetExposureTime uses it and pixelClock to convert tenths of a millisecond to lines.
    int32_t lineLength;  // line period in pixel-clock cycles
    // SetWindow stores the output height plus 146 blanking lines; for example, height 3288 in mode
    // 2 gives 822 + 146 = 968.
    int32_t frameLength; // frame period in lines
    // Index into the MT9F002 mode table; PlanWindow rejects values outside 0..2, and the output
    // size is the request divided by 1, 2 or 4, rounded up.
    int32_t subsample;   // 0 full, 1 half, 2 quarter
    int32_t defaultSubsample;
    int32_t flag17;  // set to 1; travels with the record
    // MT9F002 range 0..127, default 64; the value is masked to 7 bits on its way to the sensor.
    SensorBlock globalGain;
    // Range 1..32767; the MT9F002 writes current to the 16-bit integration register.
    SensorBlock exposureLines;
    SensorBlock redGain;
    SensorBlock green1Gain;
    SensorBlock green2Gain;
    SensorBlock blueGain;
    // Default 1754 = 175.4 ms; after a conversion, current holds the time ExposureTimeToLines
    // reports back, not necessarily the request.
    SensorBlock exposureTime;  // units of 0.1 ms
    SensorBlock blackLevel;
    SensorBlock gainStep;
    SensorSecondsBlock exposureSeconds;
    // Five positions, zeroed in the MT9F002 defaults, that keep the following blocks at their
    // offsets.
    int32_t unused72[5];
    SensorMirrorBlock mirrorV;
    SensorMirrorBlock mirrorH;
    // 12 for the MT9F002.
    int32_t bitDepth;
    int32_t pixelClock;    // kHz
    int32_t readoutOrder;  // 2, 4 reverse pixels in a row; 3, 4 invert row order
    int32_t unused86;
};
#pragma pack(pop)

// 86 positions × 4 bytes = 344; the sizeof check fails on any padding or added member.
inline constexpr size_t kSensorStateValues = 86;
static_assert(sizeof(SensorState) == kSensorStateValues * sizeof(int32_t));
// Each expected offset is the position index times 4; for example, pixelClock at index 83 sits at
// 332.
static_assert(offsetof(SensorState, maxWidth) == 0);
static_assert(offsetof(SensorState, maxHeight) == 4);
static_assert(offsetof(SensorState, defaultX) == 8);
static_assert(offsetof(SensorState, defaultWidth) == 16);
static_assert(offsetof(SensorState, x) == 32);
static_assert(offsetof(SensorState, y) == 36);
static_assert(offsetof(SensorState, width) == 40);
static_assert(offsetof(SensorState, height) == 44);
static_assert(offsetof(SensorState, lineLength) == 48);
static_assert(offsetof(SensorState, frameLength) == 52);
static_assert(offsetof(SensorState, subsample) == 56);
static_assert(offsetof(SensorState, defaultSubsample) == 60);
static_assert(offsetof(SensorState, flag17) == 64);
static_assert(offsetof(SensorState, globalGain) == 68);
static_assert(offsetof(SensorState, exposureLines) == 88);
static_assert(offsetof(SensorState, redGain) == 108);
static_assert(offsetof(SensorState, green1Gain) == 128);
static_assert(offsetof(SensorState, green2Gain) == 148);
static_assert(offsetof(SensorState, blueGain) == 168);
static_assert(offsetof(SensorState, exposureTime) == 188);
static_assert(offsetof(SensorState, blackLevel) == 208);
static_assert(offsetof(SensorState, gainStep) == 228);
static_assert(offsetof(SensorState, exposureSeconds) == 248);
// Checks the packed seconds block: 248 + 4 × 8 = 280.
static_assert(offsetof(SensorState, exposureSeconds.supported) == 280);
static_assert(offsetof(SensorState, unused72) == 284);
static_assert(offsetof(SensorState, mirrorV) == 304);
static_assert(offsetof(SensorState, mirrorH) == 316);
static_assert(offsetof(SensorState, bitDepth) == 328);
static_assert(offsetof(SensorState, pixelClock) == 332);
static_assert(offsetof(SensorState, readoutOrder) == 336);
static_assert(offsetof(SensorState, unused86) == 340);

// The sensor driver interface. One class per sensor type overrides what its
// sensor supports; everything else answers the neutral default (0 without
// touching the out-parameter, -1 for GetAuxOutput and GetAuxMode), except the
// getters that read a block of the record directly: they write the record's
// value and answer the block's supported flag.
//
// Operations are declared in the order of the driver table. A driver reaches
// the hardware only through the borrowed controller; a driver without one
// fails every operation that needs it. Out-parameters may be null: the
// operation then fails and writes nothing.
class CSensorBase {
public:
    // The controller is borrowed and may be null; the factory passes the row's bus address, 0x20
    // for both rows.
    CSensorBase(CControllerBase* controller, uint8_t busAddress);
    virtual ~CSensorBase();
    // Copying is deleted; the factory hands each driver out through a unique_ptr.
    CSensorBase(const CSensorBase&) = delete;
    CSensorBase& operator=(const CSensorBase&) = delete;

    // The factory calls this right after construction, and only for rows whose variant is not
    // kNoVariant.
    virtual int32_t SetVariant(int32_t variant);                                      // 1
    virtual int32_t SetMode(int32_t mode);                                            // 2
    virtual int32_t GetMode();                                                        // 3
    // The MT9F002 driver answers 1 only when the chip-version register reads back as non-zero.
    virtual int32_t Probe();                                                          // 4
    // On the MT9F002 family this powers the sensor up, programs clocks and the board, and applies
    // the record defaults, including the default window. It then sets the FPGA's sensor-ready
    // register.
    virtual int32_t Initialize();                                                     // 5
    virtual int32_t OpenSerialLink();                                                 // 6
    // The column pair comes before the row pair. For modes 0, 1 and 2, the MT9F002 needs x, y and
    // height aligned to 2, 4 or 8 and width aligned to 16, 32 or 64, with a width of at least 320
    // and a height of at least 8.
    virtual int32_t SetWindow(int32_t x, int32_t width, int32_t y, int32_t height,
                              int32_t mode);                                          // 7
    // The MT9F002 writes nothing and answers 0 unless all five pointers are non-null.
    virtual int32_t GetWindow(int32_t* x, int32_t* width, int32_t* y, int32_t* height,
                              int32_t* mode);                                         // 8
    virtual int32_t SetTriggerMode(int32_t mode);                                     // 9
    virtual int32_t GetTriggerMode(int32_t* mode);                                    // 10
    virtual int32_t SetSensorOption(int32_t option);                                  // 11
    virtual int32_t PollSensorStatus();                                               // 12
    virtual int32_t HasExtendedFirmware();                                            // 13
    virtual int32_t SetWideOutput(int32_t flag);                                      // 14
    // Lines of integration; SetExposureTime goes through this after converting its time.
    virtual int32_t SetExposureLines(int32_t lines);                                  // 15
    virtual int32_t GetExposureLines(int32_t* lines);                                 // 16
    virtual int32_t SetGlobalGain(int32_t gain);                                      // 17
    virtual int32_t GetGlobalGain(int32_t* gain);                                     // 18
    virtual int32_t SetColorGainRed(int32_t gain);                                    // 19
    virtual int32_t GetColorGainRed(int32_t* gain);                                   // 20
    virtual int32_t SetColorGainGreen1(int32_t gain);                                 // 21
    virtual int32_t GetColorGainGreen1(int32_t* gain);                                // 22
    virtual int32_t SetColorGainGreen2(int32_t gain);                                 // 23
    virtual int32_t GetColorGainGreen2(int32_t* gain);                                // 24
    virtual int32_t SetColorGainBlue(int32_t gain);                                   // 25
    virtual int32_t GetColorGainBlue(int32_t* gain);                                  // 26
    virtual int32_t GetExposureLinesMin(int32_t* value);                              // 27
    virtual int32_t GetExposureLinesMax(int32_t* value);                              // 28
    virtual int32_t GetExposureLinesDefault(int32_t* value);                          // 29
    virtual int32_t GetGlobalGainMin(int32_t* value);                                 // 30
    virtual int32_t GetGlobalGainMax(int32_t* value);                                 // 31
    virtual int32_t GetGlobalGainDefault(int32_t* value);                             // 32
    virtual int32_t GetColorGainMin(int32_t* value);                                  // 33
    virtual int32_t GetColorGainMax(int32_t* value);                                  // 34
    virtual int32_t GetColorGainDefault(int32_t* value);                              // 35
    virtual int32_t SetChannelGain(int32_t channel, int32_t value);                   // 36
    virtual int32_t GetChannelGain(int32_t channel, int32_t* value);                  // 37
    virtual int32_t GetChannelGainMin(int32_t* value);                                // 38
    virtual int32_t GetChannelGainMax(int32_t* value);                                // 39
    virtual int32_t GetChannelGainDefault(int32_t* value);                            // 40
    virtual int32_t SetChannelOffset(int32_t channel, int32_t value);                 // 41
    virtual int32_t GetChannelOffset(int32_t channel, int32_t* value);                // 42
    virtual int32_t GetChannelOffsetMin(int32_t* value);                              // 43
    virtual int32_t GetChannelOffsetMax(int32_t* value);                              // 44
    virtual int32_t GetChannelOffsetDefault(int32_t* value);                          // 45
    virtual int32_t IsBlackLevelSupported();                                          // 46
    virtual int32_t SetBlackLevel(int32_t value);                                     // 47
    virtual int32_t GetBlackLevel(int32_t* value);                                    // 48
    virtual int32_t GetBlackLevelMin(int32_t* value);                                 // 49
    virtual int32_t GetBlackLevelMax(int32_t* value);                                 // 50
    virtual int32_t GetBlackLevelDefault(int32_t* value);                             // 51
    virtual int32_t IsGainStepSupported();                                            // 52
    virtual int32_t GetGainStepMin(int32_t* value);                                   // 53
    virtual int32_t GetGainStepMax(int32_t* value);                                   // 54
    virtual int32_t GetGainStepDefault(int32_t* value);                               // 55
    virtual int32_t GetGainStepCurrent(int32_t* value);                               // 56
    virtual int32_t SetGainStep(int32_t step);                                        // 57
    virtual int32_t GetGainStep(int32_t* step);                                       // 58
    virtual int32_t GetGainStepLabel(int32_t step, const char** label);               // 59
    // Tenths of a millisecond; the MT9F002 converts with the current line length, so SetWindow
    // calls this again after storing a new one.
    virtual int32_t SetExposureTime(int32_t time);                                    // 60
    virtual int32_t GetExposureTime(int32_t* time);                                   // 61
    virtual int32_t GetExposureTimeMin(int32_t* value);                               // 62
    virtual int32_t GetExposureTimeMax(int32_t* value);                               // 63
    virtual int32_t GetExposureTimeDefault(int32_t* value);                           // 64
    virtual int32_t SetMirrorV(int32_t on);                                           // 65
    virtual int32_t GetMirrorV(int32_t* on);                                          // 66
    virtual int32_t SetMirrorH(int32_t on);                                           // 67
    virtual int32_t GetMirrorH(int32_t* on);                                          // 68
    virtual int32_t GetMirrorVDefault();                                              // 69
    virtual int32_t GetMirrorHDefault();                                              // 70
    virtual int32_t IsMirrorVSupported();                                             // 71
    virtual int32_t IsMirrorHSupported();                                             // 72
    virtual int32_t SetFrameRate(int32_t flag, const double* framesPerSecond);        // 73
    // The MT9F002 truncates both address and value to 16 bits before the four-byte bus write.
    virtual int32_t WriteRegister(uint32_t address, uint32_t value);                  // 74
    // On the MT9F002, an address with bit 15 set reads the board register named by its low byte;
    // the MT9F001 driver always reads the sensor.
    virtual int32_t ReadRegister(uint32_t address, uint32_t* value);                  // 75
    virtual int32_t WriteRegisterSync(uint32_t address, uint32_t value);              // 76
    virtual int32_t ReadRegisterSync(uint32_t address, uint32_t* value);              // 77
    // Reserved slots hold their table positions so the operations after them keep their numbers.
    virtual int32_t Reserved78();                                                     // 78
    virtual int32_t Reserved79();                                                     // 79
    virtual int32_t Reserved80();                                                     // 80
    virtual int32_t Reserved81();                                                     // 81
    virtual int32_t Reserved82();                                                     // 82
    virtual int32_t SetClockMode(int32_t mode);                                       // 83
    virtual int32_t GetClockMode(int32_t* mode);                                      // 84
    virtual int32_t Reserved85();                                                     // 85
    virtual int32_t Reserved86();                                                     // 86
    virtual int32_t GetState(SensorState* destination);                               // 87
    // The MT9F002 version sets the restart bit in the reset register and re-arms the board. It
    // then waits one exposure plus one frame plus 500 ms, computed from the sensor's own
    // registers.
    virtual void RestartStream();                                                     // 88
    // On the MT9F002 this is a single write of 3 to board register 40.
    virtual void RearmFrame();                                                        // 89
    virtual int32_t SetReadoutMode(int32_t mode);                                     // 90
    virtual int32_t GetReadoutMode(int32_t* mode);                                    // 91
    virtual int32_t IsCoolerSupported();                                              // 92
    virtual int32_t GetPeltier(int32_t* on);                                          // 93
    virtual int32_t SetPeltier(int32_t on);                                           // 94
    virtual int32_t IsTemperatureSupported();                                         // 95
    virtual int32_t GetTemperature(double* celsius);                                  // 96
    virtual void StartMonitor();                                                      // 97
    virtual void StopMonitor();                                                       // 98
    virtual int32_t IsSwitchSupported();                                              // 99
    virtual int32_t GetSwitch(int32_t* on);                                           // 100
    virtual int32_t SetSwitch(int32_t on);                                            // 101
    virtual int32_t ReceiveText(char* buffer, int32_t length);                        // 102
    virtual int32_t SendText(const char* buffer, int32_t length);                     // 103
    virtual int32_t IsFirmwareCurrent();                                              // 104
    virtual int32_t GetHeadStatus(int32_t* status);                                   // 105
    virtual int32_t SetHeadMode(int32_t mode);                                        // 106
    virtual int32_t IsTargetTemperatureSupported();                                   // 107
    virtual int32_t Reserved108();                                                    // 108
    virtual int32_t Reserved109();                                                    // 109
    virtual int32_t GetTargetTemperature(int32_t* celsius);                           // 110
    virtual int32_t SetTargetTemperature(int32_t celsius);                            // 111
    virtual int32_t IsExposureSecondsSupported();                                     // 112
    virtual int32_t GetExposureSecondsMin(double* seconds);                           // 113
    virtual int32_t GetExposureSecondsMax(double* seconds);                           // 114
    virtual int32_t GetExposureSecondsDefault(double* seconds);                       // 115
    virtual int32_t GetExposureSeconds(double* seconds);                              // 116
    virtual int32_t SetExposureSeconds(double seconds);                               // 117
    virtual int32_t IsTimingModeSupported();                                          // 118
    virtual int32_t GetTimingMode(int32_t* mode);                                     // 119
    virtual int32_t SetTimingMode(int32_t mode);                                      // 120
    virtual int32_t IsVersionInfoSupported();                                         // 121
    virtual int32_t GetVersionInfo(int32_t* build, int16_t* version, uint8_t* major,
                                   uint8_t* minor);                                   // 122
    virtual int32_t IsAuxOutputSupported();                                           // 123
    virtual int32_t GetAuxOutput();                                                   // 124
    virtual int32_t SetAuxOutput(int32_t on);                                         // 125
    virtual int32_t IsAuxModeSupported();                                             // 126
    virtual int32_t GetAuxMode();                                                     // 127
    virtual int32_t SetAuxMode(int32_t on);                                           // 128

    // Not part of the driver table.
    const SensorState& State() const { return m_state; }
    // Null when the driver was built without a controller; the MT9F002 bus helpers then answer
    // false.
    CControllerBase* Controller() const { return m_controller; }
    uint8_t BusAddress() const { return m_busAddress; }
    int32_t Variant() const { return m_variant; }

protected:
    // Reads one block member into a caller's out-parameter; answers the
    // block's supported flag, or 0 for a null out-parameter.
    static int32_t ReadBlock(const SensorBlock& block, int32_t SensorBlock::*member, int32_t* out);
    // The double counterpart of ReadBlock, taking a member pointer into the seconds block.
    static int32_t ReadSeconds(const SensorSecondsBlock& block, double SensorSecondsBlock::*member,
                               double* out);
    // A hardware settling pause through the controller; none without one.
    void Settle(uint32_t ms);

    // Value-initialised to all zeros, with every supported flag 0, until a driver constructor
    // copies its own defaults in.
    SensorState m_state{};
    CControllerBase* m_controller;  // borrowed, may be null
    // Write address on the bus; the MT9F002 reads from the same address with bit 0 set, for
    // example 0x20 written and 0x21 read.
    uint8_t m_busAddress;
    int32_t m_mode = 0;
    uint16_t m_firmwareVersion = 0;  // 0 = not read yet
    int32_t m_variant = 0;
};

}  // namespace orvica
