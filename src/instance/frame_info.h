#pragma once

#include <cstddef>
#include <cstdint>

namespace orvica {

// The record whose address goes to the application with each frame message.
// Its layout is the application's FrameInfo; it stays valid until the next
// frame overwrites it.
#pragma pack(push, 1)
struct FrameInfoRecord {
    uint32_t reserved0;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t frameRate;  // tenths of frames per second, 0 until measured
    uint32_t reserved1;
    void* buffer;
};

// Camera information record the application sizes: the exposure range in
// seconds is written only when the record has room for it.
struct CameraInfoRecord {
    uint32_t size;
    int32_t maxWidth;
    int32_t maxHeight;
    int32_t globalGainMin;
    int32_t globalGainMax;
    int32_t colorGainMin;
    int32_t colorGainMax;
    int32_t exposureMin;
    int32_t exposureMax;
    uint32_t reserved;
    double exposureSecondsMin;
    double exposureSecondsMax;
};
#pragma pack(pop)

static_assert(sizeof(FrameInfoRecord) == 32);
static_assert(offsetof(FrameInfoRecord, width) == 4);
static_assert(offsetof(FrameInfoRecord, height) == 8);
static_assert(offsetof(FrameInfoRecord, bitsPerPixel) == 12);
static_assert(offsetof(FrameInfoRecord, frameRate) == 16);
static_assert(offsetof(FrameInfoRecord, buffer) == 24);

static_assert(sizeof(CameraInfoRecord) == 56);
static_assert(offsetof(CameraInfoRecord, maxWidth) == 4);
static_assert(offsetof(CameraInfoRecord, exposureMax) == 32);
static_assert(offsetof(CameraInfoRecord, reserved) == 36);
static_assert(offsetof(CameraInfoRecord, exposureSecondsMin) == 40);
static_assert(offsetof(CameraInfoRecord, exposureSecondsMax) == 48);

// The part of the record that every caller must offer, and the whole.
inline constexpr uint32_t kCameraInfoBaseSize = 36;
inline constexpr uint32_t kCameraInfoFullSize = sizeof(CameraInfoRecord);

}  // namespace orvica
