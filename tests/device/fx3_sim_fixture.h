#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/fx3_api.h"
#include "sim/sim_camera_line.h"

namespace orvica::testing {

// Cameras plugged into the simulated line for one test and unplugged at its
// end, so later tests of the same process do not enumerate them.
class PluggedCameras {
public:
    PluggedCameras() = default;
    PluggedCameras(const PluggedCameras&) = delete;
    PluggedCameras& operator=(const PluggedCameras&) = delete;
    ~PluggedCameras() {
        for (int32_t index : m_indexes)
            sim::SimCameraLine::Instance().Unplug(index);
    }

    std::shared_ptr<sim::SimCamera> Plug(uint16_t productId, const sim::SimCameraOptions& options = {}) {
        int32_t index = sim::SimCameraLine::Instance().Plug(productId, options);
        m_indexes.push_back(index);
        return sim::SimCameraLine::Instance().Camera(index);
    }
    int32_t LineIndex(size_t i) const { return m_indexes.at(i); }

private:
    std::vector<int32_t> m_indexes;
};

// Table index of a camera's path, -1 when not recorded.
inline int32_t TableIndexOf(const CFx3Api& api, const std::string& path) {
    for (int32_t i = 0; i < api.Table().Count(); ++i)
        if (path == api.Table().Entry(i).path)
            return i;
    return -1;
}

// A driver-access object that has enumerated and selected one camera.
inline std::unique_ptr<CFx3Api> OpenOn(const sim::SimCamera& camera) {
    auto api = std::make_unique<CFx3Api>();
    api->Enumerate();
    int32_t index = TableIndexOf(*api, camera.Path());
    EXPECT_GE(index, 0) << camera.Path();
    EXPECT_TRUE(api->SelectDevice(index));
    return api;
}

}  // namespace orvica::testing
