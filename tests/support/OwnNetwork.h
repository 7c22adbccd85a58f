// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test programs whose tests start the whole composition (and with it the renderers'
// discovery and the program's servers) run in a network namespace of their own with only the
// loopback interface up, so that nothing they start reaches the machine's real network. The
// program enters it itself at its start, as scripts/in-network-namespace.sh puts a program in
// one: that script's id, unshare, true, sh and ip were seven processes for every entry.

namespace Corvelane::Testing {

// Set (to any value) in the environment of a test program that is to enter the namespace; its
// CTest entries set it, and the program takes it out of its environment as it enters.
inline constexpr const char* kOwnNetworkRequest = "CORVELANE_TEST_OWN_NETWORK";

// When kOwnNetworkRequest is set, puts this process in a new network namespace with lo up and
// sets CORVELANE_PRIVATE_NETWORK to 1: root makes the namespace itself, anyone else inside a user
// namespace of its own whose root is the caller (as `unshare -rn` maps it). Where no namespace
// may be made it says so on the standard error and the process stays in the machine's network.
// False when a namespace was made but its ids would not map or lo would not come up (said on
// the standard error): the program should end. Only a process with one thread can enter a user
// namespace, and a network namespace entered by one thread is that thread's alone: call it
// first thing in main.
bool enterOwnNetworkIfAsked();

}  // namespace Corvelane::Testing
