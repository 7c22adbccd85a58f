// SPDX-License-Identifier: GPL-3.0-or-later
// The undo/redo stack: how entries move between the sides, what a running action may do,
// and that concurrent undos and throwing actions leave it consistent.

#include "controller/app/UndoStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TestFile_controller_queue_UndoStackTest {

using Corvelane::Controller::UndoStack;

namespace {

// An entry whose action records its own inverse under the same name, as real edits do.
void pushToggling(UndoStack& stack, const std::string& name, std::vector<std::string>& log)
{
    struct Toggle {
        static void run(UndoStack& stack, std::string name, std::vector<std::string>& log)
        {
            log.push_back(name);
            stack.pushRedo([&stack, name, &log] { run(stack, name, log); });
        }
    };
    stack.push(name, [&stack, name, &log] { Toggle::run(stack, name, log); });
}

}  // namespace

TEST(UndoStack, EntriesMoveBetweenTheSidesUnderTheirNames)
{
    struct Case {
        const char* behaviour;
        std::vector<std::string> steps;  // "push X", "undo", "redo", "clear"
        std::string undoName;
        std::string redoName;
        std::size_t undoCount;
        std::size_t redoCount;
    };
    const std::vector<Case> cases{
        {"empty stacks refuse", {"undo", "redo"}, "", "", 0, 0},
        {"undo moves to redo", {"push A", "undo"}, "", "A", 0, 1},
        {"undo, redo, undo keeps the name", {"push A", "undo", "redo", "undo"}, "", "A", 0, 1},
        {"a new push clears the redo side", {"push A", "push B", "undo", "push C"}, "C", "", 2, 0},
        {"a redo leaves the other redo entries", {"push A", "push B", "undo", "undo", "redo"}, "A", "B", 1, 1},
        {"clear empties both sides", {"push A", "push B", "undo", "clear"}, "", "", 0, 0},
    };
    for (const auto& c : cases) {
        UndoStack stack;
        std::vector<std::string> log;
        for (const auto& step : c.steps) {
            if (step.rfind("push ", 0) == 0) pushToggling(stack, step.substr(5), log);
            else if (step == "undo") stack.undo();
            else if (step == "redo") stack.redo();
            else if (step == "clear") stack.clear();
        }
        EXPECT_EQ(stack.undoName(), c.undoName) << c.behaviour;
        EXPECT_EQ(stack.redoName(), c.redoName) << c.behaviour;
        EXPECT_EQ(stack.undoCount(), c.undoCount) << c.behaviour;
        EXPECT_EQ(stack.redoCount(), c.redoCount) << c.behaviour;
        EXPECT_FALSE(stack.isUndoing() || stack.isRedoing()) << c.behaviour;
    }
}

TEST(UndoStack, PushRedoOutsideAnActionAndClearInsideOneChangeNothing)
{
    UndoStack stack;
    stack.pushRedo([] {});
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());

    bool sawUndoing = false;
    stack.push("A", [&] {
        sawUndoing = stack.isUndoing();
        stack.clear();
        stack.pushRedo([] {});
    });
    stack.push("B", [] {});
    stack.undo();  // B
    stack.undo();  // A, which clears from inside
    EXPECT_TRUE(sawUndoing);
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_EQ(stack.redoName(), "A");
}

// A redo may record its own inverse while it runs, so a clear asked for from inside it is
// refused as it is inside an undo: the entries beneath and the recorded inverse remain.
TEST(UndoStack, ClearInsideARedoChangesNothingEither)
{
    UndoStack stack;
    stack.push("Z", [] {});
    stack.push("A", [&] {
        stack.pushRedo([&] {
            EXPECT_TRUE(stack.isRedoing());
            stack.clear();
            stack.pushRedo([] {});
        });
    });
    ASSERT_TRUE(stack.undo());
    ASSERT_EQ(stack.redoCount(), 1u);
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(stack.undoCount(), 2u) << "Z and the inverse of the redo";
    EXPECT_EQ(stack.undoName(), "A");
    EXPECT_FALSE(stack.isRedoing());
    stack.clear();
    EXPECT_EQ(stack.undoCount(), 0u) << "outside an action the clear acts";
}

TEST(UndoStack, ConcurrentUndosEachTakeTheirOwnEntry)
{
    // Two threads race for few entries: each entry runs exactly once and an empty stack is
    // never popped.
    for (int round = 0; round < 200; ++round) {
        UndoStack stack;
        std::atomic<int> runs{0};
        for (int i = 0; i < 3; ++i) stack.push("E", [&] { runs.fetch_add(1); });
        std::atomic<int> successes{0};
        auto worker = [&] {
            while (stack.undo()) successes.fetch_add(1);
        };
        std::thread first(worker);
        std::thread second(worker);
        first.join();
        second.join();
        ASSERT_EQ(runs.load(), 3);
        ASSERT_EQ(successes.load(), 3);
        ASSERT_FALSE(stack.canUndo());
        ASSERT_FALSE(stack.isUndoing());
    }
}

TEST(UndoStack, AThrowingActionLeavesBothFlagsClear)
{
    UndoStack stack;
    stack.push("A", [] { throw std::runtime_error("broken"); });
    stack.push("B", [&] { stack.pushRedo([] { throw std::runtime_error("broken"); }); });
    EXPECT_TRUE(stack.undo());  // B records a redo that throws
    EXPECT_THROW(stack.redo(), std::runtime_error);
    EXPECT_FALSE(stack.isRedoing());
    EXPECT_THROW(stack.undo(), std::runtime_error);
    EXPECT_FALSE(stack.isUndoing());
    EXPECT_FALSE(stack.isRedoing());
    // The stack still works: a later entry is recorded and run.
    int runs = 0;
    stack.push("C", [&] { ++runs; });
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(runs, 1);
}

// A long session's edits: each side keeps the newest entries up to its bound, and what it
// forgets is let go (the actions' captures freed), so a history of replaced queues cannot
// hold their tracks for the rest of the run.
TEST(UndoStack, EachSideKeepsItsNewestEntriesAndLetsTheOldestGo)
{
    struct Case {
        const char* behaviour;
        std::size_t pushes;
        std::size_t undone;  // then undone, each recording its redo
    };
    const std::vector<Case> cases = {
        {"fewer than the bound", 10, 0},
        {"exactly the bound", UndoStack::kMaxEntries, 0},
        {"far past the bound", 3 * UndoStack::kMaxEntries + 7, 0},
        {"past the bound, then undone to the end", 2 * UndoStack::kMaxEntries, 2 * UndoStack::kMaxEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        UndoStack stack;
        std::vector<std::string> log;
        auto held = std::make_shared<int>(0);
        for (std::size_t i = 0; i < c.pushes; ++i) {
            const std::string name = "edit " + std::to_string(i);
            // Each entry holds what its inverse writes back, and records its redo as edits do.
            stack.push(name, [&stack, &log, name, held] {
                log.push_back(name);
                stack.pushRedo([&log, name, held] { log.push_back("redo " + name); });
            });
        }
        const std::size_t kept = std::min(c.pushes, UndoStack::kMaxEntries);
        EXPECT_EQ(stack.undoCount(), kept);
        EXPECT_EQ(stack.undoName(), "edit " + std::to_string(c.pushes - 1)) << "the newest stays on top";
        // Forgotten entries no longer hold their captures.
        EXPECT_EQ(held.use_count(), static_cast<long>(kept) + 1);
        for (std::size_t i = 0; i < c.undone; ++i) stack.undo();
        const std::size_t ran = std::min(c.undone, kept);
        ASSERT_EQ(log.size(), ran);
        if (ran) {
            EXPECT_EQ(log.front(), "edit " + std::to_string(c.pushes - 1));
            EXPECT_EQ(log.back(), "edit " + std::to_string(c.pushes - kept));
        }
        EXPECT_EQ(stack.redoCount(), ran);
        EXPECT_LE(stack.redoCount(), UndoStack::kMaxEntries);
    }
}

}  // namespace TestFile_controller_queue_UndoStackTest
