# SPDX-License-Identifier: GPL-3.0-or-later
"""Event clients for the broadcast benchmark.

Usage: broadcast_clients.py URL TOKEN CLIENTS ROUNDS
Opens CLIENTS connections with the token (plus one that never reads), prints READY, then
for each of ROUNDS info lines whose text is the sender's clock in nanoseconds
(time.time_ns()) notes when the last client received it. Prints one line per round:
"<latency to the last client in microseconds>", then DONE.
"""
import asyncio
import json
import sys
import time

import websockets


async def main():
    url, token, clients, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    headers = {"X-App-Auth": token}
    connections = [await websockets.connect(url, extra_headers=headers, max_size=None, compression=None)
                   for _ in range(clients)]
    # The stalled client: connected, never read.
    stalled = await websockets.connect(url, extra_headers=headers, max_size=None, compression=None,
                                       max_queue=1, read_limit=1024)
    for ws in connections:
        await ws.recv()  # the start-up phase
    print("READY", flush=True)
    last = {}

    async def reader(ws):
        for _ in range(rounds):
            while True:
                message = await ws.recv()
                if message.startswith('L{"event":"infoline"'):
                    text = json.loads(message[1:])["text"]
                    if text.isdigit():
                        break
            sent = int(text)
            now = time.time_ns()
            last[sent] = max(last.get(sent, 0), now)

    await asyncio.gather(*(reader(ws) for ws in connections))
    for sent in sorted(last):
        print((last[sent] - sent) // 1000, flush=True)
    print("DONE", flush=True)
    for ws in connections:
        await ws.close()
    stalled.transport.abort()


asyncio.run(main())
