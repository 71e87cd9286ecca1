/*
 * Tests the MT9F002 driver against a fake controller whose log records every sensor, board and
 * FPGA transfer and every pause, so tests can compare exact sequences. The fixture builds the
 * driver at bus address 0x20 on a fresh camera. Initialized runs the start-up and clears the log,
 * so later checks see only their own traffic. Tests cover start-up order, window checks and
 * programming, exposure and gain conversion, and register access with the board-bank address bit.
 * They also cover stream restart timing and reads racing with writes from another thread.
 */
#include "sensors/sensor_mt9f002.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cstring>
#include <string>

#include "fake_controller.h"

namespace orvica::test {
namespace {

using ::testing::ElementsAreArray;

class MT9F002Test : public ::testing::Test {
protected:
    MT9F002Test() : camera(MakeCamera()), sensor(camera.get(), 0x20) {}

    // The log is cleared so that checks such as an empty log or the last four writes refer only to
    // the call under test. An ASSERT here returns only from this helper.
    void Initialized() {
        ASSERT_EQ(sensor.Initialize(), 1);
        camera->log.clear();
    }
    uint16_t Reg(uint16_t address) { return camera->Sensor().PeekRegister(address); }

    std::unique_ptr<FakeController> camera;
    CSensorMT9F002 sensor;
};

// The start-up the camera needs, in order, with its settling pauses. The
// power-on sensor has x start 24, x end 4631, x odd increment 1 and minimum
// line blanking 192, so the line-length copy is (1 - 24 + 4631) / 2 + 192.
TEST_F(MT9F002Test, InitializeWritesTheStartUpSequenceInOrder) {
    ASSERT_EQ(sensor.Initialize(), 1);
    // In the last block 0x0340 gets 3434, the output height 3288 plus 146 as in every window case
    // below. Board bytes 11 and 12 go from 0x1200 (4608) to 0x11F4 (4596), the width less 12.
    const std::vector<BusEvent> expected = {
        BW(9, 0x80), SW(0x301A, 0x0001), P(400), BW(9, 0x24), BW(10, 0x21),
        // PLL
        SW(0x0304, 6), SW(0x0306, 0x48), SW(0x0302, 1), SW(0x0300, 6), SW(0x030A, 1),
        SW(0x0308, 12), P(10),
        // tuning
        SW(0x3064, 0x0845), P(10), SW(0x30C0, 0x0020), P(10), SW(0x3174, 0x8000), P(10),
        SW(0x3ED8, 0x65A5), P(10), SW(0x3EDA, 0x2525), P(10), SW(0x3EFA, 0x7444), P(10),
        SW(0x31C6, 0x040C), SW(0x31AE, 0x0304), P(100),
        // manufacturer frame copies
        SW(0x301A, 0x8040), SW(0x3004, 0x0020), P(10), SW(0x3008, 0x121F), P(10),
        SW(0x3002, 0x0020), P(10), SW(0x3006, 0x0CF7), P(10), SW(0x300A, 0x0D6A), P(10),
        SW(0x300C, 2496),
        // scaler off, full output, streaming
        SW(0x0400, 0), P(10), SW(0x0404, 16), P(10), SW(0x034C, 4608), P(10),
        SW(0x034E, 3288), P(10), SW(0x3012, 200), P(10), SW(0x301A, 0x0044), P(150),
        // board geometry and format, first and second re-arm
        BW(11, 0x12), BW(12, 0x00), BW(13, 0x0C), BW(14, 0xD8), BW(15, 0x60), BW(40, 3), P(100),
        P(10), BW(40, 3), P(10),
        // record defaults: gain 64, 1754 x 0.1 ms = 3422 lines, full window
        SW(0x305E, 0x1140), SW(0x3012, 3422), SW(0x0104, 1), SW(0x3040, 0x0041),
        SW(0x0340, 3434), SW(0x0104, 0), BW(11, 0x11), BW(12, 0xF4), SW(0x301A, 0x0044),
        P(400), BW(40, 3), P(400), BW(16, 0x80), SW(0x3012, 3422),
        FW(0x90, 1),
    };
    // Only keeps the listed kinds in log order, so the start-up reads are left out here and
    // checked by the next test.
    EXPECT_THAT(camera->Only({BusEvent::SensorWrite, BusEvent::BoardWrite, BusEvent::FpgaWrite,
                              BusEvent::Pause}),
                ElementsAreArray(expected));
}

TEST_F(MT9F002Test, InitializeReadsTheBoardBankFirst) {
    ASSERT_EQ(sensor.Initialize(), 1);
    // The first 48 logged events must be reads of board registers 0 to 47, so nothing may be
    // written before the whole bank is read.
    for (uint32_t r = 0; r < 48; ++r) {
        ASSERT_EQ(camera->log[r], (BusEvent{BusEvent::BoardRead, r, 0})) << r;
    }
}

TEST_F(MT9F002Test, InitializeGoesOnWhenTheBoardStaysBusy) {
    // Board register 10 never reports ready here. The poll gives up after 30 tries and the second
    // start-up re-arm is left out, yet Initialize still succeeds and sets the FPGA flag.
    camera->boardStaysBusy = true;
    ASSERT_EQ(sensor.Initialize(), 1);
    const auto reads = camera->Only({BusEvent::BoardRead});
    // The start-up read of the whole bank, then 30 polls, each followed by 4 ms.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), BusEvent{BusEvent::BoardRead, 10, 0}), 1 + 30);
    const auto pauses = camera->Only({BusEvent::Pause});
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), P(4)), 30);
    const auto writes = camera->Writes();
    // Only the first re-arm of the start-up, then the one of the window change.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), BW(40, 3)), 2);
    EXPECT_EQ(camera->fpga[0x90], 1);
}

TEST_F(MT9F002Test, InitializeLeavesTheSensorStreamingTheDefaultWindow) {
    ASSERT_EQ(sensor.Initialize(), 1);
    const auto out = camera->Sensor().Readout();
    EXPECT_TRUE(out.streaming);
    // The readout reports x start as register 0x0344 less 24, so the power-on 24 reads as 0.
    EXPECT_EQ(out.xStart, 0);
    EXPECT_EQ(out.outputWidth, 4608);
    EXPECT_EQ(out.outputHeight, 3288);
    EXPECT_EQ(out.subsample, 1);
    EXPECT_EQ(out.exposureLines, 3422);
    EXPECT_EQ(out.gainPercent, 100);
    EXPECT_EQ(out.frameLengthLines, 3434);
}

TEST(MT9F002NoController, OperationsThatNeedTheBusFail) {
    // Each bus-using call returns 0 and leaves its out-parameter alone; the failed SetWindow also
    // leaves the record at its default width 4608.
    CSensorMT9F002 sensor(nullptr, 0x20);
    uint32_t value = 7;
    EXPECT_EQ(sensor.Initialize(), 0);
    EXPECT_EQ(sensor.Probe(), 0);
    EXPECT_EQ(sensor.WriteRegister(0x3012, 1), 0);
    EXPECT_EQ(sensor.ReadRegister(0x3012, &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(sensor.SetWindow(0, 4608, 0, 3288, 0), 0);
    EXPECT_EQ(sensor.State().width, 4608);
    sensor.RestartStream();  // nothing to do, nothing to crash
}

// ---- window -------------------------------------------------------------------

struct WindowCase {
    const char* name;
    int32_t x, width, y, height, mode;
    // Expected sensor registers: x and y start and end, output size, line-length register 0x0342
    // and frame length 0x0340.
    uint16_t xStart, xEnd, yEnd, xOutput, yOutput, lineRegister, frameLength;
    // Expected board bytes 11 to 14: the record width less 12, then the record height, each
    // big-endian.
    uint8_t board11, board12, board13, board14;
    // Expected record values; lineLength is the 0x0342 value times 3 in full mode and times 2 in
    // modes 1 and 2.
    int32_t recordWidth, recordHeight, lineLength;
};

class MT9F002Window : public MT9F002Test, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MT9F002Window, ProgramsSensorBoardAndRecord) {
    const WindowCase& c = GetParam();
    Initialized();
    ASSERT_EQ(sensor.SetWindow(c.x, c.width, c.y, c.height, c.mode), 1);
    EXPECT_EQ(Reg(0x0344), c.xStart);
    EXPECT_EQ(Reg(0x0348), c.xEnd);
    EXPECT_EQ(Reg(0x0346), static_cast<uint16_t>(c.y));
    EXPECT_EQ(Reg(0x034A), c.yEnd);
    EXPECT_EQ(Reg(0x034C), c.xOutput);
    EXPECT_EQ(Reg(0x034E), c.yOutput);
    EXPECT_EQ(Reg(0x0342), c.lineRegister);
    EXPECT_EQ(Reg(0x0340), c.frameLength);
    // The grouped hold opened for the window change must be released again at its end.
    EXPECT_EQ(Reg(0x0104), 0);
    EXPECT_EQ(camera->board[11], c.board11);
    EXPECT_EQ(camera->board[12], c.board12);
    EXPECT_EQ(camera->board[13], c.board13);
    EXPECT_EQ(camera->board[14], c.board14);

    const SensorState& s = sensor.State();
    // The record stores x in sensor columns, 24 past the requested x, while y is stored as given.
    EXPECT_EQ(s.x, c.x + 24);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.width, c.recordWidth);
    EXPECT_EQ(s.height, c.recordHeight);
    EXPECT_EQ(s.lineLength, c.lineLength);
    EXPECT_EQ(s.frameLength, c.frameLength);
    EXPECT_EQ(s.subsample, c.mode);

    int32_t x, w, y, h, m;
    ASSERT_EQ(sensor.GetWindow(&x, &w, &y, &h, &m), 1);
    EXPECT_EQ((std::array{x, w, y, h, m}),
              (std::array{c.x + 24, c.recordWidth, c.y, c.recordHeight, c.mode}));

    // The window change ends with streaming on, a re-arm and the done flag,
    // then the exposure in lines for the new line length.
    const auto writes = camera->Writes();
    // The last four writes must be at least present before they are indexed from the end.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[writes.size() - 4], SW(0x301A, 0x0044));
    EXPECT_EQ(writes[writes.size() - 3], BW(40, 3));
    EXPECT_EQ(writes[writes.size() - 2], BW(16, 0x80));
    EXPECT_EQ(writes.back().address, 0x3012u);
}

// Mode 1 halves and mode 2 quarters the record size. xOutput is the record width but never below
// 1024. xEnd is x + 24 + xOutput × (1, 2 or 4) − 1; for OffsetHalf that is 88 + 1024 × 2 − 1. yEnd
// is y + height − 1, and the frame length is yOutput + 146, e.g. 300 + 146 = 446.
INSTANTIATE_TEST_SUITE_P(
    Cases, MT9F002Window,
    ::testing::Values(
        WindowCase{"FullFrame", 0, 4608, 0, 3288, 0, 24, 4631, 3287, 4608, 3288, 1640, 3434,
                   0x11, 0xF4, 0x0C, 0xD8, 4608, 3288, 4920},
        WindowCase{"Half", 0, 4608, 0, 3288, 1, 24, 4631, 3287, 2304, 1644, 1312, 1790, 0x08,
                   0xF4, 0x06, 0x6C, 2304, 1644, 2624},
        WindowCase{"Quarter", 0, 4608, 0, 3288, 2, 24, 4631, 3287, 1152, 822, 1036, 968, 0x04,
                   0x74, 0x03, 0x36, 1152, 822, 2072},
        // Narrower than 1024 output columns: the sensor still reads 1024.
        WindowCase{"Vga", 0, 640, 0, 480, 0, 24, 1047, 479, 1024, 480, 1640, 626, 0x02, 0x74,
                   0x01, 0xE0, 640, 480, 4920},
        WindowCase{"OffsetHalf", 64, 1024, 32, 600, 1, 88, 64 + 2 * 1024 + 23, 631, 1024, 300,
                   1312, 446, 0x01, 0xF4, 0x01, 0x2C, 512, 300, 2624}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    int32_t x, width, y, height, mode;
};

class MT9F002WindowReject : public MT9F002Test,
                            public ::testing::WithParamInterface<RejectCase> {};

TEST_P(MT9F002WindowReject, TouchesNothing) {
    const RejectCase& c = GetParam();
    Initialized();
    const SensorState before = sensor.State();
    EXPECT_EQ(sensor.SetWindow(c.x, c.width, c.y, c.height, c.mode), 0);
    // A refused window must cause no bus traffic and no change to the record, compared byte for
    // byte.
    EXPECT_TRUE(camera->log.empty());
    EXPECT_EQ(std::memcmp(&before, &sensor.State(), sizeof(SensorState)), 0);
}

// Width 319 and height 7 are too small, and modes outside 0 to 2 are refused. Full mode needs even
// x, y and height and a width that is a multiple of 16. Half mode needs x a multiple of 4 and
// width a multiple of 32. Quarter mode needs height a multiple of 8 and width a multiple of 64.
// Negative starts, windows past 4608 × 3288 and an x + width that overflows int32 also fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MT9F002WindowReject,
    ::testing::Values(RejectCase{"Width319", 0, 319, 0, 480, 0},
                      RejectCase{"Height7", 0, 640, 0, 7, 0},
                      RejectCase{"Mode3", 0, 640, 0, 480, 3},
                      RejectCase{"NegativeMode", 0, 640, 0, 480, -1},
                      RejectCase{"OddXFull", 1, 640, 0, 480, 0},
                      RejectCase{"OddYFull", 0, 640, 1, 480, 0},
                      RejectCase{"OddHeightFull", 0, 640, 0, 479, 0},
                      RejectCase{"WidthNot16", 0, 648, 0, 480, 0},
                      RejectCase{"XNot4Half", 2, 640, 0, 480, 1},
                      RejectCase{"WidthNot32Half", 0, 656, 0, 480, 1},
                      RejectCase{"HeightNot8Quarter", 0, 640, 0, 484, 2},
                      RejectCase{"WidthNot64Quarter", 0, 672, 0, 480, 2},
                      RejectCase{"NegativeX", -2, 640, 0, 480, 0},
                      RejectCase{"NegativeY", 0, 640, -2, 480, 0},
                      RejectCase{"PastRightEdge", 4000, 640, 0, 480, 0},
                      RejectCase{"PastBottom", 0, 640, 3000, 480, 0},
                      RejectCase{"WrapsPastInt", 2, 0x7FFFFFF0, 0, 480, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MT9F002Test, RepeatedWindowRewritesNoWindowRegister) {
    Initialized();
    ASSERT_EQ(sensor.SetWindow(0, 640, 0, 480, 0), 1);
    camera->log.clear();
    ASSERT_EQ(sensor.SetWindow(0, 640, 0, 480, 0), 1);
    for (const auto& e : camera->Writes()) {
        // Repeating an identical window must skip the window registers 0x0340 to 0x034E and board
        // bytes 11 to 14. Streaming, re-arm and exposure writes may still occur.
        const bool windowRegister = e.kind == BusEvent::SensorWrite && e.address >= 0x0340 &&
                                    e.address <= 0x034E;
        const bool boardGeometry =
            e.kind == BusEvent::BoardWrite && e.address >= 11 && e.address <= 14;
        EXPECT_FALSE(windowRegister || boardGeometry) << ::testing::PrintToString(e);
    }
}

TEST_F(MT9F002Test, WindowKeepsForeignReadModeBits) {
    Initialized();
    ASSERT_EQ(sensor.WriteRegister(0x3040, 0xF241), 1);  // bits 15..12 and 9 set
    ASSERT_EQ(sensor.SetWindow(0, 4608, 0, 3288, 2), 1);
    // Worked case: 0xF241 keeps all its set bits under the 0x0C38 mask and gains 0x01C7, giving
    // 0xF3C7. The shadow must equal the register so later read-mode changes start from what the
    // sensor holds.
    EXPECT_EQ(Reg(0x3040), (0xF241 & ~0x0C38) | 0x01C7);
    EXPECT_EQ(sensor.ReadModeShadow(), Reg(0x3040));
}

TEST_F(MT9F002Test, WindowChangeRecomputesExposureLines) {
    Initialized();
    ASSERT_EQ(sensor.SetWindow(0, 4608, 0, 3288, 2), 1);
    // 1754 x 0.1 ms at 2072 clocks / 96 MHz per line
    EXPECT_EQ(Reg(0x3012), 8126);
    EXPECT_EQ(camera->Sensor().Readout().exposureLines, 8126);
}

// ---- exposure and gains -------------------------------------------------------

struct ExposureCase {
    const char* name;
    int32_t request;
    int32_t result;
    uint16_t lines;  // register 0x3012 afterwards (3422 = untouched)
    int32_t stored;  // exposure-time record afterwards
};

class MT9F002Exposure : public MT9F002Test, public ::testing::WithParamInterface<ExposureCase> {};

TEST_P(MT9F002Exposure, ConvertsToLines) {
    const ExposureCase& c = GetParam();
    Initialized();
    EXPECT_EQ(sensor.SetExposureTime(c.request), c.result);
    EXPECT_EQ(Reg(0x3012), c.lines);
    int32_t stored = 0;
    ASSERT_EQ(sensor.GetExposureTime(&stored), 1);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(sensor.State().exposureLines.current, c.lines);
}

// At the full window one line is 4920 clocks / 96 MHz = 51.25 µs, so 1754 × 0.1 ms gives 3422
// lines. A request of 20000 gives 39024 lines, clamped to 32767, and the stored time becomes 32767
// × 51.25 µs ≈ 1679.3 ms, i.e. 16793. Requests of 0 or below leave register and record untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, MT9F002Exposure,
    ::testing::Values(ExposureCase{"Default", 1754, 1, 3422, 1754},
                      ExposureCase{"ClampedToMaximumLines", 20000, 1, 32767, 16793},
                      ExposureCase{"ShortestIsOneLine", 1, 1, 1, 1},
                      ExposureCase{"ZeroRefused", 0, 0, 3422, 1754},
                      ExposureCase{"NegativeRefused", -5, 0, 3422, 1754}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MT9F002ExposureFailure, FailedWriteKeepsTheStoredTime) {
    auto camera = MakeCamera({.silent = true});
    CSensorMT9F002 sensor(camera.get(), 0x20);
    // The silent sensor makes the write fail, so the call returns 0 and the time record keeps its
    // default.
    EXPECT_EQ(sensor.SetExposureTime(20000), 0);
    EXPECT_EQ(sensor.State().exposureTime.current, 1754);
    EXPECT_EQ(sensor.State().exposureLines.current, 32767);  // stored before the write
}

struct GainCase {
    const char* name;
    // Member pointers let one parameterized test run the same check over all five gain channels.
    int32_t (CSensorMT9F002::*set)(int32_t);
    int32_t (CSensorMT9F002::*get)(int32_t*);
    uint16_t reg;
};

class MT9F002Gain : public MT9F002Test, public ::testing::WithParamInterface<GainCase> {};

TEST_P(MT9F002Gain, KeepsSevenBitsAndStoresTheRequest) {
    const GainCase& c = GetParam();
    for (int32_t gain : {0, 64, 127, 200}) {
        EXPECT_EQ((sensor.*c.set)(gain), 1);
        // Only the low 7 bits reach the register, under a fixed 0x1100. The getter still returns
        // the full request, e.g. 200 while the register carries 0x48.
        EXPECT_EQ(Reg(c.reg), (gain & 0x7F) | 0x1100) << gain;
        int32_t stored = -1;
        EXPECT_EQ((sensor.*c.get)(&stored), 1);
        EXPECT_EQ(stored, gain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, MT9F002Gain,
    ::testing::Values(
        GainCase{"Global", &CSensorMT9F002::SetGlobalGain, &CSensorMT9F002::GetGlobalGain, 0x305E},
        GainCase{"Red", &CSensorMT9F002::SetColorGainRed, &CSensorMT9F002::GetColorGainRed,
                 0x305A},
        GainCase{"Green1", &CSensorMT9F002::SetColorGainGreen1,
                 &CSensorMT9F002::GetColorGainGreen1, 0x3056},
        GainCase{"Green2", &CSensorMT9F002::SetColorGainGreen2,
                 &CSensorMT9F002::GetColorGainGreen2, 0x305C},
        GainCase{"Blue", &CSensorMT9F002::SetColorGainBlue, &CSensorMT9F002::GetColorGainBlue,
                 0x3058}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MT9F002Test, GlobalGain200Writes0x1148) {
    ASSERT_EQ(sensor.SetGlobalGain(200), 1);
    EXPECT_EQ(camera->Writes(), (std::vector<BusEvent>{SW(0x305E, 0x1148)}));
    EXPECT_EQ(sensor.State().globalGain.current, 200);
}

TEST_F(MT9F002Test, LimitGettersReportTheRecord) {
    struct Limit {
        int32_t (CSensorMT9F002::*get)(int32_t*);
        int32_t expected;
    };
    const Limit limits[] = {
        {&CSensorMT9F002::GetExposureLinesMin, 1},   {&CSensorMT9F002::GetExposureLinesMax, 32767},
        {&CSensorMT9F002::GetExposureLinesDefault, 3288}, {&CSensorMT9F002::GetGlobalGainMin, 0},
        {&CSensorMT9F002::GetGlobalGainMax, 127},    {&CSensorMT9F002::GetGlobalGainDefault, 64},
        {&CSensorMT9F002::GetColorGainMin, 0},       {&CSensorMT9F002::GetColorGainMax, 127},
        {&CSensorMT9F002::GetColorGainDefault, 64},  {&CSensorMT9F002::GetExposureTimeMin, 1},
        {&CSensorMT9F002::GetExposureTimeMax, 20000}, {&CSensorMT9F002::GetExposureTimeDefault, 1754},
    };
    for (const auto& limit : limits) {
        int32_t value = -1;
        EXPECT_EQ((sensor.*limit.get)(&value), 1);
        EXPECT_EQ(value, limit.expected);
        // Each limit getter refuses a null out-pointer with 0, and none of them touches the bus.
        EXPECT_EQ((sensor.*limit.get)(nullptr), 0);
    }
    EXPECT_TRUE(camera->log.empty());
}

TEST_F(MT9F002Test, MirrorsAreStoredOnly) {
    EXPECT_EQ(sensor.SetMirrorV(1), 1);
    EXPECT_EQ(sensor.SetMirrorH(1), 1);
    int32_t v = 0, h = 0;
    EXPECT_EQ(sensor.GetMirrorV(&v), 1);
    EXPECT_EQ(sensor.GetMirrorH(&h), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(h, 1);
    EXPECT_TRUE(camera->log.empty());
    // Mirror settings live only in the record, with no register write, and vertical mirroring is
    // still reported as unsupported.
    EXPECT_EQ(sensor.IsMirrorVSupported(), 0);
}

// ---- registers ------------------------------------------------------------------

TEST_F(MT9F002Test, RegisterWriteIsOneFourByteTransfer) {
    ASSERT_EQ(sensor.WriteRegister(0x3012, 0x1234), 1);
    EXPECT_EQ(camera->Writes(), (std::vector<BusEvent>{SW(0x3012, 0x1234)}));
    uint32_t value = 0;
    ASSERT_EQ(sensor.ReadRegister(0x3012, &value), 1);
    EXPECT_EQ(value, 0x1234u);
}

TEST_F(MT9F002Test, HighAddressBitReadsTheBoardBank) {
    camera->board[10] = 0x21;
    uint32_t value = 0;
    // The high address bit routes the read to board register 10 (the low bits) with no sensor
    // transfer.
    ASSERT_EQ(sensor.ReadRegister(0x800A, &value), 1);
    EXPECT_EQ(value, 0x21u);
    EXPECT_EQ(camera->log, (std::vector<BusEvent>{{BusEvent::BoardRead, 10, 0}}));
}

TEST(MT9F002Registers, FailedReadLeavesTheValueAlone) {
    auto camera = MakeCamera({.silent = true});
    CSensorMT9F002 sensor(camera.get(), 0x20);
    // A silent sensor and a failing board bank both make reads return 0 without touching the
    // value; a null pointer also returns 0.
    uint32_t value = 0xABCD;
    EXPECT_EQ(sensor.ReadRegister(0x3012, &value), 0);
    EXPECT_EQ(sensor.ReadRegister(0x3012, nullptr), 0);
    camera->boardFails = true;
    EXPECT_EQ(sensor.ReadRegister(0x8011, &value), 0);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(sensor.Probe(), 0);
}

TEST_F(MT9F002Test, ProbeReadsTheChipVersion) {
    EXPECT_EQ(sensor.Probe(), 1);
    // Probe is exactly one read of register 0 with no writes.
    EXPECT_EQ(camera->log, (std::vector<BusEvent>{{BusEvent::SensorRead, 0x0000, 0}}));
}

// ---- stream restart -------------------------------------------------------------

TEST_F(MT9F002Test, RestartWaitsOneExposureAndFrame) {
    Initialized();
    // The waits come from the record's line and frame lengths and are truncated, so 350.75 becomes
    // 350 and 351.98 becomes 351, plus a fixed 500 ms.
    sensor.RestartStream();
    // 1640 x 3 x 3422 / 48000 = 350 ms exposure, 1640 x 3 x 3434 / 48000 = 351 ms frame.
    EXPECT_EQ(camera->Only({BusEvent::SensorWrite, BusEvent::BoardWrite, BusEvent::Pause}),
              (std::vector<BusEvent>{SW(0x301A, 0x0046), P(100), BW(40, 3), P(350 + 351 + 500)}));
}

TEST(MT9F002Restart, UsesFallbacksWhenTheSensorIsSilent) {
    auto camera = MakeCamera({.silent = true});
    CSensorMT9F002 sensor(camera.get(), 0x20);
    sensor.RestartStream();
    // 170 x 3 x 256 / 48000 = 2 ms for both exposure and frame.
    EXPECT_EQ(camera->Only({BusEvent::BoardWrite, BusEvent::Pause}),
              (std::vector<BusEvent>{P(100), BW(40, 3), P(2 + 2 + 500)}));
}

TEST_F(MT9F002Test, ExposureLinesOutsideTheLimitsAreRefused) {
    // SetExposureLines accepts 1 to 32767 only. Out-of-range values are refused before any bus
    // traffic and leave the record at its 3288 default.
    for (int32_t lines : {0, -1, 32768, 70000}) {
        EXPECT_EQ(sensor.SetExposureLines(lines), 0) << lines;
    }
    EXPECT_TRUE(camera->log.empty());
    EXPECT_EQ(sensor.State().exposureLines.current, 3288);
    EXPECT_EQ(sensor.SetExposureLines(32767), 1);
    EXPECT_EQ(Reg(0x3012), 32767);
}

// The transfer thread re-programs the exposure while an application thread
// reads registers: every read must still answer the register it asked for.
TEST_F(MT9F002Test, ConcurrentWritesDoNotMoveAReadsAddressPointer) {
    // widenPointerGap lengthens the time between a read's pointer write and its data read. A write
    // landing in that gap would make the read return another register.
    camera->widenPointerGap = true;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_acquire)) sensor.SetExposureLines(1000);
    });
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        uint32_t version = 0;
        ASSERT_EQ(sensor.ReadRegister(0x0000, &version), 1);
        // 0x2E01 is the chip version the default fake sensor holds at register 0.
        if (version != 0x2E01) ++wrong;
    }
    stop.store(true, std::memory_order_release);
    writer.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(MT9F002Test, RearmWritesBoardRegister40) {
    // A re-arm is a single write of 3 to board register 40 and needs no prior Initialize.
    sensor.RearmFrame();
    EXPECT_EQ(camera->Writes(), (std::vector<BusEvent>{BW(40, 3)}));
}

}  // namespace
}  // namespace orvica::test
