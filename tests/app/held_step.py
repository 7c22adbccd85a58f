# SPDX-License-Identifier: GPL-3.0-or-later
"""A step of the program's start held on a pipe (CORVELANE_HOLD_START_CHECK, or
CORVELANE_HOLD_START_SYNC as "PLACE:PIPE"): the program opens the pipe for reading once it comes
to the step and goes on once the pipe is closed for writing. Nothing here waits: a session asks
`take()` again until it holds."""
import os


class HeldStep:
    def __init__(self, pipe):
        self.pipe = pipe
        self._open = []

    def take(self):
        """Opens the pipe for writing once the program waits on it for reading, and keeps it
        open: the program then reads from it until let_go(). False while the program has not
        come to its held step."""
        if self._open:
            return True
        try:
            self._open.append(os.open(self.pipe, os.O_WRONLY | os.O_NONBLOCK))
            return True
        except OSError:
            return False

    def let_go_when_ended(self, driver):
        """Whatever ends the driver's program lets the step go first: the program's quit waits
        for the held step as its writes do, and would otherwise wait out every bound of its
        ending (a window that never showed ends the program before the session's body ran)."""
        finish = driver.finish

        def let_go_and_finish(wait=True):
            try:
                self.let_go()
            except OSError:
                pass
            return finish(wait)

        driver.finish = let_go_and_finish

    def taken(self):
        return bool(self._open)

    def let_go(self):
        """Closes the pipe (opening it first when take() never did): the step goes on. Raises
        OSError when the program has not opened it (its step never began waiting on it, or was
        let go already)."""
        if self._open:
            os.close(self._open.pop())
            return
        os.close(os.open(self.pipe, os.O_WRONLY | os.O_NONBLOCK))
