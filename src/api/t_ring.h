#pragma once

#include <cstdint>
#include <utility>

#include "platform/critical_section.h"

namespace orvica {

// A circular doubly linked list whose current node (`head`) moves to each
// entry found, so the next lookup of the same handle - the usual case, one
// application thread driving one camera - matches at once. The order of the
// entries never changes; only `head` turns.
//
// Find, DeleteHead and DeleteAll do not lock: the owner holds m_lock around
// them.
template <typename T>
class CTRing {
public:
    struct Node {
        T data;
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    CTRing() = default;
    virtual ~CTRing() { DeleteAll(); }
    CTRing(const CTRing&) = delete;
    CTRing& operator=(const CTRing&) = delete;

    // Links a new node between the last node and `head` and makes it `head`.
    virtual void Add(T entry) {
        Node* node = new Node{std::move(entry)};
        if (head == nullptr) {
            node->prev = node;
            node->next = node;
            count = 1;
        } else {
            ++count;
            node->prev = head->prev;
            node->next = head;
            head->prev->next = node;
            head->prev = node;
        }
        head = node;
    }

    // 1 with `head` on the entry of this handle; 0 when the list is empty or
    // the handle is absent, after at most one turn of the ring.
    int Find(intptr_t handle) {
        if (head == nullptr)
            return 0;
        const intptr_t last = head->prev->data.handle;
        for (;;) {
            if (head->data.handle == handle)
                return 1;
            if (head->data.handle == last)
                return 0;
            head = head->next;
        }
    }

    // Unlinks and frees the node at `head`; the next node becomes `head`.
    int DeleteHead() {
        if (head == nullptr)
            return 0;
        Node* node = head;
        Node* newHead = nullptr;
        if (node->next == node) {
            count = 0;
        } else {
            --count;
            node->prev->next = node->next;
            node->next->prev = node->prev;
            newHead = node->next;
        }
        delete node;
        head = newHead;
        return 1;
    }

    void DeleteAll() {
        while (DeleteHead() != 0) {
        }
    }

    Node* head = nullptr;
    int32_t count = 0;

protected:
    platform::CriticalSection m_lock;
};

}  // namespace orvica
