// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web/WebSignInSheet.h"

#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/openssl/CertificateChain.h"
#include "platform/process/BuildPaths.h"
#include "platform/process/LoadableModule.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Alert.h"
#include "ui/web/SharedGlContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <utility>

namespace Corvelane::Ui {

namespace {

constexpr const char* kModuleName = "libcorvelane-web-signin.so";

OpenWebSignInFunction loadModule()
{
    // Loaded once and kept: the web engine cannot be unloaded while the program runs.
    static const OpenWebSignInFunction open = [] {
        // The engine's start, when the module loads, finds the context it shares with.
        ensureSharedGlContext();
        for (const std::string& candidate :
             Platform::loadableModuleCandidates(kModuleName, Platform::BuildPaths::webModuleBuildDir())) {
            const QString path = QString::fromStdString(candidate);
            if (!QFileInfo::exists(path)) continue;
            auto* library = new QLibrary(path);
            if (auto function = reinterpret_cast<OpenWebSignInFunction>(library->resolve(kOpenWebSignInSymbol)))
                return function;
            logMessage("Web sign-in: cannot load " + path.toStdString() + ": " + library->errorString().toStdString(),
                       Util::LogError);
            delete library;
        }
        logMessage("Web sign-in: the web sign-in module is not installed", Util::LogError);
        return OpenWebSignInFunction(nullptr);
    }();
    return open;
}

}  // namespace

QWidget* openModuleWebSignIn(const WebSignInPage& page)
{
    const OpenWebSignInFunction open = loadModule();
    QWidget* window = open ? open(page) : nullptr;
    if (!window) return nullptr;
    exposeAccessibleWindow(*window);
    window->show();
    return window;
}

WebSignInSheet::WebSignInSheet(std::function<QWidget*()> mainWindow, Opener open, EngineCheck check, Explain explain)
    : m_mainWindow(std::move(mainWindow)), m_check(std::move(check)), m_explain(std::move(explain)),
      m_state(std::make_shared<State>())
{
    // The module's window is the one that loads the engine: it is asked about first.
    if (!open && !m_check) m_check = &WebSignInSheet::webEngineProblem;
    m_open = open ? std::move(open) : Opener(&openModuleWebSignIn);
    if (!m_explain)
        m_explain = [this](const std::string& title, const std::string& text) {
            makeMessageBoxAlert(m_mainWindow ? m_mainWindow() : nullptr)
                ->run(AlertStyle::Warning, title, text, {Util::localizedString("WebSignInUnavailableButton")});
        };
}

std::string WebSignInSheet::webEngineProblem()
{
    if (::geteuid() != 0) return {};
    const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if ((!disabled.isEmpty() && disabled != "0") || flags.contains("--no-sandbox")) return {};
    return Util::localizedString("WebSignInAsRootText");
}

QWidget* WebSignInSheet::window() const
{
    return m_state->window;
}

void WebSignInSheet::show(const std::string& title, const std::string& address, const std::string& redirectUrl,
                          const std::string& bearerToken, std::function<void(bool ok, const std::string& text)> done)
{
    if (m_state->signingIn) {
        done(false, "Other login already in progress");
        return;
    }
    // Checked before the engine is loaded: an engine that cannot start ends the process.
    if (const std::string problem = m_check ? m_check() : std::string(); !problem.empty()) {
        logMessage("Web sign-in: the web engine cannot start here: " + problem, Util::LogWarning);
        m_state->signingIn = true;
        if (m_explain) m_explain(Util::localizedString("WebSignInUnavailableTitle"), problem);
        m_state->signingIn = false;
        done(false, problem);
        return;
    }
    m_state->signingIn = true;
    WebSignInPage page;
    page.title = QString::fromStdString(title);
    page.address = address;
    page.redirectUrl = redirectUrl;
    page.navigation = [redirectUrl](const std::string& to) { return Streaming::webSignInNavigation(redirectUrl, to); };
    page.authorization = [bearerToken, accountHost = Net::onlineServiceHost()](const std::string& to, bool first) {
        return Streaming::sendsBearerToken(accountHost, to, first, bearerToken) ? "Bearer " + bearerToken : std::string();
    };
    // The authorities the program's own requests trust, the sign-in's pages too.
    page.trustsCertificate = [](const std::vector<std::string>& chain, const std::string& host) {
        return Platform::certificateChainTrusted(chain, host, Net::trustedCertificateFile());
    };
    page.centreOn = m_mainWindow ? m_mainWindow() : nullptr;
    // The window may outlive the sheet (the program closing): it reaches the state weakly.
    page.done = [weak = std::weak_ptr<State>(m_state), done](bool ok, const QString& text) {
        // Idle before the caller hears: its answer may start the next sign-in.
        if (const auto state = weak.lock()) {
            state->signingIn = false;
            state->window = nullptr;
        }
        done(ok, text.toStdString());
    };
    QWidget* window = m_open(page);
    if (!window) {
        m_state->signingIn = false;
        done(false, "Error loading web view");
        return;
    }
    // The window may have ended already (a page refused before it was shown).
    if (m_state->signingIn) m_state->window = window;
}

WebSignInSheet::Sheet WebSignInSheet::clientSheet(const std::shared_ptr<WebSignInSheet>& sheet)
{
    return [weak = std::weak_ptr<WebSignInSheet>(sheet)](const std::string& title, const std::string& address,
                                                         const std::string& redirectUrl, const std::string& bearerToken,
                                                         std::function<void(bool, const std::string&)> done) {
        auto run = [weak, title, address, redirectUrl, bearerToken, done = std::move(done)]() mutable {
            const auto held = weak.lock();
            if (!held) {
                done(false, "Cancelled programmalically");
                return;
            }
            held->show(title, address, redirectUrl, bearerToken, std::move(done));
        };
        QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() != application->thread())
            QMetaObject::invokeMethod(application, std::move(run), Qt::QueuedConnection);
        else
            run();
    };
}

}  // namespace Corvelane::Ui
