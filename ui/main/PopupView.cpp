// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/PopupView.h"

#include "artwork/stylekit/ImageBuilders.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupButtonBar.h"
#include "foundation/records/StreamingService.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/libxml2/HtmlStyledText.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/main/PopupCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Corvelane::Ui {

using Controller::ModalPopupPresenter;
using Controller::ModalPopupType;

namespace {

// The first button is the popup's default: Return presses it unless the control that has the
// keyboard takes the key itself (a button pressing itself).
class DefaultButtonKeys final : public QObject {
public:
    DefaultButtonKeys(QAbstractButton* button, QObject* parent) : QObject(parent), m_button(button) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        if (!isActivationKey(*static_cast<QKeyEvent*>(event))) return false;
        if (!m_button || !m_button->isVisible() || !m_button->isEnabled()) return false;
        m_button->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

// While the card waits for its answer the keyboard is its own, wherever a click beside it left
// the keyboard in its window: no key reaches the window behind it, neither as a key (a table's
// letters, Delete) nor as a shortcut (the space's Play/Pause, the media keys, the menus').
// Escape still reaches the card's own Cancel, Return its default button, and Tab goes into it.
// Installed on the application, for as long as the card shows.
class CardKeyboard final : public QObject {
public:
    explicit CardKeyboard(QWidget* card) : QObject(card), m_card(card) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::Shortcut)
            return false;
        if (!m_card || !m_card->isVisible()) return false;
        QWidget* window = m_card->window();
        if (type == QEvent::Shortcut) {
            // The card's own shortcuts (its buttons', its window's Escape) run; the window's not,
            // while the keyboard is in the card's window.
            QWidget* owner = qobject_cast<QWidget*>(watched);
            if (!owner && watched->parent()) owner = qobject_cast<QWidget*>(watched->parent());
            if (owner && (owner == m_card || m_card->isAncestorOf(owner))) return false;
            const QWidget* focus = QApplication::focusWidget();
            return (focus ? focus->window() : QApplication::activeWindow()) == window;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window || widget == m_card || m_card->isAncestorOf(widget)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Escape goes on to the card's Cancel; every other key is taken here, before any
            // shortcut of the window behind.
            if (key->key() == Qt::Key_Escape) return false;
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress) {
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                if (const auto stops = tabStops(*m_card, ReadingOrder::downFirst); !stops.empty())
                    (key->key() == Qt::Key_Tab ? stops.front() : stops.back())->setFocus(Qt::TabFocusReason);
            } else if (isActivationKey(*key)) {
                // As if the card had the keyboard: its default button.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(m_card, &copy);
            }
        }
        return true;
    }

private:
    QPointer<QWidget> m_card;
};

// Bytes of HTML the popup reads at most; a longer text shows nothing.
constexpr std::size_t kMaxPopupHtmlBytes = 256 * 1024;

// The logos' widths at height 150, from their drawings' proportions.
double logoWidthOf(std::int32_t service)
{
    switch (service) {
    case 0: return 150.0 * 515.0 / 416.0;
    case 1: return 1500.0 / 7.0;
    case 2: return 150.0 * 293.0 / 177.0;
    default: return 0;
    }
}

// The artwork's tall logo of a service that signs in through this popup; none for another.
const char* logoDrawingOf(std::int32_t service)
{
    switch (service) {
    case 0: return "drawQobuzLogoTall";
    case 1: return "drawHighResAudio";
    case 2: return "drawTidalLogoTall";
    default: return nullptr;
    }
}

QString qt(const std::string& s)
{
    return QString::fromStdString(s);
}

// Sizes of the design, larger with the large font.
QFont popupFont(double normal, double large, bool bold = false)
{
    QFont f;
    f.setPointSizeF(pointSizeFor(Theme::largeFontEnabled() ? large : normal));
    f.setBold(bold);
    return f;
}

QLabel* textLabel(QWidget* parent, const char* name, const QFont& font, Theme::Colour colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, qColor(colour));
    label->setPalette(p);
    return label;
}

}  // namespace

PopupParts popupParts(const ModalPopupPresenter& popup)
{
    PopupParts parts;
    switch (popup.type) {
    case ModalPopupType::alert: parts.optionCheckbox = popup.canBeDisabled; break;
    case ModalPopupType::streamingLogin:
        parts.signIn = true;
        parts.logoWidth = logoWidthOf(popup.loginService);
        parts.loginFields = popup.hasLoginFields;
        break;
    case ModalPopupType::remotePairing: parts.digitCode = true; break;
    case ModalPopupType::textInput: parts.textInput = true; break;
    case ModalPopupType::embeddedWindow: parts.embedded = true; break;
    case ModalPopupType::progressOperation: parts.progress = true; break;
    case ModalPopupType::certifiedDevice:
        parts.certifiedDevice = true;
        parts.modelsMenu = popup.deviceModels.size() >= 2;
        parts.modelRequest = popup.deviceModels.size() >= 2 && popup.selectedModel < 0;
        parts.minimumWidth = false;
        break;
    case ModalPopupType::htmlAlert:
        parts.html = true;
        parts.optionCheckbox = popup.canBeDisabled;
        break;
    }
    return parts;
}

ProgressParts progressParts(const ModalPopupPresenter& popup)
{
    ProgressParts parts;
    if (popup.completed) {
        parts.firstLine = popup.aboveText;
        // A bottom text reports a failure: the first line turns red and the details show.
        if (!popup.bottomText.empty()) {
            parts.firstLineRed = true;
            parts.detailsShown = true;
            parts.details = popup.resultText;
            parts.bottomLine = popup.bottomText;
        }
        return parts;
    }
    parts.barShown = true;
    parts.firstLine = popup.progressText;
    if (popup.progressTotal == 0) {
        parts.indeterminate = true;
        return parts;
    }
    parts.value = std::min(1.0, double(popup.progressCurrent) / double(popup.progressTotal));
    return parts;
}

std::string popupHtmlRichText(const std::string& html)
{
    const auto styled = Platform::parseHtmlStyledText(html, kMaxPopupHtmlBytes);
    if (!styled) return {};
    QString out;
    for (const auto& paragraph : styled->paragraphs) {
        out += QStringLiteral("<p>");
        for (const auto& run : paragraph) {
            QString t = qt(run.text).toHtmlEscaped();
            if (run.italic) t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
            if (run.bold) t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
            out += t;
        }
        out += QStringLiteral("</p>");
    }
    return out.toStdString();
}

struct PopupView::Impl {
    std::weak_ptr<ModalPopupPresenter> popup;
    std::function<void(int)> answer;
    PopupParts parts;
    QPointer<QWidget> host;
    QPointer<QFrame> panel;
    QLabel* title = nullptr;
    QLabel* message = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    QCheckBox* option = nullptr;
    QLineEdit* input = nullptr;
    QComboBox* models = nullptr;
    QLabel* modelRequest = nullptr;
    QLabel* devicePicture = nullptr;
    FilledButton* applySettings = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* firstLine = nullptr;
    QTextEdit* details = nullptr;
    QLabel* bottomLine = nullptr;
    // The progress parts last shown; none before the first.
    std::optional<ProgressParts> shownProgress;
    QHBoxLayout* buttonRow = nullptr;
    FilledButton* first = nullptr;
    // What had the keyboard before the popup showed.
    QPointer<QWidget> before;
    int firstTag = 0;
    std::vector<FilledButton*> extras;

    // What a button does: the sign-in form answers through its own callback with the name and
    // the password (kept nowhere else); other popups store the option or the text, then
    // answer with the button's index.
    void pressed(int tag)
    {
        const auto p = popup.lock();
        if (!p) return;
        if (parts.signIn) {
            const auto signIn = p->onLogin;
            signIn(tag == 0, login ? login->text().toStdString() : std::string(),
                   password ? password->text().toStdString() : std::string());
            return;
        }
        if (option) p->value = option->isChecked() ? "1" : "";
        if (input) p->inputText = input->text().toStdString();
        const auto a = answer;
        a(tag);
    }

    FilledButton* makeButton(const std::string& titleText, bool grey)
    {
        auto* b = new FilledButton(qt(titleText), panel);
        b->setGrey(grey);
        b->setEmphasized(!grey);
        // Tab goes between the buttons; a click leaves the keyboard where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setMinimumHeight(int(Controller::PopupButtonBar::kButtonHeight));
        return b;
    }

    void applyFirst(const Controller::PopupButtonBar& layout)
    {
        first->setVisible(layout.firstButtonShown);
        first->setText(layout.firstButtonShown ? qt(layout.firstButtonTitle) : QString());
        firstTag = 0;
        first->setProperty("tag", layout.firstButtonShown ? QVariant(0) : QVariant());
        first->setShortcut(layout.firstButtonClosesOnEscape ? QKeySequence(Qt::Key_Escape) : QKeySequence());
    }

    void applyButtons(const std::vector<std::string>& titles)
    {
        const auto layout = Controller::popupButtonBar(titles, Util::localizedString("CancelButton"),
                                                       extras.size() + (first && first->isVisible() ? 1 : 0));
        // As many grey buttons as there are: they are retitled where they stand (a countdown
        // relabels the row every second), so a press on one still ends as a click on it.
        if (layout.removeExtraButtons && extras.size() == layout.extraButtons.size()) {
            for (std::size_t i = 0; i < extras.size(); ++i) {
                extras[i]->setText(qt(layout.extraButtons[i].title));
                extras[i]->setShortcut(layout.extraButtons[i].closesOnEscape ? QKeySequence(Qt::Key_Escape)
                                                                             : QKeySequence());
            }
            applyFirst(layout);
            return;
        }
        if (layout.removeExtraButtons) {
            for (auto* b : extras) delete b;
            extras.clear();
        }
        applyFirst(layout);
        // Right to left: each extra button goes to the left of the one placed before it.
        for (const auto& extra : layout.extraButtons) {
            auto* b = makeButton(extra.title, true);
            b->setObjectName(QStringLiteral("popupButton%1").arg(extra.tag));
            b->setProperty("tag", extra.tag);
            if (extra.closesOnEscape) b->setShortcut(QKeySequence(Qt::Key_Escape));
            QObject::connect(b, &QAbstractButton::clicked, panel, [this, tag = extra.tag] { pressed(tag); });
            const int at = buttonRow->indexOf(extras.empty() ? static_cast<QWidget*>(first) : extras.back());
            buttonRow->insertWidget(at, b);
            extras.push_back(b);
        }
    }

    void buildButtons(QVBoxLayout* column)
    {
        buttonRow = new QHBoxLayout;
        buttonRow->setSpacing(int(Controller::PopupButtonBar::kButtonGap));
        buttonRow->addStretch(1);
        first = makeButton(std::string(), false);
        first->setObjectName(QStringLiteral("popupButton0"));
        QObject::connect(first, &QAbstractButton::clicked, panel, [this] { pressed(firstTag); });
        buttonRow->addWidget(first);
        panel->installEventFilter(new DefaultButtonKeys(first, panel));
        column->addLayout(buttonRow);
    }

    void buildSignIn(QVBoxLayout* column, const ModalPopupPresenter& p)
    {
        if (const char* drawing = logoDrawingOf(p.loginService); drawing && parts.logoWidth > 0) {
            // The service's own logo, drawn for the appearance of the moment; a reader reads its name.
            auto* logo = new QLabel(panel);
            logo->setObjectName(QStringLiteral("popupServiceLogo"));
            logo->setAccessibleName(qt(std::string(Streaming::serviceDisplayName(Streaming::Service(p.loginService)))));
            logo->setAlignment(Qt::AlignCenter);
            logo->setFixedSize(int(std::ceil(parts.logoWidth)), 150);
            logo->setPixmap(artworkPixmap(
                Artwork::imageOf(drawing, parts.logoWidth, 150, {Theme::darkModeEnabled(), true, false, false}),
                panel->devicePixelRatioF()));
            column->addWidget(logo, 0, Qt::AlignHCenter);
        }
        if (!parts.loginFields) return;
        auto* grid = new QVBoxLayout;
        const QFont f = popupFont(13, 17.5);
        auto* loginLabel = textLabel(panel, "popupLoginLabel", f, Theme::Colour::text);
        loginLabel->setText(qt(Util::localizedString("SettingsStrmLoginLabel")));
        login = new QLineEdit(panel);
        login->setObjectName(QStringLiteral("popupLoginField"));
        auto* passwordLabel = textLabel(panel, "popupPasswordLabel", f, Theme::Colour::text);
        passwordLabel->setText(qt(Util::localizedString("SettingsStrmPasswordLabel")));
        password = new QLineEdit(panel);
        password->setObjectName(QStringLiteral("popupPasswordField"));
        password->setEchoMode(QLineEdit::Password);
        // Return in the password field signs in once a password is typed.
        QObject::connect(password, &QLineEdit::returnPressed, panel, [this] {
            const auto p = popup.lock();
            if (!p || password->text().isEmpty()) return;
            const auto signIn = p->onLogin;
            signIn(true, login->text().toStdString(), password->text().toStdString());
        });
        // The labels name their fields for a reader.
        loginLabel->setBuddy(login);
        passwordLabel->setBuddy(password);
        for (QWidget* w : std::initializer_list<QWidget*>{loginLabel, login, passwordLabel, password}) grid->addWidget(w);
        column->addLayout(grid);
    }

    void buildCertified(QVBoxLayout* column, const ModalPopupPresenter& p)
    {
        devicePicture = new QLabel(panel);
        devicePicture->setObjectName(QStringLiteral("popupDevicePicture"));
        devicePicture->setAlignment(Qt::AlignCenter);
        models = new QComboBox(panel);
        models->setObjectName(QStringLiteral("popupModelsMenu"));
        for (const auto& name : p.deviceModels) models->addItem(qt(name));
        models->setCurrentIndex(int(p.selectedModel));
        models->setVisible(parts.modelsMenu);
        modelRequest = textLabel(panel, "popupModelRequest", popupFont(13, 17.5), Theme::Colour::secondaryText);
        modelRequest->setVisible(parts.modelRequest);
        // The presenter answers a pick once the model's picture is in; until then the popup
        // shows what it showed.
        QObject::connect(models, &QComboBox::activated, panel, [this](int index) {
            const auto popupNow = popup.lock();
            if (!popupNow) return;
            const auto pick = popupNow->pickModel;
            if (pick) pick(index);
        });
        applySettings = makeButton(std::string(), true);
        applySettings->setObjectName(QStringLiteral("popupApplySettings"));
        QObject::connect(applySettings, &QAbstractButton::clicked, panel, [this] {
            const auto popupNow = popup.lock();
            if (!popupNow) return;
            const auto apply = popupNow->applySettings;
            if (apply) apply();
        });
        column->addWidget(devicePicture, 0, Qt::AlignHCenter);
        column->addWidget(modelRequest);
        column->addWidget(models);
        column->addWidget(applySettings, 0, Qt::AlignLeft);
        showCertified(p);
    }

    void showCertified(const ModalPopupPresenter& p)
    {
        modelRequest->setText(qt(p.modelRequest));
        modelRequest->setVisible(parts.modelsMenu && p.modelRequestShown && !p.modelRequest.empty());
        if (models->currentIndex() != int(p.selectedModel)) models->setCurrentIndex(int(p.selectedModel));
        const QImage image = p.devicePicture.empty()
                                 ? QImage()
                                 : QImage::fromData(p.devicePicture.data(), static_cast<int>(p.devicePicture.size()));
        // A picture that does not decode shows as none.
        if (image.isNull()) {
            devicePicture->clear();
            devicePicture->hide();
        } else {
            const QPixmap pixmap =
                QPixmap::fromImage(image.height() > 200 ? image.scaledToHeight(200, Qt::SmoothTransformation) : image);
            devicePicture->setPixmap(pixmap);
            devicePicture->setFixedSize(pixmap.size());
            devicePicture->show();
        }
        applySettings->setText(qt(p.applyTitle));
        applySettings->setEnabled(p.applyEnabled);
        applySettings->setVisible(p.applyShown);
    }

    void buildProgress(QVBoxLayout* column)
    {
        bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("popupProgress"));
        bar->setTextVisible(false);
        firstLine = textLabel(panel, "popupFirstInfoLine", popupFont(12, 16), Theme::Colour::secondaryText);
        details = new QTextEdit(panel);
        details->setObjectName(QStringLiteral("popupDetails"));
        details->setReadOnly(true);
        details->setTabChangesFocus(true);
        details->setAcceptRichText(false);
        details->setMaximumHeight(160);
        bottomLine = textLabel(panel, "popupBottomInfoLine", popupFont(12, 16), Theme::Colour::secondaryText);
        for (QWidget* w : std::initializer_list<QWidget*>{bar, firstLine, details, bottomLine}) column->addWidget(w);
    }

    // Applies the progress fields; true when the popup must be placed again. While a run goes
    // on, a tick only moves the bar and rewrites the first line, which holds the size its
    // placement gave it: its new text then asks the popup for no layout pass, and only a text
    // that needs another height (or a part shown or hidden) places the popup again.
    bool showProgress(const ModalPopupPresenter& p)
    {
        const ProgressParts parts = progressParts(p);
        const bool sameParts = shownProgress && shownProgress->barShown == parts.barShown &&
                               shownProgress->indeterminate == parts.indeterminate &&
                               shownProgress->detailsShown == parts.detailsShown &&
                               shownProgress->details == parts.details && shownProgress->bottomLine == parts.bottomLine;
        bar->setVisible(parts.barShown);
        if (parts.indeterminate) {
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, 1000);
            bar->setValue(int(parts.value * 1000 + 0.5));
        }
        firstLine->setText(qt(parts.firstLine));
        QPalette pal = firstLine->palette();
        pal.setColor(QPalette::WindowText, parts.firstLineRed ? QColor(Qt::red) : qColor(Theme::Colour::secondaryText));
        firstLine->setPalette(pal);
        details->setVisible(parts.detailsShown);
        if (!sameParts) details->setPlainText(qt(parts.details));
        bottomLine->setVisible(parts.detailsShown);
        bottomLine->setText(qt(parts.bottomLine));
        shownProgress = parts;
        return !sameParts || firstLine->heightForWidth(firstLine->width()) != firstLine->height();
    }

    static void holdSize(QWidget& widget)
    {
        if (widget.minimumSize() != widget.size() || widget.maximumSize() != widget.size()) widget.setFixedSize(widget.size());
    }
    static void releaseSize(QWidget& widget)
    {
        widget.setMinimumSize(0, 0);
        widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
};

PopupView::PopupView(QWidget* host, std::shared_ptr<ModalPopupPresenter> popup, std::function<void(int)> answer,
                     QWidget* keyboardBefore)
    : m_impl(std::make_unique<Impl>())
{
    auto& d = *m_impl;
    d.popup = popup;
    d.answer = std::move(answer);
    d.parts = popupParts(*popup);
    d.host = host;
    d.panel = new PopupCard(host);
    d.panel->setObjectName(QStringLiteral("popupView"));
    d.panel->setProperty("popupType", int(popup->type));
    // A reader meets the popup as a dialog of its title, its message as the description.
    exposeAccessibleDialog(*d.panel);
    d.panel->setAccessibleName(qt(popup->title));
    d.panel->setAccessibleDescription(qt(popup->message));
    auto* column = new QVBoxLayout(d.panel);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(12);
    d.title = textLabel(d.panel, "popupTitle", popupFont(16, 21), Theme::Colour::text);
    d.title->setText(qt(popup->title));
    d.title->setVisible(!popup->title.empty());
    column->addWidget(d.title);
    if (d.parts.signIn) d.buildSignIn(column, *popup);
    d.message = textLabel(d.panel, "popupMessage", popupFont(13, 17.5), Theme::Colour::text);
    d.message->setText(qt(popup->message));
    d.message->setVisible(!popup->message.empty());
    column->addWidget(d.message);
    if (d.parts.digitCode) {
        // The code is for the user's eyes: shown here, selectable, and nowhere else.
        auto* code = textLabel(d.panel, "popupDigitCode", popupFont(36, 44, true), Theme::Colour::text);
        code->setText(qt(popup->value));
        code->setAlignment(Qt::AlignCenter);
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(code);
    }
    if (d.parts.html) {
        auto* html = new QLabel(d.panel);
        html->setObjectName(QStringLiteral("popupHtmlText"));
        html->setWordWrap(true);
        html->setTextFormat(Qt::RichText);
        html->setOpenExternalLinks(false);
        html->setFont(popupFont(12, 16));
        QPalette hp = html->palette();
        hp.setColor(QPalette::WindowText, qColor(Theme::Colour::secondaryText));
        html->setPalette(hp);
        html->setText(qt(popupHtmlRichText(popup->htmlText)));
        auto* scroll = new QScrollArea(d.panel);
        scroll->setObjectName(QStringLiteral("popupHtmlScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(html);
        scroll->setMinimumHeight(120);
        column->addWidget(scroll, 1);
    }
    if (d.parts.textInput) {
        d.input = new QLineEdit(d.panel);
        d.input->setObjectName(QStringLiteral("popupTextInput"));
        d.input->setText(qt(popup->inputText));
        QObject::connect(d.input, &QLineEdit::textEdited, d.panel, [&d](const QString& t) {
            if (const auto p = d.popup.lock()) p->inputText = t.toStdString();
        });
        column->addWidget(d.input);
    }
    if (d.parts.certifiedDevice) d.buildCertified(column, *popup);
    if (d.parts.progress) {
        d.buildProgress(column);
        d.showProgress(*popup);
    }
    if (d.parts.optionCheckbox) {
        d.option = new QCheckBox(qt(Util::localizedString("WarningPopupNotShowOption")), d.panel);
        d.option->setObjectName(QStringLiteral("popupOption"));
        d.option->setFont(popupFont(12, 16));
        d.option->setChecked(false);
        column->addWidget(d.option);
    }
    d.buildButtons(column);
    d.applyButtons(popup->buttons);
    new CardKeyboard(d.panel);
    d.panel->show();
    place();
    // The popup stands in front of everything: the keyboard goes to its first field, else to
    // its default button, and back where it was once the popup goes. Asked from another window
    // of the program (the playlists panel floating in its own, which hides under the popup),
    // the window it stands in is made the active one.
    d.before = keyboardBefore ? keyboardBefore : QApplication::focusWidget();
    QWidget* into = d.login ? static_cast<QWidget*>(d.login) : d.input ? static_cast<QWidget*>(d.input) : d.first;
    if (into && into->isVisibleTo(d.panel)) {
        if (d.before && d.before->window() != d.panel->window()) d.panel->window()->activateWindow();
        into->setFocus(Qt::PopupFocusReason);
    }
}

// The view may go while one of its buttons is still delivering the click that closed it: the
// panel goes once that is over.
PopupView::~PopupView()
{
    if (QWidget* panel = m_impl->panel) {
        // Back where it was, whichever control answered: in this window now, in another once
        // it shows again (a floating panel comes back as the popup goes), after the handler
        // that answered.
        QWidget* focused = QApplication::focusWidget();
        const bool held = !focused || panel->isAncestorOf(focused);
        if (held && m_impl->before && !panel->isAncestorOf(m_impl->before)) {
            if (m_impl->before->window() == panel->window()) m_impl->before->setFocus(Qt::PopupFocusReason);
            // Only while the program has the keyboard: a popup answered while the user is
            // elsewhere takes no window to the front.
            else if (panel->window()->isActiveWindow()) QMetaObject::invokeMethod(
                m_impl->before,
                [before = m_impl->before] {
                    if (!before || !before->isVisible()) return;
                    if (!before->isActiveWindow()) before->window()->activateWindow();
                    before->setFocus(Qt::PopupFocusReason);
                },
                Qt::QueuedConnection);
        }
        panel->hide();
        panel->setEnabled(false);
        panel->deleteLater();
    }
}

QWidget* PopupView::widget() const
{
    return m_impl->panel;
}

void PopupView::setButtons(const std::vector<std::string>& titles)
{
    m_impl->applyButtons(titles);
}

void PopupView::setMessage(const std::string& text)
{
    // A finished operation reports through its own lines, the message above them unchanged.
    const auto p = m_impl->popup.lock();
    if (p && m_impl->bar && p->completed) {
        updateProgress();
        return;
    }
    m_impl->message->setText(qt(text));
    m_impl->message->setVisible(!text.empty());
    m_impl->panel->setAccessibleDescription(qt(text));
    place();
}

void PopupView::updateProgress()
{
    const auto p = m_impl->popup.lock();
    if (!p || !m_impl->bar) return;
    if (m_impl->showProgress(*p)) place();
}

void PopupView::refreshCertifiedDevice()
{
    const auto p = m_impl->popup.lock();
    if (!p || !m_impl->models) return;
    m_impl->showCertified(*p);
    place();
}

void PopupView::focusField()
{
    auto& d = *m_impl;
    if (d.login)
        d.login->setFocus(Qt::OtherFocusReason);
    else if (d.input)
        d.input->setFocus(Qt::OtherFocusReason);
}

void PopupView::place()
{
    auto& d = *m_impl;
    if (!d.host || !d.panel) return;
    // A held progress line takes the room the new placement gives it.
    if (d.firstLine) Impl::releaseSize(*d.firstLine);
    const QSize area = d.host->size();
    d.panel->adjustSize();
    int width = std::max(d.panel->sizeHint().width(), d.panel->minimumSizeHint().width());
    if (d.parts.minimumWidth) width = std::max(width, int(area.width() * 0.45));
    width = std::min(width, area.width());
    const int height = std::min(d.panel->heightForWidth(width) > 0 ? d.panel->heightForWidth(width) : d.panel->sizeHint().height(),
                                area.height());
    d.panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    if (d.firstLine) Impl::holdSize(*d.firstLine);
}

}  // namespace Corvelane::Ui
