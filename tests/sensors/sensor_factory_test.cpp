/*
 * Checks that CreateSensorDriver picks a driver class from the product id and, for id 0x3020, from
 * the chip version the simulated sensor reports. Each selection case builds a fake controller from
 * its options, asks for a driver and compares its dynamic type, bus address and controller. Other
 * tests check that the probe is one read of register 0 with no writes, and that each
 * SensorDriverTable row's id yields a driver with that row's bus address and variant.
 */
#include "sensors/sensor_factory.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "fake_controller.h"
#include "sensors/sensor_mt9f001.h"
#include "sensors/sensor_mt9f002.h"

namespace orvica::test {
namespace {

struct SelectionCase {
    const char* name;
    uint16_t productId;
    sim::SimSensorOptions sensor;
    const std::type_info* driver;  // null: selection fails
};

class SensorSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SensorSelection, PicksTheDriverOfTheChip) {
    const SelectionCase& c = GetParam();
    auto camera = MakeCamera(c.sensor);
    auto driver = CreateSensorDriver(c.productId, camera.get());
    // A null expected type means selection must fail and return no driver at all, so nothing else
    // is compared.
    if (c.driver == nullptr) {
        EXPECT_EQ(driver, nullptr);
        return;
    }
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(typeid(*driver), *c.driver);
    EXPECT_EQ(driver->BusAddress(), 0x20);
    EXPECT_EQ(driver->Controller(), camera.get());
}

// Only chip version 0x2E01 selects the newer driver. 0x2E00 and the byte-swapped 0x012E both get
// the older one. A sensor that never acknowledges makes the 0x3020 probe fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensorSelection,
    ::testing::Values(
        SelectionCase{"ChipVersion2E01", 0x3020, {}, &typeid(CSensorMT9F002)},
        SelectionCase{"OtherChipVersion", 0x3020, {.chipVersion = 0x2E00}, &typeid(CSensorMT9F001)},
        SelectionCase{"SwappedBytes", 0x3020, {.chipVersion = 0x012E}, &typeid(CSensorMT9F001)},
        SelectionCase{"SilentSensor", 0x3020, {.silent = true}, nullptr},
        // Ids without a row take the older chip's driver without probing.
        SelectionCase{"UnknownId", 0x1234, {.silent = true}, &typeid(CSensorMT9F001)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SensorSelectionProbe, ReadsRegisterZeroWithoutWriting) {
    auto camera = MakeCamera();
    ASSERT_NE(CreateSensorDriver(0x3020, camera.get()), nullptr);
    EXPECT_EQ(camera->log, (std::vector<BusEvent>{{BusEvent::SensorRead, 0x0000, 0}}));
}

TEST(SensorSelectionProbe, NoControllerFailsForTheProbingModel) {
    // Without a controller, id 0x3020 cannot probe and fails. An id without a row still gets a
    // driver, but its Initialize reports failure with 0.
    EXPECT_EQ(CreateSensorDriver(0x3020, nullptr), nullptr);
    auto fallback = CreateSensorDriver(0x1234, nullptr);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->Initialize(), 0);
}

TEST(SensorSelectionTable, EveryRowBuildsADriver) {
    auto camera = MakeCamera();
    for (const auto& row : SensorDriverTable()) {
        auto driver = CreateSensorDriver(row.productId, camera.get());
        ASSERT_NE(driver, nullptr) << std::hex << row.productId;
        EXPECT_EQ(driver->BusAddress(), row.busAddress);
        // Rows marked kNoVariant carry no variant to compare.
        if (row.variant != kNoVariant) {
            EXPECT_EQ(driver->Variant(), row.variant);
        }
    }
}

}  // namespace
}  // namespace orvica::test
