# SPDX-License-Identifier: GPL-3.0-or-later
"""A scripted event-channel client for the remote server tests.

Usage: event_client.py URL TOKEN STEPS_JSON
TOKEN "-" sends no X-App-Auth header. Each step is one of
  {"send": text}                      send a text message
  {"until": text, "count": n}         receive until `text` has arrived n times in all
  {"untilContains": text, "count": n} receive until n messages in all contain `text`
  {"close": code, "reason": text}     closing handshake with that status
  {"stall": seconds}                  stop reading for a while (the socket stays open)
Every message received is printed as one JSON string per line; then "DONE", or "TIMEOUT",
or "CLOSED <code>" when the server ended the connection.
"""
import asyncio
import json
import sys

import websockets


async def main():
    sys.stdout.reconfigure(encoding="utf-8")
    url, token, steps = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    headers = {} if token == "-" else {"x-app-auth": token}
    seen = {}
    received = []

    async def receive(ws):
        message = await asyncio.wait_for(ws.recv(), timeout=15)
        print(json.dumps(message, ensure_ascii=False), flush=True)
        seen[message] = seen.get(message, 0) + 1
        received.append(message)

    try:
        async with websockets.connect(url, extra_headers=headers, max_size=None, compression=None) as ws:
            for step in steps:
                if "send" in step:
                    await ws.send(step["send"])
                elif "until" in step:
                    while seen.get(step["until"], 0) < step.get("count", 1):
                        await receive(ws)
                elif "untilContains" in step:
                    part = step["untilContains"]
                    while sum(part in m for m in received) < step.get("count", 1):
                        await receive(ws)
                elif "close" in step:
                    await ws.close(code=step["close"], reason=step.get("reason", ""))
                elif "stall" in step:
                    await asyncio.sleep(step["stall"])
    except asyncio.TimeoutError:
        print("TIMEOUT", flush=True)
        return
    except websockets.exceptions.ConnectionClosed as closed:
        print("CLOSED %s" % closed.code, flush=True)
        return
    print("DONE", flush=True)


asyncio.run(main())
