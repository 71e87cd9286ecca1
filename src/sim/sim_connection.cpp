/*
 * Wraps one open handle to a simulated camera. Each instance draws a process-wide unique id and
 * forwards every request to the shared camera with that id and the generation it was opened with.
 * Cancelling, whether through CancelIo or the destructor, reaches the camera by the same id.
 */
#include "sim/sim_connection.h"

#include <atomic>

#include "sim/sim_camera.h"

namespace orvica::sim {

namespace {
// Relaxed ordering is enough because the counter only has to hand out distinct ids.
std::atomic<uint64_t> g_nextConnectionId{1};
}

SimConnection::SimConnection(std::shared_ptr<SimCamera> camera, uint64_t generation)
    : m_camera(std::move(camera)),
      m_generation(generation),
      m_id(g_nextConnectionId.fetch_add(1, std::memory_order_relaxed)) {}

SimConnection::~SimConnection() { m_camera->CancelConnection(m_id); }

uint32_t SimConnection::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                                  uint32_t outSize, uint32_t* bytesReturned,
                                  platform::Overlapped* overlapped) {
    return m_camera->IoControl(m_generation, m_id, code, in, inSize, out, outSize, bytesReturned,
                               overlapped);
}

void SimConnection::CancelIo() { m_camera->CancelConnection(m_id); }

}  // namespace orvica::sim
