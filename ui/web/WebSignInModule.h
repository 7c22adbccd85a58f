// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program and the web sign-in module (the one library that links the web engine,
// loaded at the first sign-in so that the program's start never pays for it) say to each
// other. Only plain Qt and standard types cross: the module links nothing of ours, so the
// navigation rules come in as a function.

#include "streaming/client/WebSignInPolicy.h"

#include <QtCore/QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

struct WebSignInPage {
    QString title;
    std::string address;      // the first page
    std::string redirectUrl;  // where the service ends; its scheme is caught, never served
    // Decides each top-level navigation by its address (the web sign-in rules).
    std::function<Streaming::WebSignInDecision(const std::string& address)> navigation;
    // The "Authorization" value for a top-level request of the page to `address` (`first`: the
    // page's first one); empty: no such header.
    std::function<std::string(const std::string& address, bool first)> authorization;
    // Whether a certificate the web engine does not trust by itself is one the program's own
    // requests trust (the authorities of its settings): the server's chain as PEM, first the
    // server's own, and the host the page is on. Empty: none is.
    std::function<bool(const std::vector<std::string>& chainPem, const std::string& host)> trustsCertificate;
    QWidget* centreOn = nullptr;  // the window the sign-in is centred on; none: the screen
    // Called once, on the main thread, after the window closed: (true, the redirect's query)
    // or (false, why).
    std::function<void(bool ok, const QString& text)> done;
};

// The module's one entry point, resolved by name; C linkage keeps the name plain.
using OpenWebSignInFunction = QWidget* (*)(const WebSignInPage& page);
inline constexpr const char* kOpenWebSignInSymbol = "corvelaneOpenWebSignIn";

}  // namespace Corvelane::Ui
