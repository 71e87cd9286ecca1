#pragma once

#include <condition_variable>
#include <cstdint>

#include "api/sdk_data.h"
#include "api/t_ring.h"

namespace orvica {

// The registry of camera instances by handle number. Every operation holds
// the list's lock, so handles may be created and released on any thread
// while calls on other handles run.
class CSdkChain : public CTRing<CSDKDATA> {
public:
    // A camera instance borrowed by one export. While it lives the instance
    // cannot be destroyed; Release waits for it.
    class InstanceRef {
    public:
        InstanceRef() = default;
        InstanceRef(CSdkChain* chain, CSDKDATA* entry)
            : m_chain(chain), m_entry(entry), m_instance(entry->instance.get()) {}
        ~InstanceRef();
        InstanceRef(InstanceRef&& other) noexcept;
        InstanceRef& operator=(InstanceRef&&) = delete;
        InstanceRef(const InstanceRef&) = delete;
        InstanceRef& operator=(const InstanceRef&) = delete;

        explicit operator bool() const { return m_entry != nullptr; }
        COrvica& operator*() const { return *m_instance; }
        COrvica* operator->() const { return m_instance; }

    private:
        CSdkChain* m_chain = nullptr;
        CSDKDATA* m_entry = nullptr;
        // Taken at lookup: a release moves the instance out of the entry
        // but keeps it alive until this call ends.
        COrvica* m_instance = nullptr;
    };

    CSdkChain() = default;
    ~CSdkChain() override = default;

    // The registry of this library.
    static CSdkChain& Instance();

    void Add(CSDKDATA entry) override;

    // Registers a new camera instance; its handle number, or 0 when the
    // instance cannot be allocated. The number is never 0 and never that of
    // a registered handle.
    int32_t Create();

    // The entry of this handle, or null.
    CSDKDATA* Lookup(int32_t handle);

    // Unlinks the entry of this handle (not its instance): 1, or 0 when the
    // handle is not registered.
    int Remove(int32_t handle);

    // The instance of this handle for the duration of one call; empty for an
    // unregistered handle or one being released.
    InstanceRef Acquire(int32_t handle);

    // Destroys the instance of this handle once no call uses it, then
    // unregisters the handle: 1, or 0 for an unregistered handle.
    int Release(int32_t handle);

    int32_t Count();

private:
    void EndCall(CSDKDATA* entry);

    std::condition_variable_any m_callEnded;
};

}  // namespace orvica
