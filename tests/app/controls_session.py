# SPDX-License-Identifier: GPL-3.0-or-later
"""Which control draws each named control of the settings window, as the program says and as a
screen reader finds it, in the real window under an X server.

Usage: controls_session.py PROGRAM TERMINAL_FILE SHOTS_PREFIX [onboarding THEME]
With "onboarding", it only waits for the onboarding's first page over the main window, reads its
"Onboarding page 1 controls:" line into "classes" ({THEME: {"onboarding": ...}}), keeps a picture
of the screen and ends the program. Otherwise it starts the program (light theme), presses Ctrl+, and opens each tab of the settings page in
turn; for each it reads the page's "Settings page controls of tab N:" line (every named control's
class, accessible name and on/off state) and walks the accessibility tree of the main window on
the session's accessibility bus for the roles, names and checked states of the same controls; it
keeps a picture of every tab. On the audio tab it moves the pointer over each box's header band and
down into its body, and waits for the box's help button to show and to hide, then opens the
loading stage's options panel, reads its controls line, sees its window a dialog named by its
title among the program's on the accessibility bus, keeps a picture and closes it; on the account tab
it opens the acknowledgements and the debug information, reads the modal text window's controls
line, keeps a picture and closes it with its OK button. It then clicks the dark swatch and does the same in the dark theme,
and closes the window. Every wait is for a logged line or a state, with a bound.
Prints one JSON object: "problems", "exit" (the program's status), "popups", "panels", "classes" ({theme: {tab:
{name: [class, accessible name, state]}}}) and "accessible" ({theme: {accessible name:
[[role, checked], ...]}}): one name may stand for several controls; a page tab's flag is
whether it is the selected one. Every combo box met on the way is named by its label, never by
one of its items.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree, unnamed_among  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place, click_screen, places, run, window_shot  # noqa: E402

program, terminal_path, shots = sys.argv[1:4]
summary = {"problems": [], "classes": {}, "accessible": {}, "popups": {}, "panels": {}}
problems = summary["problems"]
driver = WindowDriver(terminal_path)
# The roles of the accessibility bus's enumeration that the checks read.
ROLES = {7: "check box", 11: "combo box", 37: "page tab", 43: "push button", 44: "radio button", 62: "toggle button"}
# Containers of many rows: their cells are no named control of the page.
LEAVES = {31, 55, 65, 66}  # list, table, tree, tree table
STATE_CHECKED = 4
STATE_SELECTED = 23  # what a page tab carries instead of checked


def node(at):
    """(accessible name, role number, state bits) of one object."""
    role = at.call("Accessible.GetRole")
    states = at.call("Accessible.GetState") or []
    bits = (int(states[0]) | (int(states[1]) << 32)) if len(states) >= 2 else 0
    return at.name(), int(role) if role is not None else -1, bits


def main_window(tree):
    windows = tree.windows()
    summary["windows"] = [name for _, name in windows]
    return next((window for window, name in windows if name == "Corvelane Forge"), None)


def choice_named_by_its_label(choice, name):
    """A combo box is named by its label: never by one of its own items, which it would read
    as its name again when another is chosen, nor by nothing."""
    items = [item.name() for part in choice.children() for item in part.children()]
    value = choice.call("Text.GetText", 0, -1)
    summary.setdefault("choices", {})[name] = items
    if not name or name in items:
        problems.append("a combo box is named %r, one of its items %r" % (name, items))
    elif value is not None and str(value) and str(value) == name:
        problems.append("a combo box is named by its value %r" % name)


def walk(top):
    """{accessible name: [(role, checked), ...]} of the named buttons and combo boxes under `top` (those
    of hidden tabs too: the toolkit keeps them in the tree), level by level."""
    found = {}
    level = [top]
    for _ in range(40):
        if not level:
            break
        kids = [kid for at in level for kid in at.children()]
        level = []
        summary["walked"] = summary.get("walked", 0) + len(kids)
        for kid in kids:
            name, role, bits = node(kid)
            if role in ROLES and name:
                mark = STATE_SELECTED if role == 37 else STATE_CHECKED
                found.setdefault(name, []).append((ROLES[role], bool(bits & (1 << mark))))
            if role == 11:
                choice_named_by_its_label(kid, name)
            if role not in LEAVES:
                level.append(kid)
    return found


def classes_line(tab, after):
    regex = re.compile(r"Settings page controls of tab %d:([^\n]*)\n" % tab)
    match = until(lambda: regex.search(driver.terminal(), after), 30)
    if not match:
        return None, after
    controls = {name: [cls, accessible, state]
                for name, cls, accessible, state in re.findall(r" (\w+) (\w+) \[([^\]]*)\] (on|off|-);", match.group(1))}
    return controls, match.end()


def open_tab(window, tab, after):
    """Clicks the tab where the page last said it is, until its controls line comes."""
    for _ in range(3):
        tabs = driver.last_places("Settings page tab ")
        if "tab%d" % tab in tabs:
            click_place(window, tabs["tab%d" % tab])
        controls, end = classes_line(tab, after)
        if controls is not None:
            return controls, end
    return None, after


def hover_help(window, theme):
    """Each box of the audio tab shows its help button while the pointer is over its header band
    and hides it once the pointer goes down into the box's body."""
    boxes = driver.last_places("Settings page tab 0:")
    for box, helper in (("computerBox", "computerHelpButton"), ("audioDeviceBox", "audioDeviceHelpButton")):
        if box not in boxes:
            problems.append("the audio tab shows no %s (%s)" % (box, theme))
            continue
        x, y, w, h = boxes[box]
        for at, state in ((y + 15, "shown"), (y + h - 12, "hidden")):
            mark = len(driver.terminal())
            run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(at))
            if not driver.logged(r"Audio settings box help %s %s" % (helper, state), mark, 30):
                problems.append("%s not %s with the pointer at y %d of %s (%s)" % (helper, state, at - y, box, theme))


def options_panel(window, top, theme):
    """The loading stage's gear opens the audio options panel: its controls line is read into
    "panels" ({theme: {name: [class, accessible name, state]}}), its window is said by its title
    among the program's on the accessibility bus (`top`, the main window's object, when there),
    a picture of the screen kept, and its close button closes it."""
    place = driver.last_places("Settings page tab 0:").get("loadingOpenButton")
    if not place:
        return problems.append("the audio tab shows no loading gear (%s)" % theme)
    mark = len(driver.terminal())
    click_place(window, place)
    controls = driver.logged(r"Audio options panel controls:([^\n]*)\n", mark, 30)
    where = driver.logged(r"Audio options panel:([^\n]*)\n", mark, 30)
    if not controls or not where:
        return problems.append("the loading gear opened no options panel (%s)" % theme)
    summary["panels"][theme] = {
        name: [cls, accessible, state]
        for name, cls, accessible, state in re.findall(r" (\w+) (\w+) \[([^\]]*)\] (on|off|-);", controls.group(1))}
    windows = [(node.role(), name) for node, name in top.tree.windows()] if top else []
    if top and (unnamed_among(windows) or "dialog" not in [role for role, _ in windows]):
        problems.append("the options panel is no dialog named by its title among the windows: %r (%s)" % (windows, theme))
    window_shot("root", "%s-%s-options.png" % (shots, theme))
    close = places(where.group(1)).get("settingsPopupCloseButton")
    if close:
        click_screen(close)
    if not close or not driver.logged(r"Audio options panel closed", mark, 30):
        problems.append("the options panel's close button did not close it (%s)" % theme)


def text_popups(window, theme):
    """The account tab's acknowledgements and debug information open the modal text window: its
    controls line is read into "popups" ({theme: {button: {name: [class, accessible name, state]}}}),
    a picture of the screen kept, and its OK button closes it."""
    summary["popups"].setdefault(theme, {})
    for button in ("creditsButton", "debugInfoButton"):
        place = driver.last_places("Settings page tab 4:").get(button)
        if not place:
            problems.append("the account tab shows no %s (%s)" % (button, theme))
            continue
        mark = len(driver.terminal())
        click_place(window, place)
        controls = driver.logged(r"Settings modal popup controls:([^\n]*)\n", mark, 30)
        where = driver.logged(r"Settings modal popup places:([^\n]*)\n", mark, 30)
        if not controls or not where:
            problems.append("%s opened no modal text window (%s)" % (button, theme))
            continue
        summary["popups"][theme][button] = {
            name: [cls, accessible, state]
            for name, cls, accessible, state in re.findall(r" (\w+) (\w+) \[([^\]]*)\] (on|off|-);", controls.group(1))}
        window_shot("root", "%s-%s-%s.png" % (shots, theme, button))
        close = places(where.group(1)).get("closeButton")
        if close:
            click_screen(close)
        if not close or not driver.logged(r"Settings modal popup closed", mark, 30):
            problems.append("the OK button of %s's window did not close it (%s)" % (button, theme))


def tour(window, top, theme, after):
    summary["classes"][theme] = {}
    for tab in range(5):
        controls, after = open_tab(window, tab, after)
        if controls is None:
            problems.append("tab %d never said which controls it holds (%s)" % (tab, theme))
            continue
        summary["classes"][theme][str(tab)] = controls
        if tab == 0:
            hover_help(window, theme)
            options_panel(window, top, theme)
        window_shot(window, "%s-%s-tab%d.png" % (shots, theme, tab))
        if tab == 4:
            text_popups(window, theme)
    # The toolkit keeps the hidden tabs' controls in the tree: one walk reads them all.
    if top:
        summary["accessible"][theme] = walk(top)
    return after


def session(window):
    tree = Tree()
    top = until(lambda: main_window(tree), 60) if tree.connect() else None
    if not top:
        problems.append("the main window never showed on the accessibility bus")
    mark = len(driver.terminal())
    run("xdotool", "key", "ctrl+comma")
    if not driver.logged(r"Settings page controls of tab 0:", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    mark = tour(window, top, "light", mark)
    appearance, mark = open_tab(window, 3, mark)
    swatch = driver.last_places("Settings page tab 3:").get("darkThemeSwatch")
    if not swatch:
        raise SystemExit(problems.append("the appearance tab shows no dark swatch"))
    click_place(window, swatch)
    if not driver.logged(r"Settings page styled: normal font, dark", mark):
        raise SystemExit(problems.append("the dark swatch did not turn the page dark"))
    tour(window, top, "dark", len(driver.terminal()))
    return driver.close_and_finish(window, problems)


def onboarding(theme):
    driver.start([program])
    try:
        controls = driver.logged(r"Onboarding page 1 controls:([^\n]*)\n")
        if not controls:
            raise SystemExit(problems.append("the onboarding's first page never showed"))
        summary["classes"][theme] = {"onboarding": {
            name: [cls, accessible, state]
            for name, cls, accessible, state in re.findall(r" (\w+) (\w+) \[([^\]]*)\] (on|off|-);", controls.group(1))}}
        look = driver.logged(r"Onboarding page 1 look: panel (#[0-9a-f]{6}); text (#[0-9a-f]{6});")
        summary["look"] = {theme: {"panel": look.group(1), "text": look.group(2)}} if look else {}
        # Drawn by then: the places line follows the page's layout.
        driver.logged(r"Onboarding page 1 places:")
        window_shot("root", "%s-%s-onboarding.png" % (shots, theme))
    except SystemExit:
        pass
    finally:
        summary["exit"] = driver.finish(wait=False)
    print(json.dumps(summary))


if len(sys.argv) > 5 and sys.argv[4] == "onboarding":
    onboarding(sys.argv[5])
else:
    driver.run_session([program], summary, session)
