// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the output's two play slots: a loader, a large sample buffer the loader fills in
// the device's format, and the counters the render path and the loading task share.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Corvelane::Audio {

class SlotLoader;

// A slot's loader. The main thread sets and clears it; a network output's own threads (its
// served files, its renderer's position and next address) read it meanwhile. Copying a
// shared_ptr while another thread assigns it can bump the count of a control block just
// freed, so the copy and the assignment share a lock; the lock is held for that alone,
// never while a loader is released. Null checks and comparisons read a mirror of the
// pointer and take no lock, so the render path stays lock-free.
class SlotLoaderRef {
public:
    SlotLoaderRef() = default;
    ~SlotLoaderRef() = default;
    // A locked copy of the loader the other holds.
    SlotLoaderRef(const SlotLoaderRef& other) { m_store(other.load()); }
    SlotLoaderRef& operator=(const SlotLoaderRef& other)
    {
        if (this != &other)
            m_store(other.load());
        return *this;
    }
    SlotLoaderRef& operator=(std::shared_ptr<SlotLoader> loader)
    {
        m_store(std::move(loader));
        return *this;
    }
    void reset() { m_store(nullptr); }
    // Empties the slot, handing its loader to the caller.
    std::shared_ptr<SlotLoader> take() { return m_store(nullptr); }

    // A copy that keeps the loader alive however the slot changes meanwhile. Any thread.
    std::shared_ptr<SlotLoader> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_loader;
    }
    operator std::shared_ptr<SlotLoader>() const { return load(); }
    operator std::weak_ptr<SlotLoader>() const { return load(); }
    // Through a copy that lives to the end of the expression. Any thread.
    std::shared_ptr<SlotLoader> operator->() const { return load(); }
    // The pointer alone, to compare or test: no lock. Any thread; only the thread that sets
    // the slot may use what it points at.
    SlotLoader* get() const noexcept { return m_pointer.load(std::memory_order_acquire); }
    SlotLoader& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    friend bool operator==(const SlotLoaderRef& a, const SlotLoaderRef& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const SlotLoaderRef& a, const std::shared_ptr<SlotLoader>& b) noexcept
    {
        return a.get() == b.get();
    }
    friend bool operator==(const SlotLoaderRef& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

private:
    // Swaps in `loader` and returns the one it replaced, released by the caller outside the
    // lock: a loader's last release stops its task, which may read the slots itself.
    std::shared_ptr<SlotLoader> m_store(std::shared_ptr<SlotLoader> loader)
    {
        std::lock_guard lock(m_mutex);
        m_loader.swap(loader);
        m_pointer.store(m_loader.get(), std::memory_order_release);
        return loader;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<SlotLoader> m_loader;
    std::atomic<SlotLoader*> m_pointer{nullptr};
};

// State bits the loading task writes.
inline constexpr std::uint32_t SlotEndOfTrack = 0x1;
inline constexpr std::uint32_t SlotLoadingBit = 0x2;
inline constexpr std::uint32_t SlotSourceFailed = 0x4;

// Room behind a slot's nominal capacity, so a block that overshoots still lands inside.
inline constexpr std::uint64_t kSlotSlackBytes = 92160000;

// A field one thread sets while others read it: a slot's format fields, which the main
// thread sets while the render path and a network output's threads read them through a load,
// unload or hand-on. Relaxed: each read is whole, and the order among the fields comes from
// what publishes them (the loader, the splice flag, the loading state), as before.
template <class T>
class SharedField {
public:
    explicit SharedField(T value = T{}) noexcept : m_value(value) {}
    SharedField(const SharedField& other) noexcept : m_value(other.load()) {}
    SharedField& operator=(const SharedField& other) noexcept
    {
        m_value.store(other.load(), std::memory_order_relaxed);
        return *this;
    }
    SharedField& operator=(T value) noexcept
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }
    // The value, or `fallback` where it is 0, from one read: `x ? x : 1` reads twice, and a
    // change between the two reads could divide by the 0 it tested against.
    T valueOr(T fallback) const noexcept
    {
        const T value = load();
        return value ? value : fallback;
    }

private:
    std::atomic<T> m_value;
};

struct TrackSlot {
    SharedField<std::int64_t> firstFrame{0};
    std::atomic<std::int64_t> framesPlayed{0};
    std::atomic<std::int64_t> framesExpected{0};
    std::atomic<std::int64_t> framesLoaded{0};
    std::int64_t resumeSourceFrame = 0;
    std::int64_t resumeOutputFrame = 0;
    std::uint64_t bufferBytes = 0;
    std::uint8_t* buffer = nullptr;
    SlotLoaderRef loader;
    std::atomic<std::uint32_t> state{0};
    SharedField<std::uint32_t> blockAlign{4};
    SharedField<std::uint32_t> framesPerBlock{1};
    SharedField<std::uint32_t> sampleRate{44100};
    SharedField<std::uint32_t> bitsPerSample{16};
    std::int32_t lastSecond = 0;
    bool isPcm = true;
    bool softwareVolumeOk = true;
    // The loader delivers 64-bit floats for the volume stage; otherwise the slot holds the
    // device's own samples.
    bool floatSamples = false;
    bool dsdIdle = false;
    // The service gave only a preview (a sample) of the track in place of the whole of it.
    // Main thread.
    bool preview = false;
    // The loader's idle frames for non-PCM encodings, kept here so the render path never
    // touches the loader itself.
    const std::uint8_t* pauseData = nullptr;
    std::size_t pauseBytes = 0;
    // Cleared by the main thread before it changes a slot that is not playing, so the render
    // path never splices from a slot halfway through a reset; set again once it is ready.
    std::atomic<bool> spliceable{false};
    // A change of rate inside the slot (a stream whose later part was encoded at another
    // rate): from frame `rateChangeFrame` on, the frames are at `rateChangeRate`; -1 when
    // none is pending. The loading task writes the rate, then the frame; the render path
    // plays up to the frame and asks for the switch; the main thread takes the rate as the
    // slot's and clears the frame.
    std::atomic<std::int64_t> rateChangeFrame{-1};
    std::atomic<std::uint32_t> rateChangeRate{0};
    // Set by the output for the slot's life: whether it plays a change of rate inside this
    // slot at the new rate. Loading thread.
    std::function<bool(std::uint32_t rate)> followsRate;

    TrackSlot() = default;
    ~TrackSlot();
    TrackSlot(const TrackSlot&) = delete;
    TrackSlot& operator=(const TrackSlot&) = delete;

    // Reserves the buffer (pages are mapped as they are first written). False when the
    // reservation fails. Main thread.
    bool allocateBuffer(std::uint64_t bytes);
    // Gives the buffer back. Main thread.
    void freeBuffer();
    // The counters and format fields to their values for an empty slot; the buffer stays.
    void reset();
};

}  // namespace Corvelane::Audio
