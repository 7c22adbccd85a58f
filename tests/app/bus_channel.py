# SPDX-License-Identifier: GPL-3.0-or-later
"""Method calls on a message bus over a plain socket of the session's own, many sent at once and
their answers read as they come: the calls of a walk of the accessibility tree. A call made
through python-dbus cost the session about 22 microseconds of its own CPU (a message object and
a reply object, the argument objects of both, a callback and turns of the main loop), nearly
what the bus daemon spent passing it on; here a call is a few bytes packed and its answer a few
unpacked, 13 microseconds (the same calls of a walk against one bus service). Only what the
walks ask is spoken: calls whose arguments are strings, object paths,
booleans and numbers, answers of any type but file descriptors; this connection asks the bus
for no signals, and passes over those it is sent (its own name's). One walk at a time: the
channel is not shared between threads. Nothing here waits on the clock but for an answer, with
a bound."""
import os
import socket
import struct

LITTLE = ord("l")
METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
PATH, INTERFACE, MEMBER, ERROR_NAME, REPLY_SERIAL, DESTINATION, SIGNATURE = 1, 2, 3, 4, 5, 6, 8
ALIGNMENT = {"y": 1, "b": 4, "n": 2, "q": 2, "i": 4, "u": 4, "x": 8, "t": 8, "d": 8, "h": 4, "s": 4, "o": 4,
             "g": 1, "a": 4, "(": 8, "{": 8, "v": 1}
FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q", "d": "d", "h": "I"}


class Unsupported(Exception):
    """An argument of a type the channel does not write, or a bus it cannot reach."""


def _complete_type(signature, at):
    """The end of the single complete type starting at `at` in `signature`."""
    code = signature[at]
    if code == "a":
        return _complete_type(signature, at + 1)
    if code in "({":
        close = ")" if code == "(" else "}"
        at += 1
        while signature[at] != close:
            at = _complete_type(signature, at)
        return at + 1
    return at + 1


def _types(signature):
    at, found = 0, []
    while at < len(signature):
        end = _complete_type(signature, at)
        found.append(signature[at:end])
        at = end
    return found


class _Reader:
    """Values read from a message's bytes in its byte order."""

    def __init__(self, data, order):
        self.data, self.order = data, order

    def value(self, kind, at):
        """(the value of complete type `kind` at offset `at` or past it, aligned; the offset
        after it)."""
        code = kind[0]
        align = ALIGNMENT[code]
        at = (at + align - 1) & ~(align - 1)
        if code in FIXED:
            fmt = FIXED[code]
            value = struct.unpack_from(self.order + fmt, self.data, at)[0]
            return (bool(value) if code == "b" else value), at + struct.calcsize(fmt)
        if code in "so":
            length = struct.unpack_from(self.order + "I", self.data, at)[0]
            at += 4
            return self.data[at:at + length].decode("utf-8", "replace"), at + length + 1
        if code == "g":
            length = self.data[at]
            return self.data[at + 1:at + 1 + length].decode("ascii"), at + length + 2
        if code == "v":
            inner, at = self.value("g", at)
            return self.value(inner, at)
        if code == "a":
            length = struct.unpack_from(self.order + "I", self.data, at)[0]
            element = kind[1:]
            align = ALIGNMENT[element[0]]
            at = (at + 4 + align - 1) & ~(align - 1)
            end = at + length
            if element[0] == "{":
                found = {}
                while at < end:
                    (key, item), at = self.value(element, at)
                    found[key] = item
                return found, end
            items = []
            while at < end:
                item, at = self.value(element, at)
                items.append(item)
            return items, end
        # A struct or a dict entry: its fields in turn.
        fields = []
        for field in _types(kind[1:-1]):
            item, at = self.value(field, at)
            fields.append(item)
        return tuple(fields), at


class _Writer:
    """A message's bytes, little-endian, aligned as they grow."""

    def __init__(self):
        self.data = bytearray()

    def pad(self, align):
        self.data += b"\0" * (-len(self.data) % align)

    def put(self, code, value):
        self.pad(ALIGNMENT[code])
        if code in FIXED:
            self.data += struct.pack("<" + FIXED[code], value)
        elif code in "so":
            raw = value.encode("utf-8")
            self.data += struct.pack("<I", len(raw)) + raw + b"\0"
        elif code == "g":
            raw = value.encode("ascii")
            self.data += bytes((len(raw),)) + raw + b"\0"
        else:
            raise Unsupported(code)


def _code_of(argument):
    """The type an argument is written as, as python-dbus guesses it for a call without a
    signature."""
    import dbus
    for kind, code in ((dbus.ObjectPath, "o"), (dbus.Signature, "g"), (dbus.Boolean, "b"), (dbus.Byte, "y"),
                       (dbus.Int16, "n"), (dbus.UInt16, "q"), (dbus.UInt32, "u"), (dbus.Int64, "x"),
                       (dbus.UInt64, "t"), (bool, "b"), (int, "i"), (float, "d"), (str, "s")):
        if isinstance(argument, kind):
            return code
    raise Unsupported(type(argument).__name__)


def _socket_address(address):
    """(family address for socket.connect) of the first unix address in a bus address."""
    for part in address.split(";"):
        transport, _, keys = part.partition(":")
        if transport != "unix":
            continue
        values = {}
        for pair in keys.split(","):
            key, _, value = pair.partition("=")
            raw, at = bytearray(), 0
            while at < len(value):
                if value[at] == "%":
                    raw.append(int(value[at + 1:at + 3], 16))
                    at += 3
                else:
                    raw += value[at].encode()
                    at += 1
            values[key] = bytes(raw)
        if "path" in values:
            return values["path"]
        if "abstract" in values:
            return b"\0" + values["abstract"]
    raise Unsupported(address)


def _reply_fields(message, order, end):
    """(REPLY_SERIAL, SIGNATURE) of a message's header fields, which end at `end`."""
    serial, signature, at = None, "", 16
    unsigned = order + "I"
    while at < end:
        at += -at % 8
        field, length = message[at], message[at + 1]
        code = message[at + 2:at + 2 + length]
        at += 3 + length
        if code in (b"u", b"i"):
            at += -at % 4
            if field == REPLY_SERIAL:
                serial = struct.unpack_from(unsigned, message, at)[0]
            at += 4
        elif code in (b"s", b"o"):
            at += -at % 4
            at += 4 + struct.unpack_from(unsigned, message, at)[0] + 1
        elif code == b"g":
            if field == SIGNATURE:
                signature = message[at + 1:at + 1 + message[at]].decode("ascii")
            at += message[at] + 2
        else:
            _, at = _Reader(message, order).value(code.decode("ascii"), at)
    return serial, signature


def _body_values(message, order, at, signature):
    """The answer a message's body holds from `at`: its one value, or a tuple of its values.
    The answers the walks ask for most are read directly."""
    unsigned = order + "I"
    if signature == "au":
        count = struct.unpack_from(unsigned, message, at)[0] // 4
        return list(struct.unpack_from(order + "%dI" % count, message, at + 4))
    if signature in ("s", "o"):
        length = struct.unpack_from(unsigned, message, at)[0]
        return message[at + 4:at + 4 + length].decode("utf-8", "replace")
    if signature == "v" and message[at:at + 3] == b"\1s\0":
        at += 4
        length = struct.unpack_from(unsigned, message, at)[0]
        return message[at + 4:at + 4 + length].decode("utf-8", "replace")
    if signature == "a(so)":
        end = at + 4 + struct.unpack_from(unsigned, message, at)[0]
        at += 4
        at += -at % 8
        found = []
        while at < end:
            at += -at % 8
            length = struct.unpack_from(unsigned, message, at)[0]
            name = message[at + 4:at + 4 + length].decode("utf-8", "replace")
            at += 4 + length + 1
            at += -at % 4
            length = struct.unpack_from(unsigned, message, at)[0]
            found.append((name, message[at + 4:at + 4 + length].decode("utf-8", "replace")))
            at += 4 + length + 1
        return found
    reader, values = _Reader(message, order), []
    for one in _types(signature):
        value, at = reader.value(one, at)
        values.append(value)
    return values[0] if len(values) == 1 else tuple(values)


class BusChannel:
    """A connection of its own to the bus at `address`, which said hello; Unsupported where it
    could not be made."""

    def __init__(self, address, seconds=30):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self._socket.settimeout(seconds)
            self._socket.connect(_socket_address(address))
            self._socket.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
            said = b""
            while not said.endswith(b"\r\n"):
                more = self._socket.recv(4096)
                if not more:
                    raise Unsupported("the bus closed the connection")
                said += more
            if not said.startswith(b"OK "):
                raise Unsupported(said.decode("ascii", "replace"))
            self._socket.sendall(b"BEGIN\r\n")
        except OSError as error:
            self._socket.close()
            raise Unsupported(str(error)) from error
        self._serial = 0
        self._received = bytearray()
        self._fields = {}
        self._bodies = {}
        self._calls = {}
        self.closed = False
        if self.call_all([("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", ())],
                         seconds)[0] is None:
            self.close()
            raise Unsupported("the bus never answered hello")

    def close(self):
        self.closed = True
        self._socket.close()

    def _field(self, field, code, value):
        """The bytes of one header field (its code, its type and its value), kept for each
        value: the same paths, interfaces and methods come again in every walk."""
        key = (field, code, value)
        found = self._fields.get(key)
        if found is None:
            raw = value.encode("utf-8" if code != "g" else "ascii")
            if code == "g":
                found = bytes((field, 1, ord("g"), 0, len(raw))) + raw + b"\0"
            else:
                found = bytes((field, 1, ord(code), 0)) + struct.pack("<I", len(raw)) + raw + b"\0"
            if len(self._fields) < 100000:
                self._fields[key] = found
        return found

    def _body(self, arguments):
        """(signature, bytes) of a call's arguments, kept for each set of them."""
        # By type as well: UInt32(0) and 0 are equal keys, written as different types.
        key = tuple((type(argument), argument) for argument in arguments)
        found = self._bodies.get(key)
        if found is None:
            codes = "".join(_code_of(argument) for argument in arguments)
            body = _Writer()
            for code, argument in zip(codes, arguments):
                body.put(code, argument)
            found = (codes, bytes(body.data))
            self._bodies[key] = found
        return found

    def _message(self, name, path, interface, method, arguments):
        """The bytes of a method call and its serial. All but the serial is kept for each call:
        a walk asks the same objects the same questions at every stop."""
        self._serial += 1
        key = (name, path, interface, method, tuple((type(argument), argument) for argument in arguments)) \
            if arguments else (name, path, interface, method)
        known = self._calls.get(key)
        if known is None:
            codes, body = self._body(arguments) if arguments else ("", b"")
            parts = [self._field(PATH, "o", path), self._field(INTERFACE, "s", interface),
                     self._field(MEMBER, "s", method), self._field(DESTINATION, "s", name)]
            if codes:
                parts.append(self._field(SIGNATURE, "g", codes))
            # Each field starts at a multiple of eight; the array ends with its last field.
            fields = b"".join(part + b"\0" * (-len(part) % 8) for part in parts[:-1]) + parts[-1]
            known = (len(body), len(fields), fields + b"\0" * (-(16 + len(fields)) % 8) + body)
            if len(self._calls) < 200000:
                self._calls[key] = known
        body_length, fields_length, rest = known
        return struct.pack("<BBBBIII", LITTLE, METHOD_CALL, 0, 1, body_length, self._serial, fields_length) + rest, \
            self._serial

    def _replies(self):
        """(reply serial, whether it answered, the answer) of each whole message read so far
        that answers a call; what is left of the rest stays for the next read."""
        data, found, at = self._received, [], 0
        while len(data) - at >= 16:
            order = "<" if data[at] == LITTLE else ">"
            kind = data[at + 1]
            body_length, _, fields_length = struct.unpack_from(order + "III", data, at + 4)
            # The body starts at a multiple of eight from the message's start.
            header_length = 16 + fields_length + (-(16 + fields_length) % 8)
            end = at + header_length + body_length
            if end > len(data):
                break
            if kind in (METHOD_RETURN, ERROR):
                message = bytes(data[at:end])
                serial, signature = _reply_fields(message, order, 16 + fields_length)
                answer = None
                if kind == METHOD_RETURN:
                    answer = _body_values(message, order, header_length, signature)
                found.append((serial, kind == METHOD_RETURN, answer))
            at = end
        del data[:at]
        return found

    def call_all(self, calls, seconds=30, in_flight=256):
        """The answer of each of `calls` ((bus name, path, interface, method, arguments)), in
        their order; None for one that failed or went unanswered. At most `in_flight` await
        their answers at once; once the bus said nothing for `seconds` while some awaited
        theirs, those are None. Unsupported for an argument of a type it does not write, before
        anything was sent."""
        messages = [self._message(*call) for call in calls]
        results = [None] * len(calls)
        if self.closed:
            return results
        waiting = {}
        sent = answered = 0
        # Blocking, each read bound by `seconds`: the bus daemon queues what it has for this
        # connection while a send waits, so neither side waits on the other.
        self._socket.settimeout(seconds)
        while answered < len(messages):
            batch = []
            while sent < len(messages) and sent - answered < in_flight:
                message, serial = messages[sent]
                waiting[serial] = sent
                batch.append(message)
                sent += 1
            try:
                if batch:
                    self._socket.sendall(b"".join(batch))
                more = self._socket.recv(1 << 20)
            except socket.timeout:
                break
            except OSError:
                self.close()
                break
            if not more:
                self.close()
                break
            self._received += more
            for serial, ok, answer in self._replies():
                index = waiting.pop(serial, None)
                if index is None:
                    continue
                answered += 1
                if ok:
                    results[index] = answer
        if waiting and not self.closed:
            # Answers that come after their bound are not this batch's: a fresh channel for the
            # next keeps them from being read as its own (serials are not reused, but the bytes
            # of a half-read answer would be).
            self.close()
        return results
