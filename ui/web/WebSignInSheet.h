// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming services' and Last.fm's web sign-in in a window: one window at a time,
// centred on the main window, its page held to the web sign-in rules, its outcome handed to
// the caller once. The window comes from the web sign-in module, loaded at the first sign-in.

#include "ui/web/WebSignInModule.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Ui {

class WebSignInSheet {
public:
    // The clients' sheet type.
    using Sheet = Streaming::WebLoginSheet;
    // Opens the window for a page; nullptr when it cannot.
    using Opener = std::function<QWidget*(const WebSignInPage& page)>;
    // Why the web engine cannot start here, asked before it is loaded; empty when it can.
    using EngineCheck = std::function<std::string()>;
    // Tells the user why the sign-in window cannot open (title, text).
    using Explain = std::function<void(const std::string& title, const std::string& text)>;

    // `mainWindow` is asked at each sign-in for the window to centre on (none: the screen).
    // `open` empty: the web sign-in module's window, after `webEngineProblem` (or `check`
    // when given) found nothing against it. `explain` empty: a message over the main window.
    explicit WebSignInSheet(std::function<QWidget*()> mainWindow, Opener open = {}, EngineCheck check = {},
                            Explain explain = {});

    // Why the web engine cannot start in this process: it refuses the administrator (root)
    // unless its sandbox is off, and the program never switches it off itself; a sandbox the
    // user switched off through the engine's own settings is the user's choice. Empty when
    // it can start. Any thread.
    static std::string webEngineProblem();

    // Main thread. A second sign-in while one is open fails at once with "Other login
    // already in progress"; the open one goes on. `done` runs once, on the main thread, after
    // the window is gone, so it may start the next sign-in.
    // `bearerToken`: sent as the bearer header on the first page's request when the page is on
    // the account service's host over https (`sendsBearerToken`); empty: never.
    void show(const std::string& title, const std::string& address, const std::string& redirectUrl,
              const std::string& bearerToken, std::function<void(bool ok, const std::string& text)> done);

    // The open sign-in window; nullptr when none is.
    QWidget* window() const;

    // A sheet for the clients, callable on any thread: it takes itself to the main thread.
    // Holds `sheet` weakly: once it is gone a sign-in fails with "Cancelled programmalically".
    static Sheet clientSheet(const std::shared_ptr<WebSignInSheet>& sheet);

private:
    std::function<QWidget*()> m_mainWindow;
    Opener m_open;
    EngineCheck m_check;
    Explain m_explain;
    struct State {
        bool signingIn = false;
        QPointer<QWidget> window;
    };
    std::shared_ptr<State> m_state;
};

// Loads the web sign-in module (once) and opens its window; nullptr when the module or its
// window cannot be had. Main thread.
QWidget* openModuleWebSignIn(const WebSignInPage& page);

}  // namespace Corvelane::Ui
