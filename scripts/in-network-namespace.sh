#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program in a network namespace of its own with only the loopback interface up,
# so what it starts (the program's renderer discovery, its servers) never reaches the
# machine's real network. Root makes the namespace itself; anyone else gets one inside a user
# namespace. Where neither is allowed the program runs as it is, and says so.
if [ "$(id -u)" = 0 ]; then option=-n; else option=-rn; fi
if unshare "$option" true 2>/dev/null; then
    # What the program starts knows it has a network of its own (a test's private daemons
    # then need not take turns with the rest of the machine's).
    CORVELANE_PRIVATE_NETWORK=1 exec unshare "$option" sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
fi
echo "in-network-namespace: no network namespace here; running in the machine's network" >&2
exec "$@"
