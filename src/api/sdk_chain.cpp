#include "api/sdk_chain.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"

namespace orvica {

namespace {

// The calls this thread is inside, so that a release from within one of them
// does not wait for itself.
struct HeldCall {
    const CSdkChain* chain;
    const CSDKDATA* entry;
};
thread_local std::vector<HeldCall> t_heldCalls;

int HeldByThisThread(const CSdkChain* chain, const CSDKDATA* entry) {
    int held = 0;
    for (const HeldCall& call : t_heldCalls)
        if (call.chain == chain && call.entry == entry)
            ++held;
    return held;
}

void ForgetHeldCall(const CSdkChain* chain, const CSDKDATA* entry) {
    for (auto it = t_heldCalls.rbegin(); it != t_heldCalls.rend(); ++it) {
        if (it->chain == chain && it->entry == entry) {
            t_heldCalls.erase(std::next(it).base());
            return;
        }
    }
}

}  // namespace

CSdkChain::InstanceRef::~InstanceRef() {
    if (m_entry != nullptr)
        m_chain->EndCall(m_entry);
}

CSdkChain::InstanceRef::InstanceRef(InstanceRef&& other) noexcept
    : m_chain(other.m_chain), m_entry(other.m_entry), m_instance(other.m_instance) {
    other.m_entry = nullptr;
}

CSdkChain& CSdkChain::Instance() {
    // Never destroyed: an application thread may still call in while the
    // process exits, and instances left registered then are not torn down.
    static CSdkChain* chain = new CSdkChain();
    return *chain;
}

void CSdkChain::Add(CSDKDATA entry) {
    platform::CriticalSectionLock lock(m_lock);
    CTRing<CSDKDATA>::Add(std::move(entry));
}

int32_t CSdkChain::Create() {
    std::unique_ptr<COrvica> instance(new (std::nothrow) COrvica());
    if (!instance)
        return 0;

    platform::CriticalSectionLock lock(m_lock);
    // Tick count, a random term and the node count; stepped on until it
    // names no live handle, since a duplicate would hide one instance. Kept
    // positive: after 25 days of uptime the tick count alone would turn the
    // number negative, and applications test handles with "> 0" as often as
    // with "!= 0".
    constexpr uint32_t kPositive = 0x7FFFFFFFu;
    uint32_t number = (platform::TickCount() + static_cast<uint32_t>(std::rand()) + static_cast<uint32_t>(count)) & kPositive;
    while (number == 0 || Find(static_cast<int32_t>(number)) != 0)
        number = (number + 1) & kPositive;
    const auto handle = static_cast<int32_t>(number);

    CSDKDATA entry;
    entry.handle = handle;
    entry.instance = std::move(instance);
    Add(std::move(entry));
    ORVICA_LOG(Api, "handle %d created (%d registered)", handle, count);
    return handle;
}

CSDKDATA* CSdkChain::Lookup(int32_t handle) {
    platform::CriticalSectionLock lock(m_lock);
    return Find(handle) != 0 ? &head->data : nullptr;
}

int CSdkChain::Remove(int32_t handle) {
    platform::CriticalSectionLock lock(m_lock);
    return Find(handle) != 0 ? DeleteHead() : 0;
}

CSdkChain::InstanceRef CSdkChain::Acquire(int32_t handle) {
    platform::CriticalSectionLock lock(m_lock);
    if (Find(handle) == 0 || !head->data.instance)
        return {};
    ++head->data.activeCalls;
    t_heldCalls.push_back({this, &head->data});
    return InstanceRef(this, &head->data);
}

void CSdkChain::EndCall(CSDKDATA* entry) {
    std::unique_ptr<COrvica> retired;
    {
        platform::CriticalSectionLock lock(m_lock);
        ForgetHeldCall(this, entry);
        if (--entry->activeCalls == 0 && entry->retired) {
            retired = std::move(entry->retired);
            const auto handle = static_cast<int32_t>(entry->handle);
            if (Find(handle) != 0)
                DeleteHead();
        }
    }
    m_callEnded.notify_all();
    retired.reset();
}

int CSdkChain::Release(int32_t handle) {
    std::unique_ptr<COrvica> instance;
    {
        std::unique_lock lock(m_lock);
        if (Find(handle) == 0 || !head->data.instance)
            return 0;
        CSDKDATA* entry = &head->data;
        // From here on new calls see an unregistered handle; the calls
        // already inside finish on the live instance first.
        instance = std::move(entry->instance);
        const int ownCalls = HeldByThisThread(this, entry);
        if (ownCalls > 0) {
            // Released from inside a call on the same camera: waiting would
            // never end, so the last call out destroys the instance.
            entry->retired = std::move(instance);
            ORVICA_LOG(Api, "handle %d released from within a call", handle);
            return 1;
        }
        m_callEnded.wait(lock, [entry] { return entry->activeCalls == 0; });
        // Other lookups may have turned `head` meanwhile.
        if (Find(handle) != 0)
            DeleteHead();
    }
    // Outside the lock: stopping the camera takes its time and must not hold
    // up the other cameras' calls.
    instance.reset();
    ORVICA_LOG(Api, "handle %d released", handle);
    return 1;
}

int32_t CSdkChain::Count() {
    platform::CriticalSectionLock lock(m_lock);
    return count;
}

}  // namespace orvica
