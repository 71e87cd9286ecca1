#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace orvica {

static_assert(std::endian::native == std::endian::little,
              "the driver's request blocks are little-endian and filled in place");

// Header of every request the camera driver takes with a control or pipe
// transfer: a USB setup packet plus the driver's own bookkeeping, followed by
// the payload. The driver writes its two status words back in place.
#pragma pack(push, 1)
struct TransferBlock {
    uint8_t requestType;       // bit 7 direction (1 = in), bits 6..5 type, bits 1..0 recipient
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;           // 102 on control requests: the whole block
    uint32_t timeoutMs;
    uint8_t reserved;
    uint8_t endpoint;          // 0 on control requests, else the pipe address
    uint32_t driverStatus;     // written by the driver; 0 = success
    uint32_t busStatus;        // written by the driver; 0 = success
    uint32_t isoPacketOffset;
    uint32_t isoPacketLength;
    uint32_t payloadOffset;    // always right after the header
    uint32_t payloadLength;
};

// A control request always travels with room for a 64-byte reply.
struct ControlBlock {
    TransferBlock header;
    uint8_t payload[64];
};
#pragma pack(pop)

static_assert(sizeof(TransferBlock) == 38);
static_assert(offsetof(TransferBlock, requestType) == 0);
static_assert(offsetof(TransferBlock, request) == 1);
static_assert(offsetof(TransferBlock, value) == 2);
static_assert(offsetof(TransferBlock, index) == 4);
static_assert(offsetof(TransferBlock, length) == 6);
static_assert(offsetof(TransferBlock, timeoutMs) == 8);
static_assert(offsetof(TransferBlock, reserved) == 12);
static_assert(offsetof(TransferBlock, endpoint) == 13);
static_assert(offsetof(TransferBlock, driverStatus) == 14);
static_assert(offsetof(TransferBlock, busStatus) == 18);
static_assert(offsetof(TransferBlock, isoPacketOffset) == 22);
static_assert(offsetof(TransferBlock, isoPacketLength) == 26);
static_assert(offsetof(TransferBlock, payloadOffset) == 30);
static_assert(offsetof(TransferBlock, payloadLength) == 34);
static_assert(sizeof(ControlBlock) == 102);
static_assert(offsetof(ControlBlock, payload) == 38);

inline constexpr uint32_t kTransferHeaderSize = sizeof(TransferBlock);
inline constexpr uint32_t kControlBlockSize = sizeof(ControlBlock);
inline constexpr uint32_t kControlPayloadSize = 64;
inline constexpr uint32_t kControlTimeoutMs = 3000;
inline constexpr uint32_t kMaxBusPayload = 64;
inline constexpr uint32_t kMaxPipeTransfer = 64u * 1024u * 1024u;

// Pipe addresses of the camera's stream endpoints.
inline constexpr uint8_t kStreamPipe = 0x81;  // header + data, every model but one
inline constexpr uint8_t kDirectPipe = 0x83;  // whole frames without header

// Request-type bits.
inline constexpr uint8_t kDirectionIn = 0x80;
inline constexpr uint8_t kTypeVendor = 0x40;
inline constexpr uint8_t kRecipientDevice = 0x00;
inline constexpr uint8_t kRecipientEndpoint = 0x02;

// The camera's vendor requests.
enum class VendorRequest : uint8_t {
    BusWrite = 0x30,
    BusRead = 0x31,
    SetControlByte = 0x3C,
    GetControlByte = 0x3D,
    SetTwoWords = 0x3E,
    QueryWord = 0x3F,
    Identity = 0xB0,
    Record2 = 0xB1,
    Restart = 0xC0,
    FrameRequest = 0xC2,
    PollReady = 0xC3,
    EndpointCommand = 0xCC,
    WideWrite = 0xD0,
    WideRead = 0xD1,
};

// How much of a reply the caller takes.
enum class ReplyRule : uint8_t {
    None,        // out request: no reply used
    AtLeastN,    // bus read: n bytes, only if at least n came back
    First1,      // first byte
    First4,      // first 32 bits
    All64,       // 64 bytes, only if all 64 came back
    First2If64,  // first 16 bits, only if 64 came back
};

struct VendorRequestInfo {
    VendorRequest code;
    uint8_t requestType;
    ReplyRule reply;
};

// One row per request: direction and recipient, and the reply rule.
inline constexpr VendorRequestInfo kVendorRequests[] = {
    {VendorRequest::BusWrite, kTypeVendor | kRecipientDevice, ReplyRule::None},
    {VendorRequest::BusRead, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::AtLeastN},
    {VendorRequest::SetControlByte, kTypeVendor | kRecipientDevice, ReplyRule::None},
    {VendorRequest::GetControlByte, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::First1},
    {VendorRequest::SetTwoWords, kTypeVendor | kRecipientDevice, ReplyRule::None},
    {VendorRequest::QueryWord, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::First4},
    {VendorRequest::Identity, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::All64},
    {VendorRequest::Record2, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::All64},
    {VendorRequest::Restart, kTypeVendor | kRecipientDevice, ReplyRule::None},
    {VendorRequest::FrameRequest, kTypeVendor | kRecipientEndpoint, ReplyRule::None},
    {VendorRequest::PollReady, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::First1},
    {VendorRequest::EndpointCommand, kTypeVendor | kRecipientEndpoint, ReplyRule::None},
    {VendorRequest::WideWrite, kTypeVendor | kRecipientDevice, ReplyRule::None},
    {VendorRequest::WideRead, kDirectionIn | kTypeVendor | kRecipientDevice, ReplyRule::First2If64},
};

// The row of a request; null for a code the camera does not know.
constexpr const VendorRequestInfo* FindVendorRequest(uint8_t code) {
    for (const auto& row : kVendorRequests)
        if (static_cast<uint8_t>(row.code) == code)
            return &row;
    return nullptr;
}

// What one transfer header carries; everything else is zero.
struct TransferHeaderFields {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    uint32_t timeoutMs = 0;
    uint8_t endpoint = 0;
    uint32_t payloadLength = 0;
};

// The one place a transfer header is written: zero everything, set the
// fields, payload right after the header.
inline void FillTransferHeader(TransferBlock& block, const TransferHeaderFields& fields) {
    std::memset(&block, 0, sizeof(block));
    block.requestType = fields.requestType;
    block.request = fields.request;
    block.value = fields.value;
    block.index = fields.index;
    block.length = fields.length;
    block.timeoutMs = fields.timeoutMs;
    block.endpoint = fields.endpoint;
    block.payloadOffset = kTransferHeaderSize;
    block.payloadLength = fields.payloadLength;
}

// A zero-filled 102-byte control block for a vendor request with its payload
// (at most 64 bytes; longer payloads are cut, callers refuse them earlier).
inline void FillControlBlock(ControlBlock& block, const VendorRequestInfo& info, uint16_t value,
                             uint16_t index, std::span<const uint8_t> payload = {}) {
    std::memset(&block, 0, sizeof(block));
    FillTransferHeader(block.header, {.requestType = info.requestType,
                                      .request = static_cast<uint8_t>(info.code),
                                      .value = value,
                                      .index = index,
                                      .length = static_cast<uint16_t>(kControlBlockSize),
                                      .timeoutMs = kControlTimeoutMs,
                                      .endpoint = 0,
                                      .payloadLength = kControlPayloadSize});
    size_t n = payload.size() < kControlPayloadSize ? payload.size() : kControlPayloadSize;
    if (n)
        std::memcpy(block.payload, payload.data(), n);
}

// Header of a pipe transfer of n bytes on a pipe (no time-out in the block).
inline void FillPipeHeader(TransferBlock& block, uint8_t pipe, uint32_t length) {
    FillTransferHeader(block, {.endpoint = pipe, .payloadLength = length});
}

// Header of a direct transfer: all zero but the endpoint address.
inline void FillDirectHeader(TransferBlock& block, uint8_t pipe) {
    std::memset(&block, 0, sizeof(block));
    block.endpoint = pipe;
}

}  // namespace orvica
