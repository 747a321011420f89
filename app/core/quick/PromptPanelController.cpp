/*
 * Shows the current request of a prompt queue in a small window and turns the user's choice into
 * an answer. The getters work from the current request at each call, and changed() announces new
 * values after a queue change, a new choice or a tick of the one-second timer. Duration and scope
 * are the parts of the answer kept here, and a request with another id resets them. setCenter()
 * connects the queue; present() makes the window when first needed, and orderOut() only hides it.
 */
#include "PromptPanelController.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QScreen>

#include "app/core/PreferenceKeys.hpp"
#include "app/core/PromptTexts.hpp"

namespace velmora {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Space kept between the panel and the available screen's right and top edges.
constexpr int kRightMargin = 20;
constexpr int kTopMargin = 16;

}  // namespace

PromptPanelController::PromptPanelController(QQmlEngine& engine, Clock& clock, QObject* parent)
    : QObject(parent), engine_(engine), clock_(clock) {
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &PromptPanelController::tick);
}

PromptPanelController::~PromptPanelController() = default;

void PromptPanelController::setCenter(PromptCenter* center) {
    // Not owned; it must not be null and must stay alive while it is in use here.
    center_ = center;
    center_->setOnChange([this] { queueChanged(); });
    // Called once by hand, so a request already waiting is taken up without a further change.
    queueChanged();
}

void PromptPanelController::setPreferences(PreferenceStore& preferences) {
    // The lambda keeps a reference to the store and is copied into the observer below, so the
    // store must outlive its use. An unset key reads as "glass" or "frost".
    auto read = [this, &preferences] {
        setStyle(QString::fromStdString(preferences.stringValue(prefkeys::style).value_or("glass")));
        setAccent(QString::fromStdString(preferences.stringValue(prefkeys::accent).value_or("frost")));
    };
    read();
    preferences.observe([read](const std::string& key) {
        // Either key reads both values again; the setters emit only for a value that differs.
        if (key == prefkeys::style || key == prefkeys::accent) read();
    });
}

void PromptPanelController::queueChanged() {
    // The comparison is by id, so a request arriving behind the shown one leaves the user's choice
    // standing. An empty queue gives no id, so the next request counts as new.
    const PromptRequest* current = center_ ? center_->current() : nullptr;
    const std::optional<UUID> id = current ? std::optional<UUID>(current->id) : std::nullopt;
    if (id != shownID_) {
        // A new request on the card starts from "Once" and "Any destination".
        shownID_ = id;
        duration_ = PromptDuration::once;
        scope_ = PromptScope::anyDestination;
    }
    emit changed();
}

void PromptPanelController::makeWindow() {
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Velmora/App/PromptPanel.qml")));
    // Given as an initial property, so the panel's bindings find the controller when they are
    // first evaluated.
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)}});
    if (!object) {
        qWarning("prompt panel: %s", qPrintable(component.errorString()));
        // windowObject_ stays empty here, so the next present() tries again.
        return;
    }
    windowObject_.reset(object);
    // Null when the root object is not a window; present() then returns without showing anything.
    window_ = qobject_cast<QWindow*>(object);
    if (window_) {
        window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
    }
}

// Needs window_ to be set, which present() checks before calling.
void PromptPanelController::place() {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;  // no screen: the panel keeps its last position
    const QRect available = screen->availableGeometry();
    // QRect::right() is the last column inside the area, hence the added 1. On an area from 0 with
    // a width of 1920, right() is 1919, and a panel 400 wide goes to 1919 + 1 - 400 - 20 = 1500.
    window_->setPosition(available.right() + 1 - window_->width() - kRightMargin,
                         available.top() + kTopMargin);
}

void PromptPanelController::present() {
    if (!windowObject_) makeWindow();
    if (!window_) return;
    // Placed only when coming from hidden, so another present() doesn't move a panel already on
    // the screen.
    if (!window_->isVisible()) place();
    // Shown above other windows without taking the focus: never requestActivate().
    window_->show();
    window_->raise();
    ticker_.start();
    // Ticks at once, as the timer's first timeout is a second away.
    tick();
}

void PromptPanelController::orderOut() {
    ticker_.stop();
    if (window_) window_->hide();
}

// Like the other getters on the current request, tests hasPrompt() first, because the pointer from
// current() is dereferenced unchecked.
QString PromptPanelController::headline() const {
    return hasPrompt() ? qs(promptHeadline(*center_->current())) : QString();
}

QString PromptPanelController::trustLabel() const {
    return hasPrompt() ? qs(promptTrustLabel(*center_->current())) : QString();
}

QString PromptPanelController::appPath() const {
    return hasPrompt() ? qs(center_->current()->identity.path) : QString();
}

QString PromptPanelController::appBundlePath() const {
    if (!hasPrompt()) return {};
    return qs(center_->current()->identity.bundlePath.value_or(""));
}

QString PromptPanelController::direction() const {
    // Without a prompt QML still gets a valid case name.
    return hasPrompt() ? qs(toString(center_->current()->direction)) : QStringLiteral("outbound");
}

bool PromptPanelController::identityChanged() const {
    return hasPrompt() && center_->current()->identityChanged;
}

QVariantList PromptPanelController::detailRows() const {
    QVariantList rows;
    if (!hasPrompt()) return rows;
    for (const auto& row : promptDetailRows(*center_->current())) {
        rows.append(QVariantMap{{QStringLiteral("label"), qs(row.label)},
                                {QStringLiteral("value"), qs(row.value)}});
    }
    return rows;
}

QString PromptPanelController::countdown() const {
    if (!hasPrompt()) return {};
    // The queue's size includes the request shown, so three queued leave two more. The cast to a
    // signed type comes before the subtraction, so an empty queue could not wrap around.
    const auto more = static_cast<std::int64_t>(center_->queue().size()) - 1;
    return qs(promptCountdown(*center_->current(), more, Date{clock_.now()}));
}

QString PromptPanelController::duration() const { return qs(toString(duration_)); }
QString PromptPanelController::scope() const { return qs(toString(scope_)); }

QVariantList PromptPanelController::durationOptions() const {
    QVariantList options;
    for (PromptDuration d : {PromptDuration::once, PromptDuration::fiveMinutes,
                             PromptDuration::oneHour, PromptDuration::always}) {
        // `value` is the case name that setDuration() reads back, while `title` is the text for
        // display. The loop's order is the order of the list.
        options.append(QVariantMap{{QStringLiteral("value"), qs(toString(d))},
                                   {QStringLiteral("title"), qs(promptTexts::durationTitle(d))}});
    }
    return options;
}

QVariantList PromptPanelController::scopeOptions() const {
    QVariantList options;
    for (PromptScope s : {PromptScope::thisDestination, PromptScope::anyDestination}) {
        options.append(QVariantMap{{QStringLiteral("value"), qs(toString(s))},
                                   {QStringLiteral("title"), qs(promptTexts::scopeTitle(s))}});
    }
    return options;
}

QVariantMap PromptPanelController::texts() const {
    return {{QStringLiteral("changedTitle"), qs(promptTexts::changedTitle)},
            {QStringLiteral("changedMessage"), qs(promptTexts::changedMessage)},
            {QStringLiteral("remember"), qs(promptTexts::remember)},
            {QStringLiteral("block"), qs(promptTexts::block)},
            {QStringLiteral("allow"), qs(promptTexts::allow)}};
}

void PromptPanelController::setStyle(const QString& style) {
    if (style_ == style) return;
    style_ = style;
    emit styleChanged();
}

void PromptPanelController::setAccent(const QString& accent) {
    if (accent_ == accent) return;
    accent_ = accent;
    // Style and accent share this one signal.
    emit styleChanged();
}

void PromptPanelController::setDuration(const QString& duration) {
    // A name that is no case changes nothing and emits nothing.
    if (auto value = fromString<PromptDuration>(duration.toStdString())) {
        duration_ = *value;
        emit changed();
    }
}

void PromptPanelController::setScope(const QString& scope) {
    if (duration_ == PromptDuration::once) return;  // the control is off while "Once" holds
    if (auto value = fromString<PromptScope>(scope.toStdString())) {
        // The scope stays as chosen when the duration goes back to "Once", and answer() hands both
        // values to promptAnswer().
        scope_ = *value;
        emit changed();
    }
}

void PromptPanelController::answer(const QString& action) {
    if (!hasPrompt()) return;
    // Any word but "block" gives allow here, but the next check returns before that is used, so an
    // unknown action answers nothing.
    const RuleAction chosen = action == QLatin1String("block") ? RuleAction::block
                                                               : RuleAction::allow;
    if (action != QLatin1String("block") && action != QLatin1String("allow")) return;
    // Copied, so the request stays valid whatever answering does to the queue that current()
    // points into.
    const PromptRequest request = *center_->current();
    const PromptAnswer decision = promptAnswer(chosen, duration_, scope_);
    center_->answer(request, decision.action, decision.duration, decision.scope);
}

// The countdown moves with the clock alone, which no queue change announces, so the signal is sent
// without comparing anything.
void PromptPanelController::tick() { emit changed(); }

}  // namespace velmora
