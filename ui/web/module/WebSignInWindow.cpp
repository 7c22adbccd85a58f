// SPDX-License-Identifier: GPL-3.0-or-later
// The web sign-in window: the service's sign-in page in a web view of its own, with nothing
// of the web kept once it closes, ended once by the redirect, a refusal, a load failure or the
// user closing it. Built as the module the program loads at the first sign-in; it links the
// web engine and Qt, nothing of ours.

#include "ui/web/WebSignInModule.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtNetwork/QSslCertificate>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineFileSystemAccessRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <utility>

namespace Corvelane::Ui {
namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 650;
constexpr int kSpinnerSide = 32;
// A page that loads faster than this never shows the spinner.
constexpr int kSpinnerDelayMs = 2000;

// A turning arc, drawn only while shown.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName("signInSpinner");
        setFixedSize(kSpinnerSide, kSpinnerSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn.setInterval(50);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        hide();
    }
    void start()
    {
        show();
        raise();
        m_turn.start();
    }
    void stop()
    {
        m_turn.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_turn;
    int m_angle = 0;
};

class SignInPage : public QWebEnginePage {
public:
    using Decide = std::function<bool(const QUrl&, bool redirect, bool isMainFrame)>;
    SignInPage(QWebEngineProfile* profile, QObject* parent, Decide decide)
        : QWebEnginePage(profile, parent), m_decide(std::move(decide))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_decide(url, type == NavigationTypeRedirect, isMainFrame);
    }
    // Pop-ups and new tabs: none.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    Decide m_decide;
};

// The redirect's own scheme (the service's "<scheme>://auth/..."), which the engine would
// otherwise hand to the desktop before the page could see it: with a handler the engine asks
// the page about navigations to it like any other. Nothing is ever served from it; a page's
// picture or frame pointing there fails.
class RedirectScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Puts the program's "Authorization" on the page's top-level requests it names (the first
// one only, to the account host); every other request goes without.
class BearerHeader : public QWebEngineUrlRequestInterceptor {
public:
    BearerHeader(std::function<std::string(const std::string&, bool)> authorization, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_authorization(std::move(authorization))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !m_authorization) return;
        const bool first = !m_seenMainFrame;
        m_seenMainFrame = true;
        const std::string value = m_authorization(info.requestUrl().toString(QUrl::FullyEncoded).toStdString(), first);
        m_sent = !value.empty();
        if (m_sent) info.setHttpHeader("Authorization", QByteArray::fromStdString(value));
    }
    // Whether the last top-level request carried the header; asked once per redirect.
    bool takeSent() { return std::exchange(m_sent, false); }

private:
    std::function<std::string(const std::string&, bool)> m_authorization;
    bool m_seenMainFrame = false;
    bool m_sent = false;
};

bool isEngineScheme(const QString& scheme)
{
    static const QStringList builtIn = {"http", "https", "about", "data", "file", "blob", "javascript",
                                        "ws", "wss", "ftp", "filesystem", "chrome", "qrc", "view-source"};
    return scheme.isEmpty() || builtIn.contains(scheme);
}

class WebSignInWindow : public QWidget {
public:
    explicit WebSignInWindow(const WebSignInPage& page)
        : QWidget(nullptr, Qt::Window), m_navigation(page.navigation), m_done(page.done)
    {
        setObjectName("webSignInWindow");
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(page.title);
        resize(kWidth, kHeight);
        const QRect outer = page.centreOn ? page.centreOn->frameGeometry()
                            : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                               : QRect(0, 0, kWidth, kHeight);
        move(outer.topLeft() + QPoint((outer.width() - kWidth) / 2, (outer.height() - kHeight) / 2));

        // A profile without a storage name keeps cookies, cache and site data in memory only:
        // everything goes with the window.
        auto* profile = new QWebEngineProfile(this);
        profile->setHttpUserAgent(profile->httpUserAgent() + " Corvelane login");
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, this,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        const QString redirectScheme = QUrl(QString::fromStdString(page.redirectUrl)).scheme().toLower();
        if (!isEngineScheme(redirectScheme))
            profile->installUrlSchemeHandler(redirectScheme.toLatin1(), new RedirectScheme(profile));
        QWebEngineSettings* settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

        auto* view = new QWebEngineView(this);
        m_view = view;
        view->setObjectName("webSignInView");
        m_page = new SignInPage(profile, view, [this](const QUrl& url, bool redirect, bool isMainFrame) {
            return m_decide(url, redirect, isMainFrame);
        });
        m_bearer = new BearerHeader(page.authorization, m_page);
        m_page->setUrlRequestInterceptor(m_bearer);
        QObject::connect(m_page, &QWebEnginePage::featurePermissionRequested, m_page,
                         [page = m_page](const QUrl& origin, QWebEnginePage::Feature feature) {
                             page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                         });
        QObject::connect(m_page, &QWebEnginePage::fileSystemAccessRequested, m_page,
                         [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        // A certificate the engine does not trust is taken only when it chains to the
        // authorities the program's settings trust; every other one stays refused.
        QObject::connect(m_page, &QWebEnginePage::certificateError, this,
                         [trusts = page.trustsCertificate](const QWebEngineCertificateError& error) {
                             QWebEngineCertificateError answer = error;
                             std::vector<std::string> chain;
                             for (const QSslCertificate& certificate : error.certificateChain())
                                 chain.push_back(certificate.toPem().toStdString());
                             if (trusts && error.isOverridable() && trusts(chain, error.url().host().toStdString()))
                                 answer.acceptCertificate();
                             else
                                 answer.rejectCertificate();
                         });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, this,
                         [this](const QWebEngineLoadingInfo& info) { m_loadingChanged(info); });
        view->setPage(m_page);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);

        m_spinner = new Spinner(this);
        m_spinnerDelay.setSingleShot(true);
        m_spinnerDelay.setInterval(kSpinnerDelayMs);
        QObject::connect(&m_spinnerDelay, &QTimer::timeout, this, [this] {
            if (m_loading) m_spinner->start();
        });
        m_page->load(QUrl::fromEncoded(QByteArray::fromStdString(page.address)));
    }

    // The page must go before the profile it was made in: the view, and the page with it, go
    // first (the window's children would go in the order they were made, the profile first).
    ~WebSignInWindow() override { delete m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_spinner->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
    }
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        // A close after an ending is the ending's own.
        if (!m_complete) m_end(false, "Cancelled by user", false);
    }

private:
    bool m_decide(const QUrl& url, bool redirect, bool isMainFrame)
    {
        if (m_complete) return false;
        const auto decision = m_navigation(url.toString(QUrl::FullyEncoded).toStdString());
        if (decision.step == Streaming::WebSignInStep::load) {
            // The engine would carry the bearer header along a redirect, to wherever it
            // leads: the redirected page is asked for afresh instead, without it.
            if (redirect && isMainFrame && m_bearer->takeSent()) {
                QTimer::singleShot(0, this, [this, url] {
                    if (!m_complete) m_page->load(url);
                });
                return false;
            }
            return true;
        }
        // A frame inside the page only loads or not; only the page itself ends the sign-in.
        if (!isMainFrame) return false;
        if (decision.step == Streaming::WebSignInStep::succeed)
            m_endLater(true, QString::fromStdString(decision.query));
        else if (decision.step == Streaming::WebSignInStep::refuseInsecure)
            m_endLater(false, "The server has redirected to a non-https url.");
        return false;
    }

    void m_loadingChanged(const QWebEngineLoadingInfo& info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            if (m_loading) return;
            m_loading = true;
            m_spinnerDelay.start();
            return;
        }
        m_loading = false;
        m_spinnerDelay.stop();
        m_spinner->stop();
        // The engine's own errors (among them the load a refused navigation cancels) leave
        // the sign-in open; a page that cannot be had ends it.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !m_complete &&
            info.errorDomain() != QWebEngineLoadingInfo::InternalErrorDomain) {
            const QString text = info.errorString().isEmpty() ? QString("The page could not be loaded")
                                                              : info.errorString();
            m_endLater(false, text);
        }
    }

    // From inside the engine's callbacks: the window closes, and the caller hears, once they
    // returned.
    void m_endLater(bool ok, const QString& text)
    {
        m_complete = true;
        QTimer::singleShot(0, this, [this, ok, text] { m_end(ok, text, true); });
    }

    void m_end(bool ok, const QString& text, bool closeWindow)
    {
        m_complete = true;
        if (m_answered) return;
        m_answered = true;
        auto done = std::move(m_done);
        m_spinnerDelay.stop();
        if (closeWindow) close();
        if (done) done(ok, text);
    }

    std::function<Streaming::WebSignInDecision(const std::string&)> m_navigation;
    std::function<void(bool, const QString&)> m_done;
    QWebEngineView* m_view = nullptr;
    SignInPage* m_page = nullptr;
    BearerHeader* m_bearer = nullptr;
    Spinner* m_spinner = nullptr;
    QTimer m_spinnerDelay;
    bool m_loading = false;
    bool m_complete = false;
    bool m_answered = false;
};

}  // namespace
}  // namespace Corvelane::Ui

extern "C" Q_DECL_EXPORT QWidget* corvelaneOpenWebSignIn(const Corvelane::Ui::WebSignInPage& page)
{
    // The program shows it, once it has told the reader what the window is.
    return new Corvelane::Ui::WebSignInWindow(page);
}
