# SPDX-License-Identifier: GPL-3.0-or-later
"""A listener signs in to Qobuz from the settings page's streaming tab, on an X server, as
xdotool drives it.

Usage: web_signin_session.py PROGRAM TERMINAL_FILE SHOTS_PREFIX [as-root]
With "as-root" the program runs as the administrator and its web engine cannot start: the
button must bring up the message that says why (and no sign-in window), which the listener
closes with Return; the sign-in's failure then asks in a window of its own, which Return
answers too; the program goes on, and the session closes it as usual.
It starts the program, presses Ctrl+, and opens the streaming tab; it clicks the Qobuz block's
sign-in button and waits for the web sign-in window ("Sign in to Qobuz") to map and show the
service's page; it clicks the page, whose link redirects to the program's address, and waits for
the window to go away; the tab, shown again, must then
offer the signed-in rows: the session picks the first quality of the quality popup with the
keyboard. Finally it closes the main window and waits for the program to end. Every wait is for
a condition with a bound. Prints one JSON object: "problems" (empty when all went well), "exit"
(the program's status) and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place as click, places, run, send_keys, window_pixels, window_shot  # noqa: E402

program, terminal_path, shots = sys.argv[1:4]
as_root = sys.argv[4:5] == ["as-root"]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)


def open_tab(window, index, after):
    """Clicks the tab where the page last said it is, until the page says it shows it."""
    regex = re.compile(r"Settings page tab %d:[^\n]*\n" % index)
    for _ in range(3):
        lines = re.findall(r"Settings page tab \d+:[^\n]*\n", driver.terminal())
        click(window, places(lines[-1])["tab%d" % index])
        shown = until(lambda: regex.search(driver.terminal(), after), 15)
        if shown:
            return places(shown.group(0)), shown.end()
    return None, after


def sign_in_windows():
    return x_windows.shown_windows("^Sign in to Qobuz$")


def explanations():
    return visible("^The web sign-in cannot open$")


def visible(name):
    return x_windows.shown_windows(name)


def answer_with_return(name):
    """Presses Return in the window titled `name` (a regex) until it has gone: whether it went.
    Return goes again only while the window still shows after a wait for it to go: a key that
    came after the window closed would reach the one below it, and the settings page there
    takes it as another click on the sign-in button."""
    for _ in range(5):
        shown = visible(name)
        if not shown:
            return True
        run("xdotool", "windowactivate", "--sync", shown[0])
        send_keys(shown[0], "Return")
        if until(lambda: not visible(name), 20):
            return True
    return False


def page_painted(window):
    """Whether the middle of the window shows the page's green (#22aa66)."""
    read = window_pixels(window, "1x1+300+325")
    return bool(read) and all(abs(v - want) <= 8 for v, want in zip(read[0], (0x22, 0xAA, 0x66)))


def session(window):
    mark = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    if not driver.logged(r"Settings page tab 0:[^\n]*\n", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    streaming, mark = open_tab(window, 2, mark)
    if not streaming or "signInButton0" not in streaming:
        raise SystemExit(problems.append("the streaming tab shows no Qobuz sign-in button: %r" % (streaming,)))
    seen["quality_before"] = "qualityPopup0" in streaming
    window_shot(window, shots + "-signed-out.png")

    click(window, streaming["signInButton0"])
    if as_root:
        shown = until(explanations, 60)
        seen["explained"] = bool(shown)
        if not shown:
            raise SystemExit(problems.append("the sign-in button brought up no message"))
        window_shot("root", shots + "-as-root.png")
        seen["window_mapped"] = bool(sign_in_windows())
        seen["explanation_closed"] = answer_with_return("^The web sign-in cannot open$")
        seen["still_running"] = driver.proc.poll() is None
        if not seen["still_running"]:
            raise SystemExit(problems.append("the program ended after the message"))
        # The sign-in's failure then asks in a window of its own over the main window, which
        # the listener answers from the keyboard; the program goes on.
        failure = "^Unable to sign in to Qobuz$"
        seen["failure_asked"] = bool(driver.logged(r"Popup: Unable to sign in to Qobuz", 0, 60) and
                                     until(lambda: visible(failure), 60))
        if not seen["failure_asked"]:
            raise SystemExit(problems.append("the sign-in's failure was never asked about"))
        window_shot("root", shots + "-as-root-popup.png")
        seen["failure_answered"] = answer_with_return(failure)
        if not seen["failure_answered"]:
            raise SystemExit(problems.append("the question about the sign-in's failure stayed after Return"))
        seen["still_running"] = driver.proc.poll() is None
        if not seen["still_running"]:
            raise SystemExit(problems.append("the program ended after the question was answered"))
        return driver.close_and_finish(window, problems)
    mapped = until(sign_in_windows, 120)
    seen["window_mapped"] = bool(mapped)
    if not mapped:
        raise SystemExit(problems.append("the sign-in button opened no sign-in window"))
    # The window stays until the listener clicks its page, once the page is painted; the click
    # also gives the web view the keyboard.
    sign_in = mapped[0]
    seen["page_shown"] = bool(until(lambda: page_painted(sign_in), 120))
    window_shot("root", shots + "-window.png")
    if not seen["page_shown"]:
        raise SystemExit(problems.append("the sign-in window never showed the service's page"))
    click(sign_in, (0, 0, 600, 650))
    seen["window_closed"] = bool(until(lambda: not sign_in_windows() or driver.proc.poll() is not None, 120))
    if driver.proc.poll() is not None:
        raise SystemExit(problems.append("the program ended when the sign-in page was clicked"))
    if not seen["window_closed"]:
        raise SystemExit(problems.append("the sign-in window stayed open"))

    # The tab shown again gives the places of the rows the refill showed.
    signed_in = None
    for _ in range(20):
        _, mark = open_tab(window, 3, len(driver.terminal()))
        signed_in, mark = open_tab(window, 2, mark)
        if signed_in and "qualityPopup0" in signed_in:
            break
        driver.logged(r"Settings page filled", mark, 10)
    if not signed_in or "qualityPopup0" not in signed_in:
        raise SystemExit(problems.append("the Qobuz block never showed its signed-in rows: %r" % (signed_in,)))
    seen["autoplay_shown"] = "autoplayCheck0" in signed_in
    window_shot(window, shots + "-signed-in.png")
    # The first quality of the popup, as a user picks it from the keyboard.
    mark = len(driver.terminal())
    click(window, signed_in["qualityPopup0"])
    run("xdotool", "key", "Home")
    run("xdotool", "key", "Return")
    seen["refilled"] = bool(driver.logged(r"Settings page filled", mark, 30))

    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
