// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lists of transform plans keyed by length, and the two lock policies. A transform takes an
// Info (work area) of a plan from a list, runs outside every lock and gives the Info back.
// Lock order: a list's lock, then a plan's lock; never the reverse.

#include <list>
#include <mutex>

namespace libfft_implementation {

namespace threads {
inline void init_lock(std::mutex*) {}
inline int get_lock(std::mutex* m)
{
    m->lock();
    return 0;
}
inline void release_lock(std::mutex* m)
{
    m->unlock();
}
inline void destroy_lock(std::mutex*) {}
} // namespace threads

// Process-wide lists: a mutex per list and per plan. The lock is handed over between calls
// (taken in checkAndInc, released in acquire), so it is not scope-shaped.
class GlobalBase {
public:
    GlobalBase() { threads::init_lock(&mutex); }
    ~GlobalBase() { threads::destroy_lock(&mutex); }
    GlobalBase(const GlobalBase&) = delete;
    GlobalBase& operator=(const GlobalBase&) = delete;
    void getLock() { threads::get_lock(&mutex); }
    void releaseLock() { threads::release_lock(&mutex); }
    template <class X>
    static X& un_vol(X& x)
    {
        return x;
    }

private:
    std::mutex mutex;
};

// Caller-owned lists: one thread at a time, no locking.
class LocalBase {
public:
    void getLock() {}
    void releaseLock() {}
    template <class X>
    static X& un_vol(X& x)
    {
        return x;
    }
};

template <class Base>
class FFTState : public Base {
public:
    explicit FFTState(int n) : length(n) {}
    ~FFTState() { count = 0; }

    // The first test takes no plan lock: every caller holds the list's lock, and enabled
    // changes only under that lock. When true, the plan's lock stays held for acquire().
    bool checkAndInc()
    {
        if (!enabled) return false;
        this->getLock();
        if (enabled) {
            ++count;
            return true;
        }
        this->releaseLock();
        return false;
    }
    void inc() { ++count; }
    void dec() { --count; }
    void disable()
    {
        this->getLock();
        enabled = false;
        this->releaseLock();
    }
    // count, or -1 when the plan is disabled and unused.
    int getCnt()
    {
        this->getLock();
        const int c = count;
        const bool e = enabled;
        this->releaseLock();
        return (c == 0 && !e) ? -1 : c;
    }

    bool enabled = true;
    int count = 0;
    const int length;
};

// Pooled work areas (Accelerate and FFTPACK plans): the first free Info from the front, a new
// one at the back when all are in use. Called with the plan's lock held and count raised;
// releases the lock on every path.
template <class Plan>
typename Plan::Info* acquirePooled(Plan* plan)
{
    try {
        auto& infos = Plan::un_vol(plan->infos);
        for (auto* info : infos) {
            if (!info->inUse) {
                info->inUse = true;
                plan->releaseLock();
                return info;
            }
        }
        auto* info = new typename Plan::Info(plan);
        try {
            infos.push_back(info);
        } catch (...) {
            delete info;
            throw;
        }
        info->inUse = true;
        plan->releaseLock();
        return info;
    } catch (...) {
        plan->dec();
        plan->releaseLock();
        throw;
    }
}

template <class Plan>
void releasePooled(Plan* plan, typename Plan::Info* info)
{
    plan->getLock();
    plan->dec();
    info->inUse = false;
    plan->releaseLock();
}

template <template <class, class> class Plan, class T, class Base>
class fft_info : public Base {
public:
    using PlanType = Plan<T, Base>;
    using Info = typename PlanType::Info;

    fft_info() = default;
    // Only caller-owned lists are ever destroyed (the process-wide ones live until the process
    // ends). One thread uses such a list, so no Info can come back later: every plan goes.
    ~fft_info()
    {
        for (auto* plan : Base::un_vol(plans)) delete plan;
    }
    fft_info(const fft_info&) = delete;
    fft_info& operator=(const fft_info&) = delete;

    // An enabled plan of length n, acquired (count raised, plan lock held); or null.
    PlanType* find(int n)
    {
        for (auto* plan : Base::un_vol(plans)) {
            if (plan->length == n && plan->checkAndInc()) return plan;
        }
        return nullptr;
    }

    // A new plan at the front, acquired as find does. A plan that cannot be built or linked
    // is neither left in the list nor leaked.
    PlanType* add(int n)
    {
        auto* plan = new PlanType(n);
        try {
            Base::un_vol(plans).push_front(plan);
        } catch (...) {
            delete plan;
            throw;
        }
        plan->checkAndInc();
        return plan;
    }

    void dealloc(Info* info) { info->owner->release(info); }

    // The release pass: disables every plan and deletes those without a user.
    void freemem()
    {
        this->getLock();
        auto& list = Base::un_vol(plans);
        for (auto it = list.begin(); it != list.end();) {
            (*it)->disable();
            if ((*it)->getCnt() == -1) {
                delete *it;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        this->releaseLock();
    }

    // Newest first; walked from the front, never reordered.
    std::list<PlanType*> plans;
};

} // namespace libfft_implementation
