// SPDX-License-Identifier: GPL-3.0-or-later
// Plan bookkeeping in the three list modes: the first transform of a length builds its plan,
// later ones reuse it, the release pass retires plans in use and deletes idle ones; refused
// calls leave buffers and counts as they were. Each test uses lengths of its own, because the
// process-wide lists are shared by every test of the program.

#include "analysis/fft/Fft.h"
#include "analysis/fft/FftIntrospection.h"

#include <gtest/gtest.h>

#include <climits>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_analysis_fft_FftPlanListTest {

namespace {

using libfft_implementation::cacheState;
using libfft_implementation::globalPlans;
using libfft_implementation::ListKind;
using libfft_implementation::listPlans;
using libfft_implementation::PlanSnapshot;

std::vector<PlanSnapshot> plansOf(const std::vector<PlanSnapshot>& all, int n)
{
    std::vector<PlanSnapshot> out;
    for (const auto& p : all)
        if (p.length == n) out.push_back(p);
    return out;
}

std::vector<PlanSnapshot> global(ListKind kind, int n)
{
    return plansOf(globalPlans(kind), n);
}

bool anyListHolds(int n, bool dct)
{
    const auto kinds = dct ? std::vector<ListKind>{ListKind::OuFloat, ListKind::OuDouble}
                           : std::vector<ListKind>{ListKind::MacFloat, ListKind::MacDouble, ListKind::NetLibFloat,
                                                   ListKind::NetLibDouble};
    for (auto kind : kinds)
        if (!global(kind, n).empty()) return true;
    return false;
}

TEST(FftPlanList, NullHandleBuildsOnFirstUseAndReuses)
{
    std::vector<float> a(2 * 2048, 0.25f), b(2 * 2048);
    lf_freemem(); // idle plans of earlier tests in this process go
    ASSERT_TRUE(global(ListKind::MacFloat, 2048).empty());
    ASSERT_EQ(1, lf_complexfft_f(a.data(), b.data(), 2048, 1));
    auto plans = global(ListKind::MacFloat, 2048);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].count, 0);
    EXPECT_TRUE(plans[0].enabled);
    EXPECT_EQ(plans[0].infos, 1) << "the constructor's Info serves the first user";
    // The real transform of the same length and precision uses the same plan.
    ASSERT_EQ(1, lf_realfft_f(a.data(), b.data(), 2048, 1));
    ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 2048, -1, nullptr));
    plans = global(ListKind::MacFloat, 2048);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].infos, 1);
    EXPECT_TRUE(global(ListKind::MacDouble, 2048).empty());

    // A mixed-radix plan makes its first Info on first use; a DCT plan shares its one Info.
    std::vector<double> x(2 * 1155, 0.5), y(2 * 1155);
    ASSERT_EQ(1, lf_complexfft_d(x.data(), y.data(), 1155, 1));
    ASSERT_EQ(1, lf_realfft_d(x.data(), y.data(), 1155, 1));
    plans = global(ListKind::NetLibDouble, 1155);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].infos, 1);
    EXPECT_EQ(plans[0].count, 0);
    ASSERT_EQ(1, lf_realdct_d(x.data(), y.data(), 256, 1));
    ASSERT_EQ(1, lf_realdct_d(x.data(), y.data(), 256, -1));
    ASSERT_EQ(global(ListKind::OuDouble, 256).size(), 1u);
    EXPECT_EQ(global(ListKind::OuDouble, 256)[0].count, 0);
}

TEST(FftPlanList, ReleasePassDeletesIdlePlansRetiresHeldOnesAndSparesMixedRadix)
{
    std::vector<double> a(2 * 4096, 1.0), b(2 * 4096);
    ASSERT_EQ(1, lf_complexfft_d(a.data(), b.data(), 64, 1));
    ASSERT_EQ(1, lf_realdct_d(a.data(), b.data(), 64, 1));
    ASSERT_EQ(1, lf_complexfft_d(a.data(), b.data(), 1485, 1));
    // A cache keeps an Info of the 4096 plan lent out.
    fft_list_s* cache = lf_create_cache();
    ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 4096, 1, cache));
    ASSERT_EQ(global(ListKind::MacDouble, 4096)[0].count, 1);

    lf_freemem();
    EXPECT_TRUE(global(ListKind::MacDouble, 64).empty());
    EXPECT_TRUE(global(ListKind::OuDouble, 64).empty());
    EXPECT_EQ(global(ListKind::NetLibDouble, 1485).size(), 1u) << "the release pass spares the mixed-radix lists";
    auto held = global(ListKind::MacDouble, 4096);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FALSE(held[0].enabled) << "a plan in use is retired, not deleted";
    EXPECT_EQ(held[0].count, 1);

    // The cache goes on with its Info; a null-handle request builds a second plan in front.
    ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 4096, 1, cache));
    ASSERT_EQ(1, lf_complexfft_d(a.data(), b.data(), 4096, 1));
    auto both = global(ListKind::MacDouble, 4096);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].enabled);
    EXPECT_FALSE(both[1].enabled);

    lf_free_cache(cache);
    EXPECT_EQ(global(ListKind::MacDouble, 4096)[1].count, 0);
    lf_freemem();
    EXPECT_TRUE(global(ListKind::MacDouble, 4096).empty());
    // And the next transform builds again.
    ASSERT_EQ(1, lf_complexfft_d(a.data(), b.data(), 64, 1));
    EXPECT_EQ(global(ListKind::MacDouble, 64).size(), 1u);
}

TEST(FftPlanList, TwoSimultaneousUsersGetTwoInfosThatStayPooled)
{
    std::vector<float> a(2 * 768, 1.0f), b(2 * 768);
    fft_list_s* cache = lf_create_cache();
    ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 768, 1, cache)); // holds Info 1
    ASSERT_EQ(1, lf_complexfft_f(a.data(), b.data(), 768, 1));            // needs a second
    auto plans = global(ListKind::NetLibFloat, 768);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].infos, 2);
    EXPECT_EQ(plans[0].count, 1);
    lf_clear_cache(cache);
    ASSERT_EQ(1, lf_complexfft_f(a.data(), b.data(), 768, 1));
    plans = global(ListKind::NetLibFloat, 768);
    EXPECT_EQ(plans[0].infos, 2) << "the pool keeps its Infos";
    EXPECT_EQ(plans[0].count, 0);
    lf_free_cache(cache);
}

// Lengths outside the domain are refused before any list is asked: no plan, both buffers
// untouched.
TEST(FftPlanList, InvalidLengthsAreRefusedBeforeAnyPlanIsBuilt)
{
    struct Case {
        const char* what;
        int n;
        bool dct;
    };
    const std::vector<Case> cases = {
        {"zero", 0, false},          {"one", 1, false},
        {"negative", -4, false},     {"most negative", INT_MIN, false},
        {"negative odd", -7, false}, {"fourteen factors", 2 * 1594323, false},
        {"beyond the cap", 1 << 25, false}, {"DCT of 12", 12, true},
        {"DCT of one", 1, true},     {"DCT of zero", 0, true},
        {"DCT of a negative", -8, true},
    };
    for (const auto& c : cases) {
        std::vector<double> a(64, 3.0), b(64, 4.0);
        std::vector<float> af(64, 3.0f), bf(64, 4.0f);
        if (c.dct) {
            EXPECT_EQ(0, lf_realdct_d(a.data(), b.data(), c.n, 1)) << c.what;
            EXPECT_EQ(0, lf_realdct_f(af.data(), bf.data(), c.n, -1)) << c.what;
        } else {
            EXPECT_EQ(0, lf_complexfft_d(a.data(), b.data(), c.n, 1)) << c.what;
            EXPECT_EQ(0, lf_realfft_f(af.data(), bf.data(), c.n, -1)) << c.what;
        }
        EXPECT_EQ(a, std::vector<double>(64, 3.0)) << c.what;
        EXPECT_EQ(b, std::vector<double>(64, 4.0)) << c.what;
        EXPECT_EQ(af, std::vector<float>(64, 3.0f)) << c.what;
        EXPECT_EQ(bf, std::vector<float>(64, 4.0f)) << c.what;
        EXPECT_FALSE(anyListHolds(c.n, c.dct)) << c.what;
    }
}

TEST(FftPlanList, BadDirectionIsRefusedWithBuffersAndCountsUnchanged)
{
    for (int dir : {0, 2, -2}) {
        std::vector<double> a(2 * 40, 1.5), b(2 * 40, 2.5);
        EXPECT_EQ(0, lf_complexfft_d(a.data(), b.data(), 40, dir));
        EXPECT_EQ(0, lf_realfft_d(a.data(), b.data(), 32, dir));
        EXPECT_EQ(0, lf_realdct_d(a.data(), b.data(), 32, dir));
        EXPECT_EQ(a, std::vector<double>(2 * 40, 1.5));
        EXPECT_EQ(b, std::vector<double>(2 * 40, 2.5));
    }
    // The plan is still obtained (and kept) for the refused call; nothing stays acquired.
    for (auto [kind, n] : {std::pair{ListKind::NetLibDouble, 40}, {ListKind::MacDouble, 32}, {ListKind::OuDouble, 32}}) {
        auto plans = global(kind, n);
        ASSERT_EQ(plans.size(), 1u) << n;
        EXPECT_EQ(plans[0].count, 0) << n;
    }
}

TEST(FftPlanList, PlanListServesOnlyWhatWasPrepared)
{
    for (auto [single, dbl] : {std::pair{0, 0}, {1, 1}}) {
        fft_list_s* empty = lf_create_fft_list(single, dbl);
        for (int k = 0; k < 6; ++k) EXPECT_TRUE(listPlans(empty, static_cast<ListKind>(k)).empty());
        std::vector<float> x(8, 1.0f), y(8);
        EXPECT_EQ(0, libfft::realfft(x.data(), y.data(), 4, 1, empty));
        lf_free_fft_list(empty);
    }
    fft_list_s* list = lf_create_fft_list(1000, 0);
    ASSERT_NE(list, nullptr);
    auto mac = listPlans(list, ListKind::MacFloat);
    auto ou = listPlans(list, ListKind::OuFloat);
    ASSERT_EQ(mac.size(), 9u); // 2 .. 512
    ASSERT_EQ(ou.size(), 9u);
    EXPECT_EQ(mac.front().length, 512) << "newest first";
    EXPECT_EQ(mac.back().length, 2);
    for (const auto& p : mac) {
        EXPECT_EQ(p.count, 0);
        EXPECT_EQ(p.infos, 1);
    }
    EXPECT_TRUE(listPlans(list, ListKind::MacDouble).empty());
    EXPECT_TRUE(listPlans(list, ListKind::NetLibFloat).empty());

    std::vector<float> a(2 * 1024, 1.0f), b(2 * 1024, 2.0f);
    std::vector<double> ad(2 * 1024, 1.0), bd(2 * 1024, 2.0);
    EXPECT_EQ(1, libfft::complexfft(a.data(), b.data(), 512, 1, list));
    EXPECT_EQ(1, libfft::realdct(a.data(), b.data(), 256, 1, list));
    b.assign(b.size(), 2.0f);
    EXPECT_EQ(0, libfft::complexfft(a.data(), b.data(), 1024, 1, list)) << "not prepared";
    EXPECT_EQ(0, libfft::realfft(a.data(), b.data(), 12, 1, list)) << "not prepared";
    EXPECT_EQ(0, libfft::realfft(ad.data(), bd.data(), 512, 1, list)) << "double not prepared";
    EXPECT_EQ(b, std::vector<float>(2 * 1024, 2.0f));
    EXPECT_EQ(bd, std::vector<double>(2 * 1024, 2.0));
    EXPECT_EQ(listPlans(list, ListKind::MacFloat), mac) << "refusals build nothing and leave counts";

    // Extending: a mixed-radix plan for 12, once; powers of two already there gain nothing.
    lf_extend_fft_list_f(list, 12);
    lf_extend_fft_list_f(list, 12);
    lf_extend_fft_list_f(list, 16);
    ASSERT_EQ(listPlans(list, ListKind::NetLibFloat).size(), 1u);
    EXPECT_EQ(listPlans(list, ListKind::NetLibFloat)[0].infos, 1) << "preparing makes the first Info";
    EXPECT_EQ(listPlans(list, ListKind::MacFloat).size(), 9u);
    // The power-of-two and DCT kernels would overrun a buffer of 12: no such plans.
    EXPECT_TRUE(plansOf(listPlans(list, ListKind::MacFloat), 12).empty());
    EXPECT_TRUE(plansOf(listPlans(list, ListKind::OuFloat), 12).empty());
    EXPECT_EQ(1, libfft::realfft(a.data(), b.data(), 12, 1, list));
    EXPECT_EQ(1, libfft::realfft(a.data(), b.data(), 12, -1, list));
    EXPECT_EQ(listPlans(list, ListKind::NetLibFloat)[0].infos, 1) << "the same Info every time";

    fft_list_s* cache = lf_create_cache();
    lf_extend_fft_list_d(list, 0);
    lf_extend_fft_list_d(list, -4);
    lf_extend_fft_list_d(nullptr, 8);
    lf_extend_fft_list_f(cache, 8);
    lf_clear_cache(list);
    lf_clear_cache(nullptr);
    EXPECT_TRUE(listPlans(list, ListKind::MacDouble).empty());
    // Either free function frees either kind of handle.
    lf_free_fft_list(cache);
    lf_free_cache(list);

    fft_list_s* both = lf_create_fft_list(1024, 1024);
    EXPECT_EQ(plansOf(listPlans(both, ListKind::MacDouble), 1024).size(), 1u);
    EXPECT_EQ(plansOf(listPlans(both, ListKind::OuFloat), 1024).size(), 1u);
    lf_free_fft_list(both);
    lf_free_fft_list(nullptr);
    lf_free_cache(nullptr);
}

TEST(FftPlanList, CacheKeepsItsInfoWhileTypeAndLengthMatch)
{
    fft_list_s* cache = lf_create_cache();
    lf_clear_cache(cache);
    lf_clear_cache(cache);
    EXPECT_FALSE(cacheState(cache).holding);

    std::vector<double> a(2 * 1536, 1.0), b(2 * 1536);
    std::vector<float> af(2 * 1536, 1.0f), bf(2 * 1536);
    // Double complex 8 then double real 8: one Info, type 1.
    ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 8, 1, cache));
    ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 8, 1, cache));
    auto state = cacheState(cache);
    EXPECT_EQ(state.type, 1);
    EXPECT_EQ(state.length, 8);
    EXPECT_EQ(global(ListKind::MacDouble, 8)[0].count, 1) << "the cache holds its Info between calls";
    // Real 6: the power-of-two Info goes back, a mixed-radix one (type 3) is held.
    ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 6, 1, cache));
    EXPECT_EQ(global(ListKind::MacDouble, 8)[0].count, 0);
    state = cacheState(cache);
    EXPECT_EQ(state.type, 3);
    EXPECT_EQ(state.length, 6);
    // Float 1536 real then complex keep type 2; a DCT switches to type 4.
    ASSERT_EQ(1, libfft::realfft(af.data(), bf.data(), 1536, 1, cache));
    ASSERT_EQ(1, libfft::complexfft(af.data(), bf.data(), 1536, 1, cache));
    EXPECT_EQ(cacheState(cache).type, 2);
    ASSERT_EQ(1, libfft::realdct(af.data(), bf.data(), 512, 1, cache));
    EXPECT_EQ(cacheState(cache).type, 4);
    EXPECT_EQ(global(ListKind::NetLibFloat, 1536)[0].count, 0);
    EXPECT_EQ(global(ListKind::OuFloat, 512)[0].count, 1);
    // A refused direction through the cache still leaves the one held Info.
    EXPECT_EQ(0, libfft::realdct(af.data(), bf.data(), 512, 0, cache));
    EXPECT_EQ(global(ListKind::OuFloat, 512)[0].count, 1);
    // A plan list handle given to the cache's free function frees the list; the cache's own
    // free gives its Info back.
    lf_free_cache(cache);
    EXPECT_EQ(global(ListKind::OuFloat, 512)[0].count, 0);

    fft_list_s* other = lf_create_cache();
    ASSERT_EQ(1, libfft::complexfft(af.data(), bf.data(), 1536, 1, other));
    EXPECT_EQ(global(ListKind::NetLibFloat, 1536)[0].count, 1);
    lf_free_fft_list(other);
    EXPECT_EQ(global(ListKind::NetLibFloat, 1536)[0].count, 0);
}

// Threads share the process-wide lists: each concurrent user gets its own Info, results are
// those of a lone transform, and every Info comes back. Run under ThreadSanitizer by
// scripts/tsan-fft.sh.
TEST(FftPlanList, ConcurrentTransformsThroughTheProcessWideLists)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    const std::vector<int> lengths = {1024, 1000, 2304};
    for (int n : lengths) {
        std::vector<float> input(2 * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>((i * 37) % 101) / 101.0f;
        std::vector<float> expected(input.size());
        ASSERT_EQ(1, lf_complexfft_f(input.data(), expected.data(), n, 1));

        std::latch start(kThreads);
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<float> out(input.size()), realOut(static_cast<std::size_t>(n)), back(input.size());
                fft_list_s* cache = t % 2 ? lf_create_cache() : nullptr;
                start.arrive_and_wait();
                for (int r = 0; r < kRounds; ++r) {
                    libfft::complexfft(input.data(), out.data(), n, 1, cache);
                    if (out != expected) ++mismatches[t];
                    lf_realfft_f(input.data(), realOut.data(), n, 1);
                    lf_realdct_f(input.data(), realOut.data(), 512, 1);
                    if (t == 0 && r % 10 == 0) lf_freemem();
                }
                lf_free_cache(cache);
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t << " n=" << n;
        for (auto kind : {ListKind::MacFloat, ListKind::NetLibFloat, ListKind::OuFloat})
            for (const auto& p : globalPlans(kind)) EXPECT_EQ(p.count, 0) << p.length;
        // The pool grows to the peak number of simultaneous users: one per thread, plus the
        // Info each caching thread keeps while it makes a null-handle transform.
        for (const auto& p : global(n == 1024 ? ListKind::MacFloat : ListKind::NetLibFloat, n))
            EXPECT_LE(p.infos, kThreads + kThreads / 2);
    }
}

TEST(FftPlanList, MixedRadixFactorTables)
{
    using libfft_implementation::mixedRadixFactors;
    struct Case {
        int n;
        bool real;
        std::vector<int> table;
    };
    const std::vector<Case> cases = {
        {12, true, {12, 2, 4, 3}},
        {24, true, {24, 3, 2, 4, 3}},
        {48, true, {48, 3, 4, 4, 3}},
        {1000, true, {1000, 5, 2, 4, 5, 5, 5}},
        {12, false, {12, 2, 3, 4}},
        {24, false, {24, 3, 2, 3, 4}},
        {48, false, {48, 3, 3, 4, 4}},
        {10, true, {10, 2, 2, 5}},
        {10, false, {10, 2, 2, 5}},
        {21, true, {21, 2, 3, 7}},
        {21, false, {21, 2, 3, 7}},
        {2 * 1594323, true, {2 * 1594323, -1}},
        {2 * 1594323, false, {2 * 1594323, -1}},
        {1594323, false, {1594323, 13, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(mixedRadixFactors(c.n, c.real), c.table) << c.n << (c.real ? " real" : " complex");
}

} // namespace

}  // namespace TestFile_analysis_fft_FftPlanListTest
