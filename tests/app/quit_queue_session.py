"""Runs inside xvfb-run and dbus-run-session: the program quit with the play-queue page shown,
RUNS times over. A first run without window makes the library; each next run starts with FILES
in its queue, the header's play queue button is clicked where the header logs it, and once the
page shows the program gets SIGTERM, as a closing session sends it. Prints "run N status S"
for each run (S the exit status, negative for the signal that ended it).

Usage: quit_queue_session.py PROGRAM LOG LIBRARY SHOTS RUNS FILE...
Nothing here waits on the clock but for a logged line, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402

program, log_path, library, shots, runs = sys.argv[1:6]
files = sys.argv[6:]
s.setup(program, log_path, library, shots)

s.first_run()
for number in range(int(runs)):
    mark = len(s.log_text())
    process, out = s.start(*files)
    try:
        window, header = s.open_window(mark)
        shown = None
        if window and "playQueueButton" in header:
            s.click(window, s.centre(header["playQueueButton"]))
            shown = s.wait_logged(r"Page shown: (tracksPlayQueue)", mark)
        print("run", number, "page", shown or "missing")
    finally:
        process.terminate()
        try:
            status = process.wait(timeout=120)
        except Exception:  # noqa: BLE001
            process.kill()
            status = process.wait()
        out.close()
    print("run", number, "status", status)
    sys.stdout.flush()
