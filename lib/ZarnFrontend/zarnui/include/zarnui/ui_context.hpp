// UI contexts: one toolkit document per screen plus the elements built in it, addressed by
// versioned 32-bit handles. A context is open on at most one thread at a time; screen code opens
// it, builds or changes elements, and closes it. Misuse is fatal (context_error).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarnui/style.hpp"

namespace Rml {
class ElementDocument;
}

namespace zarnui {

class Element;
class Document;

// Handle layout: bits 0-11 slot, 12-19 page, 20-29 version (1..1023), 30-31 tag.
namespace handle {
constexpr uint32_t kIndexMask = 0xFFFFFu;
constexpr uint32_t kVersionShift = 20;
constexpr uint32_t kVersionMask = 0x3FFu;
constexpr uint32_t kElementTag = 0x40000000u;
constexpr uint32_t kTagMask = 0xC0000000u;
constexpr uint32_t kPageSlots = 4096;
} // namespace handle

// Values in fixed pages that never move; a freed slot is reused only once more than 64 ids are
// free, and each reuse advances its version so stale handles fail their lookup.
template <typename T>
class SlotMap {
public:
    SlotMap() = default;
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;
    ~SlotMap() { clear(); }

    struct Meta {
        uint16_t version = 0;
        uint8_t free = 1;
    };

    template <typename... Args>
    uint32_t insert(Args&&... args) {
        if (free_list.size() > 64) {
            const uint32_t id = free_list.front();
            free_list.pop_front();
            const uint32_t index = id & handle::kIndexMask;
            Page& page = pages[index / handle::kPageSlots];
            page.meta[index % handle::kPageSlots].free = 0;
            new (&page.values[index % handle::kPageSlots]) T(std::forward<Args>(args)...);
            ++live;
            return id;
        }
        if (pages.empty() || pages.back().used == handle::kPageSlots) add_page();
        Page& page = pages.back();
        const uint32_t slot = page.used++;
        const uint32_t index = uint32_t(pages.size() - 1) * handle::kPageSlots + slot;
        page.meta[slot] = Meta{1, 0};
        new (&page.values[slot]) T(std::forward<Args>(args)...);
        if (!any || index > highest) highest = index;
        any = true;
        ++live;
        return index | (1u << handle::kVersionShift);
    }

    T* lookup(uint32_t id) {
        const Meta* m = meta_of(id);
        if (m == nullptr || m->free) return nullptr;
        return &pages[(id & handle::kIndexMask) / handle::kPageSlots]
                    .values[(id & handle::kIndexMask) % handle::kPageSlots];
    }
    bool contains(uint32_t id) { return lookup(id) != nullptr; }

    // The slot the id addresses, without a version check (null past the used slots).
    T* slot_of(uint32_t id) {
        const uint32_t index = id & handle::kIndexMask;
        const size_t p = index / handle::kPageSlots;
        if (p >= pages.size() || index % handle::kPageSlots >= pages[p].used) return nullptr;
        return &pages[p].values[index % handle::kPageSlots];
    }

    // Moves the value out and frees the slot; false when the id does not look up.
    bool erase(uint32_t id, T& out) {
        Meta* m = const_cast<Meta*>(meta_of(id));
        if (m == nullptr || m->free || m->version == 0) return false;
        const uint32_t index = id & handle::kIndexMask;
        T* value = &pages[index / handle::kPageSlots].values[index % handle::kPageSlots];
        out = std::move(*value);
        value->~T();
        m->version = uint16_t(m->version + 1);
        m->free = 1;
        --live;
        // A slot whose handle version would wrap to 0 is retired instead of reused.
        if ((m->version & handle::kVersionMask) != 0)
            free_list.push_back(index | (uint32_t(m->version & handle::kVersionMask) << handle::kVersionShift));
        return true;
    }

    template <typename F>
    void for_each(F&& f) {
        if (!any) return;
        for (uint32_t index = 0; index <= highest; ++index) {
            Page& page = pages[index / handle::kPageSlots];
            const uint32_t slot = index % handle::kPageSlots;
            if (slot >= page.used || page.meta[slot].free) continue;
            f(index | (uint32_t(page.meta[slot].version & handle::kVersionMask) << handle::kVersionShift),
              page.values[slot]);
        }
    }

    void clear() {
        for (Page& page : pages) {
            for (uint32_t slot = 0; slot < page.used; ++slot)
                if (!page.meta[slot].free) page.values[slot].~T();
            ::operator delete(page.storage, std::align_val_t(16));
        }
        pages.clear();
        free_list.clear();
        live = 0;
        highest = 0;
        any = false;
    }

    uint32_t size() const { return live; }

private:
    struct Page {
        void* storage = nullptr;
        T* values = nullptr;
        Meta* meta = nullptr;
        uint32_t used = 0;
    };

    void add_page() {
        constexpr size_t values_bytes = (sizeof(T) * handle::kPageSlots + 15) / 16 * 16;
        void* storage = ::operator new(values_bytes + sizeof(Meta) * handle::kPageSlots, std::align_val_t(16));
        Page page;
        page.storage = storage;
        page.values = static_cast<T*>(storage);
        page.meta = reinterpret_cast<Meta*>(static_cast<char*>(storage) + values_bytes);
        for (uint32_t i = 0; i < handle::kPageSlots; ++i) new (&page.meta[i]) Meta{};
        pages.push_back(page);
    }

    const Meta* meta_of(uint32_t id) const {
        const uint32_t index = id & handle::kIndexMask;
        if (!any || index > highest) return nullptr;
        const size_t p = index / handle::kPageSlots;
        if (p >= pages.size() || pages[p].meta == nullptr) return nullptr;
        const Meta& m = pages[p].meta[index % handle::kPageSlots];
        if (m.version != ((id >> handle::kVersionShift) & handle::kVersionMask)) return nullptr;
        return &m;
    }

    std::vector<Page> pages;
    std::deque<uint32_t> free_list;
    uint32_t live = 0;
    uint32_t highest = 0;
    bool any = false;
};

class ContextId {
public:
    uint32_t id = 0xFFFFFFFFu;

    static ContextId null() { return ContextId{}; }
    bool operator==(const ContextId&) const = default;

    void open() const;
    void close() const;
    bool open_if_not_already() const;

    ResourceId reserve_resource_id(bool is_element = true) const;
    Style* add_resource(ResourceId id, std::unique_ptr<Style> resource) const;
    void add_loose_element(Element* element) const;
    void queue_element_update(ResourceId id) const;
    void queue_set_text(Element* element, std::string text) const;
    // True when updates were queued again while they ran (an element that animates).
    bool process_updates() const;
    void destroy_resource(Style* resource) const;
    void destroy_resource(ResourceId id) const;

    Element* get_root_element() const;
    Rml::ElementDocument* get_document() const;
    Element* get_autofocus_element() const;
    void set_autofocus_element(Element* element) const;
    Element* get_last_focused_element() const;
    Element* get_focused_element() const;
    bool captures_input() const;
    bool captures_mouse() const;
    // A context that leaves the keyboard and controllers to the game (a notice over it).
    void set_captures_input(bool captures) const;

    // Reserves an element id, builds T with it and hands it to the context (defined in element.hpp).
    template <typename T, typename... Args>
    T* create_element(Args&&... args) const;
};

ContextId create_context();
ContextId try_close_current_context();
ContextId get_current_context();
ContextId get_context_from_document(Rml::ElementDocument* document);
void destroy_all_contexts();
void load_base_style_sheet(const std::filesystem::path& path);

[[noreturn]] void context_error(unsigned index);
// The message of a context error, as the error box shows it.
std::string context_error_message(unsigned index);

} // namespace zarnui
