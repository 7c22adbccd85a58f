// SPDX-License-Identifier: GPL-3.0-or-later
// The plan lists (process-wide, caller-owned, caches), the transform drivers and both faces.

#include "analysis/fft/Fft.h"
#include "analysis/fft/FftIntrospection.h"
#include "analysis/fft/MacFftInfo.h"
#include "analysis/fft/NetLibInfo.h"
#include "analysis/fft/OouraDct.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace libfft_implementation {

namespace {

// Lengths beyond this are refused before any list is asked: the sizes of the work areas then
// stay far from int overflow, and a plan list cannot be asked to prepare gigabytes.
constexpr int kMaxLength = 1 << 24;

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 = 0, while 12 & 11 = 8. Zero
// passes as well, so callers check n >= 2 first.
bool isPowerOfTwo(int n)
{
    const auto u = static_cast<unsigned>(n);
    return (u & (u - 1)) == 0;
}

// The range test comes first so that isPowerOfTwo and the factor counts see sensible lengths. A
// length that is not a power of two must factor for both the real and the complex transform, even
// if the caller wants just one of them; one answer therefore holds for either kind of DFT.
bool validDftLength(int n)
{
    if (n < 2 || n > kMaxLength) return false;
    if (isPowerOfTwo(n)) return true;
    return netlib::realFactorCount(n) > 0 && netlib::complexFactorCount(n) > 0;
}

bool validDctLength(int n)
{
    return n >= 2 && n <= kMaxLength && isPowerOfTwo(n);
}

} // namespace

// Process-wide lists -----------------------------------------------------------------------

template <template <class, class> class Plan, class T>
class fft_global_info : public fft_info<Plan, T, GlobalBase> {
public:
    using Info = typename Plan<T, GlobalBase>::Info;

    // Finds or builds the plan under the list's lock, then hands over to the plan's lock,
    // which acquire() releases.
    Info* alloc(int n)
    {
        this->getLock();
        Plan<T, GlobalBase>* plan = nullptr;
        try {
            plan = this->find(n);
            if (!plan) plan = this->add(n);
        } catch (...) {
            // The list must not stay locked when find or add throws, or later callers would find
            // the lock still held. The exception goes on to runWith, which turns it into 0.
            this->releaseLock();
            throw;
        }
        this->releaseLock();
        return plan->acquire();
    }
};

namespace {

// Built once, in this order, and never destroyed: an analysis thread may still transform
// while the process exits, and a cache may still hold an Info.
struct GlobalLists {
    fft_global_info<OUInfo, float> ouF;
    fft_global_info<OUInfo, double> ouD;
    fft_global_info<MacFFTInfo, float> macF;
    fft_global_info<MacFFTInfo, double> macD;
    fft_global_info<NetLibInfo, float> netF;
    fft_global_info<NetLibInfo, double> netD;
};

GlobalLists& globals()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it also works for a caller that runs before this file's own static initialisers.
    static GlobalLists* lists = new GlobalLists;
    return *lists;
}

// Forces the lists to be built while this file's statics are initialised instead of during the
// first transform. The comma expression discards the reference and yields a value to store.
[[maybe_unused]] const bool listsBuiltAtLoad = (globals(), true);

} // namespace

// GlobalList, LocalList and CacheList offer the same three getters, so each driver is written once
// against any of them. The argument's type picks float or double by overload; its value is
// ignored.
struct GlobalList {
    fft_global_info<MacFFTInfo, float>* getMac(float) const { return &globals().macF; }
    fft_global_info<MacFFTInfo, double>* getMac(double) const { return &globals().macD; }
    fft_global_info<NetLibInfo, float>* getNetLib(float) const { return &globals().netF; }
    fft_global_info<NetLibInfo, double>* getNetLib(double) const { return &globals().netD; }
    fft_global_info<OUInfo, float>* getOu(float) const { return &globals().ouF; }
    fft_global_info<OUInfo, double>* getOu(double) const { return &globals().ouD; }
};

// Caller-owned plan lists ------------------------------------------------------------------

template <template <class, class> class Plan, class T>
class fft_local_info : public fft_info<Plan, T, LocalBase> {
public:
    using Info = typename Plan<T, LocalBase>::Info;

    // A prepared plan of length n, or an int exception holding n; never builds.
    Info* alloc(int n)
    {
        auto* plan = this->find(n);
        // runWith catches this, so a transform whose length was not prepared in the plan list
        // reports 0 instead of building a plan in the middle of processing.
        if (!plan) throw n;
        return plan->acquire();
    }

    // Leaves a plan of length n with at least one Info ready and its count unchanged.
    void prealloc(int n, bool lookFirst)
    {
        // Without the search, a length that is already present would get a second plan. Passing
        // false is right only when the caller knows that n is new to this list.
        Plan<T, LocalBase>* plan = lookFirst ? this->find(n) : nullptr;
        if (!plan) plan = this->add(n);
        // Taking an Info and giving it straight back gets the work area made now, so that the
        // first transform need not do it.
        this->dealloc(plan->acquire());
    }
};

// The concrete type behind a handle whose isList is true. Code that casts a handle to ListInfo
// relies on that flag, since the cast itself checks nothing.
class ListInfo : public fft_list_s {
public:
    ListInfo() : fft_list_s(true) {}

    template <class T>
    void prealloc(int n, bool lookFirst)
    {
        // The power-of-two and DCT kernels would write past a buffer of any other length.
        if (n < 2 || n > kMaxLength) return;
        // A power of two gets two plans, one for the DCT and one for the DFTs. Another valid
        // length gets just the mixed-radix plan, because the DCT takes powers of two alone. A
        // length that fails both tests is dropped silently.
        if (isPowerOfTwo(n)) {
            ou(T{})->prealloc(n, lookFirst);
            mac(T{})->prealloc(n, lookFirst);
        } else if (validDftLength(n)) {
            net(T{})->prealloc(n, lookFirst);
        }
    }

    fft_local_info<OUInfo, float>* ou(float) { return &ouF; }
    fft_local_info<OUInfo, double>* ou(double) { return &ouD; }
    fft_local_info<MacFFTInfo, float>* mac(float) { return &macF; }
    fft_local_info<MacFFTInfo, double>* mac(double) { return &macD; }
    fft_local_info<NetLibInfo, float>* net(float) { return &netF; }
    fft_local_info<NetLibInfo, double>* net(double) { return &netD; }

    // These names must stay the same as those in GlobalLists: snapshotOf is a template that reads
    // the fields of either type by name.
    fft_local_info<OUInfo, float> ouF;
    fft_local_info<OUInfo, double> ouD;
    fft_local_info<MacFFTInfo, float> macF;
    fft_local_info<MacFFTInfo, double> macD;
    fft_local_info<NetLibInfo, float> netF;
    fft_local_info<NetLibInfo, double> netD;
};

// Built by dispatch only after it has seen isList true, which is what makes the downcast in list()
// valid.
struct LocalList {
    fft_list_s* handle;
    ListInfo* list() const { return static_cast<ListInfo*>(handle); }
    auto* getMac(float) const { return list()->mac(0.0f); }
    auto* getMac(double) const { return list()->mac(0.0); }
    auto* getNetLib(float) const { return list()->net(0.0f); }
    auto* getNetLib(double) const { return list()->net(0.0); }
    auto* getOu(float) const { return list()->ou(0.0f); }
    auto* getOu(double) const { return list()->ou(0.0); }
};

// Plan caches ------------------------------------------------------------------------------

class CachedInfo : public fft_list_s {
public:
    // The numbers run parallel to ListKind, and cacheState hands them out as plain ints, so the
    // two enums must keep the same order.
    enum InfoType : int { MacF = 0, MacD = 1, NetF = 2, NetD = 3, OuF = 4, OuD = 5 };

    CachedInfo() : fft_list_s(false) {}
    // Gives a held Info back to its process-wide list. This works even late in process exit
    // because those lists are never destroyed.
    ~CachedInfo() override { clear(); }

    // The cache holds one Info at most, so a miss releases the old one before the caller fetches
    // another. A real float transform of 1024 followed by a complex one of 1024 hits, as both use
    // MacF; a float DCT of 1024 then misses on the type. Alternating between two lengths misses
    // every time.
    void* check(InfoType t, int n)
    {
        if (n == length && t == type) return info;
        clear();
        return nullptr;
    }
    // Overwrites without releasing, so it may be called only after check has returned null and
    // thereby emptied the cache.
    void set(InfoType t, int n, void* i)
    {
        type = t;
        length = n;
        info = i;
    }
    void clear()
    {
        if (!info) return;
        auto& g = globals();
        // The pointer is untyped; type alone tells which list it came from and what to cast it to.
        // A wrong tag would hand the Info to a list that does not own it.
        switch (type) {
        case MacF: g.macF.dealloc(static_cast<MacFFTInfo<float, GlobalBase>::Info*>(info)); break;
        case MacD: g.macD.dealloc(static_cast<MacFFTInfo<double, GlobalBase>::Info*>(info)); break;
        case NetF: g.netF.dealloc(static_cast<NetLibInfo<float, GlobalBase>::Info*>(info)); break;
        case NetD: g.netD.dealloc(static_cast<NetLibInfo<double, GlobalBase>::Info*>(info)); break;
        case OuF: g.ouF.dealloc(static_cast<OUInfo<float, GlobalBase>::Info*>(info)); break;
        case OuD: g.ouD.dealloc(static_cast<OUInfo<double, GlobalBase>::Info*>(info)); break;
        }
        // Length 0 can match no request, since valid lengths start at 2, and the null pointer
        // makes a second clear do nothing. The type keeps its last value.
        length = 0;
        info = nullptr;
    }

    InfoType type = MacF;
    int length = 0;
    void* info = nullptr;
};

// Gives a cache the alloc/dealloc interface of a list. Plan, T and Type must agree, because alloc
// casts the cache's untyped pointer on the strength of Type alone.
template <template <class, class> class Plan, class T, CachedInfo::InfoType Type>
class fft_cache_info {
public:
    using Info = typename Plan<T, GlobalBase>::Info;

    fft_cache_info(CachedInfo* cache, fft_global_info<Plan, T>* global) : cache(cache), global(global) {}
    // The CacheList getters return this object by value while the other views return pointers;
    // returning this lets runWith write list->alloc for all of them.
    fft_cache_info* operator->() { return this; }

    // The held Info while type and length match: no lock, no search.
    Info* alloc(int n)
    {
        if (void* held = cache->check(Type, n)) return static_cast<Info*>(held);
        // check has already emptied the cache here. If the global list throws, set is not reached
        // and the cache stays empty, ready for the next request.
        Info* info = global->alloc(n);
        cache->set(Type, n, info);
        return info;
    }
    // Does nothing on purpose: the Info stays with the cache after the transform and goes back to
    // the global list in CachedInfo::clear. Successive transforms thus share one Info, which is
    // why a cache belongs to one thread at a time.
    void dealloc(Info*) {}

private:
    CachedInfo* cache;
    fft_global_info<Plan, T>* global;
};

struct CacheList {
    fft_list_s* handle;
    CachedInfo* cache() const { return static_cast<CachedInfo*>(handle); }
    auto getMac(float) const { return fft_cache_info<MacFFTInfo, float, CachedInfo::MacF>(cache(), &globals().macF); }
    auto getMac(double) const { return fft_cache_info<MacFFTInfo, double, CachedInfo::MacD>(cache(), &globals().macD); }
    auto getNetLib(float) const { return fft_cache_info<NetLibInfo, float, CachedInfo::NetF>(cache(), &globals().netF); }
    auto getNetLib(double) const
    {
        return fft_cache_info<NetLibInfo, double, CachedInfo::NetD>(cache(), &globals().netD);
    }
    auto getOu(float) const { return fft_cache_info<OUInfo, float, CachedInfo::OuF>(cache(), &globals().ouF); }
    auto getOu(double) const { return fft_cache_info<OUInfo, double, CachedInfo::OuD>(cache(), &globals().ouD); }
};

// Drivers ----------------------------------------------------------------------------------

namespace {

// Takes an Info from the list, transforms with it and gives it back on every path; any
// exception (a plan that cannot be built, a length a plan list does not hold) becomes 0.
template <class ListPtr, class Transform>
int runWith(ListPtr list, int n, Transform transform)
{
    try {
        // A list that cannot supply the length throws here, before the transform has touched
        // either buffer.
        auto* info = list->alloc(n);
        const bool done = transform(info);
        list->dealloc(info);
        return done ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

// The caller has already checked n, so whatever is not a power of two is known to factor. Each
// Info points back to its plan through owner, so the lambda needs nothing else from the list.
template <class T, class List>
int do_complexdft(T* a, T* b, int n, int dir, List view)
{
    if (isPowerOfTwo(n))
        return runWith(view.getMac(T(0)), n, [&](auto* info) { return info->owner->complexdft(a, b, dir, info); });
    return runWith(view.getNetLib(T(0)), n, [&](auto* info) { return info->owner->complexdft(a, b, dir, info); });
}

template <class T, class List>
int do_realdft(T* a, T* b, int n, int dir, List view)
{
    if (isPowerOfTwo(n))
        return runWith(view.getMac(T(0)), n, [&](auto* info) { return info->owner->realdft(a, b, dir, info); });
    return runWith(view.getNetLib(T(0)), n, [&](auto* info) { return info->owner->realdft(a, b, dir, info); });
}

template <class T, class List>
int do_dct(T* a, T* b, int n, int dir, List view)
{
    // Unlike the DFTs, dct is not passed the Info; it serves here only to reach the plan.
    return runWith(view.getOu(T(0)), n, [&](auto* info) { return info->owner->dct(a, b, dir); });
}

namespace {

// Picks the view once per call: null means the process-wide lists, otherwise isList separates plan
// list from cache. The generic lambda is instantiated for each view type, so the getters behind it
// are resolved at compile time.
template <class T, class Call>
int dispatch(fft_list_s* handle, Call call)
{
    if (!handle) return call(GlobalList{});
    if (handle->isList) return call(LocalList{handle});
    return call(CacheList{handle});
}

} // namespace

// Lengths outside the domain are refused here, before any list is asked for a plan.
template <class T>
int complexdft(T* a, T* b, int n, int dir, fft_list_s* handle)
{
    // Refusing before dispatch also means that a bad length does not evict the Info a cache is
    // holding.
    if (!validDftLength(n)) return 0;
    return dispatch<T>(handle, [&](auto view) { return do_complexdft(a, b, n, dir, view); });
}

template <class T>
int realdft(T* a, T* b, int n, int dir, fft_list_s* handle)
{
    if (!validDftLength(n)) return 0;
    return dispatch<T>(handle, [&](auto view) { return do_realdft(a, b, n, dir, view); });
}

template <class T>
int dct(T* a, T* b, int n, int dir, fft_list_s* handle)
{
    if (!validDctLength(n)) return 0;
    return dispatch<T>(handle, [&](auto view) { return do_dct(a, b, n, dir, view); });
}

// Introspection ----------------------------------------------------------------------------

namespace {

// Plans with an infos member report its size; a plan without one counts as a single shared work
// area. The requires test drops the branch that would not compile for the given plan.
template <class Plan>
int infoCount(Plan* plan)
{
    if constexpr (requires { plan->infos; })
        return static_cast<int>(plan->infos.size());
    else
        return 1;
}

template <class List>
std::vector<PlanSnapshot> snapshot(List& list)
{
    std::vector<PlanSnapshot> out;
    // The list's lock is held for the whole walk so that no plan is added meanwhile, and each
    // plan's own lock makes its count, flag and work areas belong to one moment. The order is list
    // first, then plan.
    list.getLock();
    for (auto* plan : list.plans) {
        plan->getLock();
        out.push_back({plan->length, plan->count, plan->enabled, infoCount(plan)});
        plan->releaseLock();
    }
    list.releaseLock();
    return out;
}

template <class Lists>
std::vector<PlanSnapshot> snapshotOf(Lists& l, ListKind kind)
{
    switch (kind) {
    case ListKind::MacFloat: return snapshot(l.macF);
    case ListKind::MacDouble: return snapshot(l.macD);
    case ListKind::NetLibFloat: return snapshot(l.netF);
    case ListKind::NetLibDouble: return snapshot(l.netD);
    case ListKind::OuFloat: return snapshot(l.ouF);
    case ListKind::OuDouble: return snapshot(l.ouD);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace

std::vector<PlanSnapshot> globalPlans(ListKind kind)
{
    return snapshotOf(globals(), kind);
}

std::vector<PlanSnapshot> listPlans(fft_list_s* list, ListKind kind)
{
    if (!list || !list->isList) return {};
    return snapshotOf(*static_cast<ListInfo*>(list), kind);
}

// An empty cache shows length 0 and holding false, but type may still name the last Info, as clear
// does not reset it.
CacheSnapshot cacheState(fft_list_s* cache)
{
    if (!cache || cache->isList) return {};
    auto* c = static_cast<CachedInfo*>(cache);
    return {c->type, c->length, c->info != nullptr};
}

std::vector<int> mixedRadixFactors(int n, bool real)
{
    // Room for n, the factor count and up to 13 factors. The table is then cut to what was used:
    // three factors leave 2 + 3 = 5 entries.
    std::vector<int> table(15, 0);
    const int nf = netlib::factorise(n, real ? netlib::kRealDivisors : netlib::kComplexDivisors, table.data());
    if (nf < 0) return {n, -1};
    table.resize(2 + static_cast<std::size_t>(nf));
    return table;
}

} // namespace libfft_implementation

// Faces ------------------------------------------------------------------------------------

namespace impl = libfft_implementation;

namespace {

// The layout the reinterpret_casts below depend on: real and imaginary part side by side with no
// padding, so for double 16 bytes per point. It is a compile-time constant and costs nothing per
// call.
template <class T>
constexpr bool complexIsTwoAdjacentReals()
{
    return sizeof(std::complex<T>) == 2 * sizeof(T) && alignof(std::complex<T>) <= 2 * sizeof(T);
}

} // namespace

int libfft::complexfft(std::complex<double>* time, std::complex<double>* freq, int n, int dir, fft_list_s* list)
{
    if (!complexIsTwoAdjacentReals<double>()) return 0;
    return impl::complexdft(reinterpret_cast<double*>(time), reinterpret_cast<double*>(freq), n, dir, list);
}

int libfft::complexfft(std::complex<float>* time, std::complex<float>* freq, int n, int dir, fft_list_s* list)
{
    if (!complexIsTwoAdjacentReals<float>()) return 0;
    return impl::complexdft(reinterpret_cast<float*>(time), reinterpret_cast<float*>(freq), n, dir, list);
}

// Here n counts complex points, not doubles: n = 8 means 16 doubles in each buffer.
int libfft::complexfft(double* time, double* freq, int n, int dir, fft_list_s* list)
{
    return impl::complexdft(time, freq, n, dir, list);
}

int libfft::complexfft(float* time, float* freq, int n, int dir, fft_list_s* list)
{
    return impl::complexdft(time, freq, n, dir, list);
}

// Both buffers hold n values. For n = 8 the packed spectrum is X0 and X4, then the pairs of X1 to
// X3: 2 + 6 = 8.
int libfft::realfft(double* time, double* freq, int n, int dir, fft_list_s* list)
{
    return impl::realdft(time, freq, n, dir, list);
}

int libfft::realfft(float* time, float* freq, int n, int dir, fft_list_s* list)
{
    return impl::realdft(time, freq, n, dir, list);
}

int libfft::realdct(double* time, double* coeffs, int n, int dir, fft_list_s* list)
{
    return impl::dct(time, coeffs, n, dir, list);
}

int libfft::realdct(float* time, float* coeffs, int n, int dir, fft_list_s* list)
{
    return impl::dct(time, coeffs, n, dir, list);
}

// The release pass over the power-of-two and DCT lists; the mixed-radix plans stay.
void libfft::freemem()
{
    // Touches process-wide lists only; plans in a caller-owned plan list are separate objects and
    // live until that list is freed.
    auto& g = impl::globals();
    g.ouD.freemem();
    g.ouF.freemem();
    g.macD.freemem();
    g.macF.freemem();
}

// The null handle in this and the following plain functions makes dispatch choose the process-wide
// lists.
int lf_complexfft_d(double* time, double* freq, int n, int dir)
{
    return impl::complexdft(time, freq, n, dir, nullptr);
}

int lf_complexfft_f(float* time, float* freq, int n, int dir)
{
    return impl::complexdft(time, freq, n, dir, nullptr);
}

int lf_realfft_d(double* time, double* freq, int n, int dir)
{
    return impl::realdft(time, freq, n, dir, nullptr);
}

int lf_realfft_f(float* time, float* freq, int n, int dir)
{
    return impl::realdft(time, freq, n, dir, nullptr);
}

int lf_realdct_d(double* time, double* coeffs, int n, int dir)
{
    return impl::dct(time, coeffs, n, dir, nullptr);
}

int lf_realdct_f(float* time, float* coeffs, int n, int dir)
{
    return impl::dct(time, coeffs, n, dir, nullptr);
}

void lf_freemem()
{
    libfft::freemem();
}

fft_list_s* lf_create_fft_list(int largestSingle, int largestDouble)
{
    impl::ListInfo* list = nullptr;
    try {
        list = new impl::ListInfo;
        // The list is new and n doubles each time, so no length can repeat and the search is
        // skipped. A largest length of 1000 prepares 2, 4, ... 512; one below 2 prepares nothing,
        // and the list is still returned.
        for (long n = 2; n <= largestSingle && n <= impl::kMaxLength; n *= 2) list->prealloc<float>(static_cast<int>(n), false);
        for (long n = 2; n <= largestDouble && n <= impl::kMaxLength; n *= 2) list->prealloc<double>(static_cast<int>(n), false);
        return list;
    } catch (...) {
        // Frees the plans prepared so far. If the allocation of the list itself failed, the
        // pointer is still null and delete does nothing.
        delete list;
        return nullptr;
    }
}

// Adds exactly n, not the smaller powers of two as creation does, and also takes mixed-radix
// lengths. Asking again for the same n adds no second plan because the list is searched first.
void lf_extend_fft_list_f(fft_list_s* handle, int n)
{
    if (!handle || !handle->isList || n < 1) return;
    try {
        static_cast<impl::ListInfo*>(handle)->prealloc<float>(n, true);
    } catch (...) {
        // Out of memory: the list keeps what it had; a later transform of n reports 0.
    }
}

void lf_extend_fft_list_d(fft_list_s* handle, int n)
{
    if (!handle || !handle->isList || n < 1) return;
    try {
        static_cast<impl::ListInfo*>(handle)->prealloc<double>(n, true);
    } catch (...) {
    }
}

// Either function frees either kind of handle.
void lf_free_fft_list(fft_list_s* handle)
{
    // The virtual destructor picks the right clean-up: a plan list destroys its own lists, a cache
    // gives its Info back. Null is allowed.
    delete handle;
}

fft_list_s* lf_create_cache()
{
    // The nothrow form reports a shortage of memory as null, so no exception leaves this
    // plain-function interface. The cache starts empty and fetches its first Info at the first
    // transform.
    return new (std::nothrow) impl::CachedInfo;
}

void lf_clear_cache(fft_list_s* handle)
{
    if (!handle || handle->isList) return;
    // The handle stays usable: the next transform simply misses and fetches an Info again.
    static_cast<impl::CachedInfo*>(handle)->clear();
}

void lf_free_cache(fft_list_s* handle)
{
    delete handle;
}
