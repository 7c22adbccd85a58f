# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's event channel as a logged-in client holds it, spoken over a plain socket and
read on a thread of its own: importing asyncio and the websockets package cost a streaming
session about twice the CPU time of everything else it did before its first request, and
such sessions only read the frames. `events` is every frame received, in order (text frames
as text), until the channel closes on leaving; `on_frame`, if given, is called on the reading
thread with each frame before it is listed."""
import base64
import hashlib
import os
import socket
import struct
import threading

# What the server hashes with the client's key to show it speaks the protocol (RFC 6455).
_ACCEPT_SALT = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def _masked(mask, payload):
    return bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))


class EventSocket:
    def __init__(self, port, token, on_frame=None):
        self.port = port
        self.token = token
        self.on_frame = on_frame
        self.events = []
        self._socket = None
        self._buffer = bytearray()
        self._reader = None
        self._sending = threading.Lock()
        self._first_frame = threading.Event()

    def __enter__(self):
        sock = socket.create_connection(("127.0.0.1", int(self.port)), timeout=30)
        key = base64.b64encode(os.urandom(16))
        sock.sendall(b"GET /playbackevents HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nUpgrade: websocket\r\n"
                     b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                     b"x-app-auth: %s\r\n\r\n" % (str(self.port).encode(), key, self.token.encode()))
        self._socket = sock
        head = bytearray()
        while b"\r\n\r\n" not in head:
            chunk = sock.recv(4096)
            if not chunk:
                sock.close()
                raise ConnectionError("the event channel closed before it was taken: %r" % bytes(head))
            head += chunk
        head, _, rest = bytes(head).partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        status = lines[0].split()
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            fields[name.strip().lower()] = value.strip()
        accept = base64.b64encode(hashlib.sha1(key + _ACCEPT_SALT).digest())
        if len(status) < 2 or status[1] != b"101" or fields.get(b"sec-websocket-accept") != accept:
            sock.close()
            raise ConnectionError("the event channel was refused: %r" % head)
        sock.settimeout(None)
        self._buffer += rest
        self._reader = threading.Thread(target=self._listen, daemon=True)
        self._reader.start()
        # Taken in by the program once it greets the channel: a subscription sent before then
        # was dropped.
        self._first_frame.wait(30)
        return self

    def wait_closed(self):
        """Returns once the program has closed the channel (it ends with the program)."""
        self._reader.join()

    def __exit__(self, *exception):
        try:
            self._send(8, struct.pack("!H", 1000))
        except OSError:
            pass
        # The program answers the close and ends the connection; one that does not is left.
        self._reader.join(10)
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._reader.join()
        self._socket.close()

    def _send(self, opcode, payload=b""):
        # A client masks every frame it sends.
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 65536:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        with self._sending:
            self._socket.sendall(head + mask + _masked(mask, payload))

    def _read(self, count):
        while len(self._buffer) < count:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise EOFError
            self._buffer += chunk
        data = bytes(self._buffer[:count])
        del self._buffer[:count]
        return data

    def _listen(self):
        message = bytearray()
        text = True
        try:
            while True:
                first, second = self._read(2)
                length = second & 0x7F
                if length == 126:
                    length = struct.unpack("!H", self._read(2))[0]
                elif length == 127:
                    length = struct.unpack("!Q", self._read(8))[0]
                mask = self._read(4) if second & 0x80 else None
                payload = self._read(length)
                if mask:
                    payload = _masked(mask, payload)
                opcode = first & 0x0F
                if opcode == 8:
                    try:
                        self._send(8, payload[:2])
                    except OSError:
                        pass
                    break
                if opcode == 9:
                    self._send(10, payload)
                    continue
                if opcode == 10:
                    continue
                if opcode in (1, 2):
                    message = bytearray(payload)
                    text = opcode == 1
                else:
                    message += payload
                if first & 0x80:
                    frame = message.decode("utf-8", errors="replace") if text else bytes(message)
                    if self.on_frame:
                        self.on_frame(frame)
                    self.events.append(frame)
                    self._first_frame.set()
        except (EOFError, OSError):
            pass
        finally:
            self._first_frame.set()
