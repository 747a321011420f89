/*
 * Passes QML's calls on to an onboarding flow that is built when the app model arrives, and reads
 * labels, status and options back from it. The actions share one path, act, which runs them on the
 * flow and then emits a single changed signal, so QML reads everything again. Without a flow,
 * actions do nothing and getters return neutral, empty or default values.
 */
#include "app/screens/history-settings/quick/OnboardingFace.hpp"

#include "app/core/quick/FileManagerReveal.hpp"
#include "app/core/quick/LinuxExtensionManager.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/history-settings/OnboardingTexts.hpp"
#include "app/screens/history-settings/quick/OptionValues.hpp"
#include "model/Reflection.hpp"

namespace velmora {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

OnboardingFace::OnboardingFace(QObject* parent) : QObject(parent) {}
OnboardingFace::~OnboardingFace() = default;

QObject* OnboardingFace::appModel() const { return quick_; }

void OnboardingFace::setAppModel(QObject* object) {
    auto* quick = qobject_cast<QuickAppModel*>(object);
    // An object of another type casts to null and is ignored in the same way as null itself.
    if (quick == quick_ || !quick) return;
    quick_ = quick;
    // The flow receives the file manager step as a callback; it captures nothing, so it does not
    // depend on how long this face lives.
    flow_ = std::make_unique<OnboardingFlow>(quick->core(), [] {
        revealInFileManager(QString::fromStdString(linuxInstallLocation().executablePath));
    });
    connect(quick, &QuickAppModel::extStatusChanged, this, [this] {
        // The flow has to take in the new status before changed is emitted, or QML would read the
        // old text again.
        if (flow_) flow_->extStatusChanged();
        emit changed();
    });
    connect(quick, &QuickAppModel::connectedChanged, this, &OnboardingFace::changed);
    emit appModelChanged();
    emit changed();
}

void OnboardingFace::act(const std::function<void(OnboardingFlow&)>& action) {
    if (!flow_) return;
    action(*flow_);
    // Emitted after the action, even when it changed nothing.
    emit changed();
}

QString OnboardingFace::stepLabel() const { return q(onboardingStepLabel(step())); }

QString OnboardingFace::statusTone() const {
    return flow_ ? q(std::string(caseName(flow_->status().tone))) : QStringLiteral("neutral");
}

QString OnboardingFace::statusText() const { return flow_ ? q(flow_->status().text) : QString(); }

QString OnboardingFace::installButtonTitle() const {
    return flow_ ? q(flow_->button().title) : QString();
}

QVariantList OnboardingFace::modes() const {
    // Before the flow exists, allowAndNotify is the mode handed over as the current one.
    return optionValues(newAppModeOptions(flow_ ? flow_->mode() : NewAppMode::allowAndNotify));
}

QVariantList OnboardingFace::installSteps() const {
    QVariantList out;
    for (const auto& row : onboardingInstallSteps()) {
        out.append(QVariantMap{{QStringLiteral("mark"), q(row.mark)},
                               {QStringLiteral("title"), q(row.title)},
                               {QStringLiteral("detail"), q(row.detail)}});
    }
    return out;
}

QString OnboardingFace::text(const QString& key) const {
    return q(onboardingText(key.toStdString()));
}

void OnboardingFace::go(int step) {
    act([step](OnboardingFlow& f) { f.go(step); });
}
void OnboardingFace::pressInstallButton() {
    act([](OnboardingFlow& f) { f.pressInstallButton(); });
}
void OnboardingFace::chooseMode(const QString& mode) {
    auto parsed = fromString<NewAppMode>(mode.toStdString());
    // Text that names no mode is dropped without a signal.
    if (parsed) act([m = *parsed](OnboardingFlow& f) { f.chooseMode(m); });
}
void OnboardingFace::applyMode() {
    act([](OnboardingFlow& f) { f.applyMode(); });
}
void OnboardingFace::requestNotifications() {
    act([](OnboardingFlow& f) { f.requestNotifications(); });
}
void OnboardingFace::finish() {
    act([](OnboardingFlow& f) { f.finish(); });
}

}  // namespace velmora
