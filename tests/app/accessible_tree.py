"""The program's accessibility tree as an assistive technology reads it, over gdbus: the
accessibility bus's address from the session bus, the program on the registry, and for each
object its role, name and extents on the screen. Nothing here waits on the clock but for an
answer, with a bound."""
import re
import subprocess

from remote_client import until

ROOT = "/org/a11y/atspi/accessible/root"


def gdbus(address, *arguments):
    try:
        done = subprocess.run(["gdbus", "call", "--address", address, *arguments], capture_output=True,
                              text=True, timeout=30)
    except subprocess.TimeoutExpired:
        return ""
    return done.stdout if done.returncode == 0 else ""


def bus_address():
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                           "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], capture_output=True,
                          text=True, timeout=30)
    found = re.search(r"\('([^']+)',\)", done.stdout)
    return found.group(1) if found else None


class Node:
    def __init__(self, tree, name, path):
        self.tree, self.bus, self.path = tree, name, path

    def call(self, interface_method, *arguments):
        return gdbus(self.tree.address, "--dest", self.bus, "--object-path", self.path, "--method",
                     "org.a11y.atspi." + interface_method, *arguments)

    def call_property(self, interface, name):
        return gdbus(self.tree.address, "--dest", self.bus, "--object-path", self.path, "--method",
                     "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi." + interface, name)

    def children(self):
        reply = self.call("Accessible.GetChildren")
        return [Node(self.tree, *child) for child in re.findall(r"\('([^']+)', (?:objectpath )?'([^']+)'\)", reply)]

    def role(self):
        found = re.search(r"\('([^']*)',\)", self.call("Accessible.GetRoleName"))
        return found.group(1) if found else ""

    def name(self):
        reply = gdbus(self.tree.address, "--dest", self.bus, "--object-path", self.path, "--method",
                      "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible", "Name")
        found = re.search(r"<'(.*)'>", reply)
        return found.group(1) if found else ""

    def visible(self):
        """Whether the object says it is visible (the toolkit's shown state)."""
        found = re.search(r"\[uint32 (\d+), (\d+)\]", self.call("Accessible.GetState"))
        return bool(found) and bool(int(found.group(1)) & (1 << 30))

    def extents(self):
        """(x, y, width, height) on the screen, or None."""
        found = re.search(r"\(\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\),\)", self.call("Component.GetExtents", "0"))
        return tuple(int(v) for v in found.groups()) if found else None


class Tree:
    def __init__(self):
        self.address = None
        self.application = None

    def connect(self, program_name="corvelane-forge"):
        self.address = until(bus_address, 60)
        if not self.address:
            return False
        registry = Node(self, "org.a11y.atspi.Registry", ROOT)
        self.application = until(lambda: next((n for n in registry.children() if n.name() == program_name), None), 60)
        return self.application is not None

    def windows(self):
        return [(n, n.name()) for n in self.application.children()]

    def walk(self, node, prune=(), depth=40):
        """An Entry for `node` and each object below it, parents before their children; the
        objects of a role in `prune` are listed without their children."""
        out = []
        stack = [(node, None, 0)]
        while stack:
            current, parent, level = stack.pop()
            role = current.role()
            entry = Entry(current, role, current.name(), current.extents(), parent)
            out.append(entry)
            if role in prune or level >= depth:
                continue
            stack.extend((child, entry, level + 1) for child in reversed(current.children()))
        return out


class Entry:
    def __init__(self, node, role, name, extents, parent):
        self.node, self.role, self.name, self.extents, self.parent = node, role, name, extents, parent

    def shown(self):
        return bool(self.extents) and self.extents[2] > 0 and self.extents[3] > 0

    def within(self, ancestor):
        at = self.parent
        while at is not None:
            if at is ancestor:
                return True
            at = at.parent
        return False


def inside(inner, outer, slack=0):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox - slack and y >= oy - slack and x + w <= ox + ow + slack and y + h <= oy + oh + slack


def overlap(a, b):
    """The area two rectangles share."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)
