/*
 * Tests the device table behind CFx3Api against simulated cameras. The checks cover vendor and
 * product ids parsed from interface paths, per-model numbering, entries kept across unplug and
 * replug, the 32-entry limit, model names and path length. A second group forks processes that
 * share one table through named shared memory, checking the open counter, recovery after a process
 * exits or dies without cleanup, and removal of blocks left by dead processes. Two tests run this
 * executable again as a child program with environment variables set, since that setup is read
 * once per process.
 */
#include "device/device_table.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "device/fx3_api.h"
#include "platform/named_shared_memory.h"
#include "fx3_sim_fixture.h"
#include "sim/sim_camera_line.h"

namespace orvica {
namespace {

using testing::PluggedCameras;
using testing::TableIndexOf;

// The ids sit at fixed character offsets, and upper- and lower-case letters both parse.
TEST(DeviceTable, ParsesIdsAtTheirCharacterPositions) {
    struct Case {
        const char* path;
        uint16_t vendorId;
        uint16_t productId;
    };
    const Case cases[] = {
        {"\\\\?\\usb#vid_04b4&pid_3020#a#{x}", 0x04B4, 0x3020},
        {"\\\\?\\USB#VID_ABCD&PID_30F0#a", 0xABCD, 0x30F0},
        {"\\\\?\\usb#vid_zz12&pid_31b4#a", 0, 0x31B4},  // a field that does not parse reads as 0
        {"\\\\?\\usb#vid_12", 0x12, 0},                   // cut short
        {"short", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start at 1, so an expected 0 proves that the parser wrote the field.
        uint16_t vid = 1, pid = 1;
        ParseInterfacePath(c.path, vid, pid);
        EXPECT_EQ(vid, c.vendorId);
        EXPECT_EQ(pid, c.productId);
    }
}

TEST(DeviceTable, NoCameraCountsZeroAndNamesNothing) {
    CFx3Api api;
    EXPECT_EQ(api.CountDevices(0), 0);
    EXPECT_EQ(api.CountDevices(0x3020), 0);
    char name[64];
    // -1 and 32 lie outside the 32-entry table, while 0, 1 and 31 lie inside it but hold nothing.
    for (int32_t index : {0, 1, 31, 32, -1})
        EXPECT_FALSE(api.GetDeviceName(index, name, sizeof(name))) << index;
    EXPECT_FALSE(api.CheckDeviceNumber(0x3020, 0));
    EXPECT_EQ(api.GetDeviceEntryNumber(32), -1);
    EXPECT_EQ(api.GetProductId(32), 0);
}

// Numbers count within one product id in plug order. The two 0x3020 cameras get 0 and 1, and the
// 0x3030 camera gets its own 0.
TEST(DeviceTable, CamerasOfOneModelAreNumberedAndKeepTheirNumbers) {
    PluggedCameras cameras;
    auto first = cameras.Plug(0x3020);
    auto other = cameras.Plug(0x3030);
    auto second = cameras.Plug(0x3020);
    CFx3Api api;
    ASSERT_EQ(api.Enumerate(), 3);

    // The lambda maps a simulated camera to its table row by path, then to its per-model number.
    auto numberOf = [&](const sim::SimCamera& c) {
        return api.GetDeviceEntryNumber(TableIndexOf(api, c.Path()));
    };
    EXPECT_EQ(numberOf(*first), 0);
    EXPECT_EQ(numberOf(*second), 1);
    EXPECT_EQ(numberOf(*other), 0);

    // A second enumeration over the same cameras must not renumber them.
    ASSERT_EQ(api.Enumerate(), 3);
    EXPECT_EQ(numberOf(*first), 0);
    EXPECT_EQ(numberOf(*second), 1);

    char name[64];
    ASSERT_TRUE(api.GetDeviceName(TableIndexOf(api, second->Path()), name, sizeof(name)));
    // The name of the second 0x3020 camera ends in _01, its per-model number.
    EXPECT_STREQ(name, "Orvica-Tavrel-Vexa_01");
    EXPECT_EQ(api.CountDevices(0x3020), 2);
    EXPECT_TRUE(api.CheckDeviceNumber(0x3020, 1));
    // With two cameras of this model, the valid numbers are 0 and 1 only.
    EXPECT_FALSE(api.CheckDeviceNumber(0x3020, 2));

    // Unplugged: the entry stays with its number but no longer counts.
    ASSERT_TRUE(first->Unplug());
    // With 0, the count includes the unplugged entry; with a product id, only plugged cameras are
    // counted.
    EXPECT_EQ(api.CountDevices(0), 3);
    EXPECT_EQ(api.CountDevices(0x3020), 1);
    EXPECT_FALSE(api.CheckDeviceNumber(0x3020, 0));
    // A name is refused for an entry whose camera is unplugged.
    EXPECT_FALSE(api.GetDeviceName(TableIndexOf(api, first->Path()), name, sizeof(name)));
    EXPECT_EQ(numberOf(*first), 0);

    // Back again: same entry, same number.
    ASSERT_TRUE(first->Replug());
    EXPECT_EQ(api.CountDevices(0x3020), 2);
    EXPECT_EQ(numberOf(*first), 0);
    EXPECT_TRUE(api.CheckDeviceNumber(0x3020, 0));
}

// 33 cameras are plugged, but only 32 rows exist, so the camera at line index 32 gets no row.
TEST(DeviceTable, TableHoldsThirtyTwoCamerasAndDropsTheNext) {
    PluggedCameras cameras;
    for (int i = 0; i < 33; ++i)
        cameras.Plug(0x3020);
    CFx3Api api;
    EXPECT_EQ(api.Enumerate(), 32);
    EXPECT_EQ(api.CountDevices(0x3020), 32);
    EXPECT_EQ(api.GetDeviceEntryNumber(31), 31);
    EXPECT_EQ(TableIndexOf(api, sim::SimCameraLine::Instance().Camera(cameras.LineIndex(32))->Path()), -1);
}

// The cameras are plugged in case order, so LineIndex(i) finds the camera for case i. A nullptr
// name means GetDeviceName must refuse that model.
TEST(DeviceTable, EveryNamedModelGetsItsName) {
    struct Case {
        uint16_t productId;
        const char* name;
    };
    const Case cases[] = {
        {0x3020, "Orvica-Tavrel-Vexa_00"}, {0x3030, "Orvica-Cendal-Vexa_00"},
        {0x3040, "Orvica-Brisko-Vexa_00"}, {0x3042, "Orvica-Eskol-Vexa_00"},
        {0x3050, "Orvica-Dovrin-Vexa_00"}, {0x3090, "Orvica-Hesko-Vexa_00"},
        {0x30B0, "Orvica-Jostel-Vexa_00"}, {0x30C0, "Orvica-Ilvar-Vexa_00"},
        {0x30F0, "Orvica-Firnel-Vexa_00"}, {0x3100, "Orvica-Gavrin-Vexa_00"},
        {0x3110, "Orvica-Lurnel-Vexa_00"}, {0x3120, "Orvica-Kavrin-Vexa_00"},
        {0x3130, "Pontiq-Nadrel_00"},      {0x3140, "Orvica-Morvel-Vexa_00"},
        {0x3150, nullptr},                 {0x31B4, nullptr},
    };
    PluggedCameras cameras;
    for (const auto& c : cases)
        cameras.Plug(c.productId);
    CFx3Api api;
    api.Enumerate();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].productId);
        auto camera = sim::SimCameraLine::Instance().Camera(cameras.LineIndex(i));
        int32_t index = TableIndexOf(api, camera->Path());
        ASSERT_GE(index, 0);
        EXPECT_EQ(api.GetProductId(index), cases[i].productId);
        EXPECT_EQ(api.GetVendorId(index), sim::SimCameraLine::kVendorId);
        // The buffer is preset so that a refusal can be seen to leave it alone.
        char name[64] = "untouched";
        if (cases[i].name) {
            ASSERT_TRUE(api.GetDeviceName(index, name, sizeof(name)));
            EXPECT_STREQ(name, cases[i].name);
        } else {
            EXPECT_FALSE(api.GetDeviceName(index, name, sizeof(name)));
        }
    }
    // A buffer too small for the name fails rather than handing out a cut name.
    char tiny[8];
    // Eight bytes cannot hold the first camera's name.
    EXPECT_FALSE(api.GetDeviceName(TableIndexOf(api, sim::SimCameraLine::Instance().Camera(cameras.LineIndex(0))->Path()), tiny, sizeof(tiny)));
}

TEST(DeviceTable, PathsTooLongForAnEntryAreNotRecorded) {
    DeviceTable table;
    // The 26-character prefix plus 240 filler characters makes a 266-character path, past the
    // bound the assertion checks.
    std::string longPath = "\\\\?\\usb#vid_f3a0&pid_3020#" + std::string(240, 'x');
    ASSERT_GE(longPath.size(), 260u);
    EXPECT_FALSE(table.Record(longPath.c_str()));
    EXPECT_EQ(table.Count(), 0);
}

// ---- several processes ------------------------------------------------------------

// A child process that answers questions over pipes: it runs a body given
// read and write ends and exits without running the parent's atexit work.
class Child {
public:
    // After fork, the child keeps the read end of toChild and the write end of toParent and runs
    // the body. _exit then skips destructors and atexit handlers, so the parent's gtest state is
    // not torn down in the child. The parent keeps the opposite ends.
    template <typename Body>
    explicit Child(Body body) {
        int toChild[2], toParent[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(toParent), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            m_in = toChild[0];
            m_out = toParent[1];
            int code = body(*this);
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_out = toChild[1];
        m_in = toParent[0];
    }
    // Closing m_out first wakes a child blocked in Receive: poll reports the hangup, the read
    // returns 0 and Receive fails. Only then is the child reaped.
    ~Child() {
        if (m_pid > 0) {
            ::close(m_out);
            Wait();
            ::close(m_in);
        }
    }

    // Both sides: send or receive one 32-bit value; receiving has a deadline.
    void Send(int32_t value) { (void)!::write(m_out, &value, sizeof(value)); }
    // The read must return all four bytes; end-of-file or a short read gives false.
    bool Receive(int32_t& value, int timeoutMs = 10000) {
        pollfd fd{m_in, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) != 1)
            return false;
        return ::read(m_in, &value, sizeof(value)) == sizeof(value);
    }
    // The status is cached after the first reap. m_pid is 0 inside the child and -1 after a failed
    // fork, and in both cases the call returns -1 without waiting.
    int Wait() {
        if (m_status >= 0 || m_pid <= 0)
            return m_status;
        // A child that hangs is killed after a deadline rather than hanging
        // the suite.
        int status = 0;
        // The loop polls every 10 ms, and 3000 rounds, about 30 seconds, pass before SIGKILL.
        for (int waited = 0; ::waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 3000) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            ::usleep(10000);
        }
        // A child ended by a signal, including the kill above, reports 128.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return m_status;
    }

private:
    // -1 until fork returns; 0 marks the object as seen from inside the child.
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    int m_status = -1;
};

TEST(DeviceTableProcesses, ProcessesShareOneTableAndALiveCount) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    cameras.Plug(0x3020);
    // Fixes this process's block name before forking, as the children inherit it.
    std::string name = DeviceTable::SharedBlockName();

    // The first child's counter reads 1 because only its own table is attached.
    Child first([](Child& self) {
        CFx3Api api;
        self.Send(api.Enumerate());
        self.Send(static_cast<int32_t>(api.Table().SharedOpenCounter()));
        int32_t go;
        self.Receive(go);  // stays alive until told
        return 0;
    });
    int32_t count = -1, counter = -1;
    ASSERT_TRUE(first.Receive(count));
    ASSERT_TRUE(first.Receive(counter));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(counter, 1);

    {
        // A second process sees the first one's table without enumerating.
        DeviceTable second;
        EXPECT_EQ(second.Count(), 2);
        EXPECT_EQ(second.SharedOpenCounter(), 2u);
        // The temporary CFx3Api attaches a table of its own and finds the camera already recorded.
        EXPECT_EQ(TableIndexOf(CFx3Api(), camera->Path()) >= 0, true);
    }

    // The third child attaches while the first is still alive.
    Child third([](Child& self) {
        DeviceTable table;
        self.Send(table.Count());
        int32_t go;
        self.Receive(go);
        // The first process has ended by now; the table must still be ours.
        DeviceTable again;
        self.Send(again.Count());
        self.Send(static_cast<int32_t>(again.SharedOpenCounter()));
        return 0;
    });
    ASSERT_TRUE(third.Receive(count));
    EXPECT_EQ(count, 2);

    // Releasing the first child ends it, which detaches its table.
    first.Send(1);
    EXPECT_EQ(first.Wait(), 0);
    third.Send(1);
    ASSERT_TRUE(third.Receive(count));
    ASSERT_TRUE(third.Receive(counter));
    EXPECT_EQ(count, 2);    // not cleared by the process that ended
    EXPECT_EQ(counter, 2);  // its two tables
    EXPECT_EQ(third.Wait(), 0);

    // Everybody gone: the next construction starts empty.
    DeviceTable fresh;
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_EQ(fresh.SharedOpenCounter(), 1u);
    EXPECT_EQ(DeviceTable::SharedBlockName(), name);
}

TEST(DeviceTableProcesses, ACrashedProcessDoesNotWedgeTheTable) {
    PluggedCameras cameras;
    cameras.Plug(0x3020);
    (void)DeviceTable::SharedBlockName();

    Child crashed([](Child& self) {
        // Never destroyed: the process ends as if it had crashed.
        auto* api = new CFx3Api();
        self.Send(api->Enumerate());
        return 0;
    });
    int32_t count = -1;
    ASSERT_TRUE(crashed.Receive(count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(crashed.Wait(), 0);

    // The dead child's attachment is not counted, and its entries are not kept.
    DeviceTable table;
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.SharedOpenCounter(), 1u);
}

// A process that died without detaching leaves its block's name; a later
// process removes it. Checked in a fresh program, as the sweep runs once per
// process.
TEST(DeviceTableEnvironment, NamesLeftByDeadProcessesAreRemoved) {
    // The configured child runs with the filter DeviceTableEnvironment.*, which would also select
    // this test, so the test returns early there.
    if (std::getenv("ORVICA_TEST_CONFIGURED_CHILD"))
        return;
    // The child exits at once, so its pid names a process that no longer runs.
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    std::string name = "Vexa-MemMap.api-" + std::to_string(dead);
    {
        // Opening and then closing the mapping leaves the name in /dev/shm with no live owner.
        auto left = platform::NamedSharedMemory::Open(name, sizeof(SharedDeviceBlock));
        ASSERT_TRUE(left);
    }
    ASSERT_EQ(::access(("/dev/shm/" + name).c_str(), F_OK), 0);
    // This runs this executable again through its /proc link, limited to SweepChild, so the sweep
    // happens in a fresh process.
    std::string command = "ORVICA_TEST_SWEEP_CHILD=1 /proc/" + std::to_string(::getpid()) +
                          "/exe --gtest_filter=DeviceTableEnvironment.SweepChild > /dev/null 2>&1";
    int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    // The child's sweep must have removed the name.
    EXPECT_NE(::access(("/dev/shm/" + name).c_str(), F_OK), 0);
}

TEST(DeviceTableEnvironment, SweepChild) {
    if (!std::getenv("ORVICA_TEST_SWEEP_CHILD"))
        GTEST_SKIP() << "runs as the child program of NamesLeftByDeadProcessesAreRemoved";
    sim::SimCameraLine::Instance().MarkUsed();
    // The table is constructed in the fresh process, and the empty count shows the stale block was
    // not reused.
    DeviceTable table;
    EXPECT_EQ(table.Count(), 0);
}

// With ORVICA_SIM=3020,3020 a fresh program sees two cameras, names them and
// reads their firmware through control blocks. Run in a child program of its
// own, because the configuration is read once per process.
TEST(DeviceTableEnvironment, ConfiguredCamerasAreEnumeratedAndNamed) {
    // This branch runs only in the child program started by the else path below.
    if (std::getenv("ORVICA_TEST_CONFIGURED_CHILD")) {
        CFx3Api api;
        ASSERT_EQ(api.CountDevices(0), 2);
        char name[64];
        ASSERT_TRUE(api.GetDeviceName(0, name, sizeof(name)));
        EXPECT_STREQ(name, "Orvica-Tavrel-Vexa_00");
        ASSERT_TRUE(api.GetDeviceName(1, name, sizeof(name)));
        EXPECT_STREQ(name, "Orvica-Tavrel-Vexa_01");
        ASSERT_TRUE(api.SelectDevice(1));
        uint8_t identity[64] = {};
        ASSERT_TRUE(api.ReadIdentity(identity));
        // Bytes 24 and 25 are read as a little-endian 16-bit value.
        EXPECT_EQ(identity[24] | identity[25] << 8, 0x1002);
        return;
    }
    // The namespace includes this process's pid, so the child's simulated cameras get a name
    // unique to this run.
    std::string command = "ORVICA_TEST_CONFIGURED_CHILD=1 ORVICA_SIM=3020,3020 "
                          "ORVICA_SIM_NAMESPACE=configured-" + std::to_string(::getpid()) +
                          " /proc/" + std::to_string(::getpid()) + "/exe "
                          "--gtest_filter=DeviceTableEnvironment.* > /dev/null 2>&1";
    // std::system returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvica
