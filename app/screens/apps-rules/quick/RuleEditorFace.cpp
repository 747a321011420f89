/*
 * Puts a rule's editing form before QML as plain texts, indexes and option lists. The setters
 * parse or compare what they are given, write it into form_ and call edited() so that the derived
 * texts can be read again. Nothing reaches the policy from here: save() hands the finished rule to
 * the callback given at construction, and cancel() calls the other one. The lists of apps and
 * profiles are read from the model's current state each time.
 */
#include "RuleEditorFace.hpp"

#include <QUrl>

#include "app/core/AppModel.hpp"
#include "app/core/quick/LinuxSignatureReader.hpp"
#include "app/design/quick/QtValues.hpp"

namespace velmora::screens {
namespace {

// The time comes from the model's clock and only the conversion to local time from the system, so
// the form and the model agree on what "now" is. The model is captured by reference and has to
// outlive the calendar.
LocalCalendar calendarOf(AppModel& model) {
    return LocalCalendar{[&model] { return model.now(); }, LocalCalendar::system().localTime};
}

template <class E>
QString caseText(E value) {
    return toQString(toString(value));
}

// Returns true only when the text names a case of E and that case differs from the field. Unknown
// text leaves the field as it was, and the caller then skips edited().
template <class E>
bool assign(E& field, const QString& text) {
    auto parsed = fromString<E>(toStd(text));
    if (!parsed || *parsed == field) return false;
    field = *parsed;
    return true;
}

}  // namespace

RuleEditorFace::RuleEditorFace(AppModel& model, FirewallRule rule,
                               std::function<void(FirewallRule)> save,
                               std::function<void()> cancel, QObject* parent)
    : QObject(parent),
      model_(model),
      form_(std::move(rule), model.now(), calendarOf(model)),
      save_(std::move(save)),
      cancel_(std::move(cancel)) {}

Date RuleEditorFace::now() const {
    return model_.now();
}

QString RuleEditorFace::title() const {
    return toQString(form_.title(model_.state().policy.rules));
}

QString RuleEditorFace::message() const {
    return toQString(form_.message(now()).value_or(""));
}

QString RuleEditorFace::summary() const {
    return toQString(form_.summary(now()));
}

bool RuleEditorFace::canSave() const {
    // The form's message doubles as the reason it cannot be saved, so a form with any message is
    // held back. The check takes the current time on each call instead of keeping an earlier
    // answer.
    return !busy_ && !form_.message(now());
}

QVariantList RuleEditorFace::appChoices() const {
    QVariantList list;
    for (const auto& choice : form_.appChoices(model_.state().apps))
        list.push_back(QVariantMap{{"key", choice.key ? QVariant(toQString(*choice.key)) : QVariant()},
                                   {"name", toQString(choice.name)}});
    return list;
}

int RuleEditorFace::appIndex() const {
    const auto choices = form_.appChoices(model_.state().apps);
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].key == form_.rule.appKey) return int(i);
    return 0;
}

QString RuleEditorFace::direction() const { return caseText(form_.rule.direction); }
void RuleEditorFace::setDirection(const QString& direction) {
    if (assign(form_.rule.direction, direction)) edited();
}

QVariantList RuleEditorFace::remoteKinds() const {
    QVariantList list;
    for (RemoteKind kind : allCases<RemoteKind>())
        list.push_back(QVariantMap{{"value", caseText(kind)},
                                   {"title", toQString(remoteKindTitle(kind))}});
    return list;
}

// The getter casts the enum value while the setter looks the index up in allCases(), so the two
// agree only as long as that list runs in the order of the enum's values, starting at 0.
int RuleEditorFace::remoteKindIndex() const { return int(form_.remoteKind); }
void RuleEditorFace::setRemoteKindIndex(int index) {
    const auto kinds = allCases<RemoteKind>();
    if (index < 0 || index >= int(kinds.size()) || kinds[std::size_t(index)] == form_.remoteKind)
        return;
    form_.remoteKind = kinds[std::size_t(index)];
    edited();
}

bool RuleEditorFace::showsRemoteText() const { return remoteKindHasText(form_.remoteKind); }
QString RuleEditorFace::remotePlaceholder() const {
    return toQString(remoteKindPlaceholder(form_.remoteKind));
}
QString RuleEditorFace::remoteText() const { return toQString(form_.remoteText); }
void RuleEditorFace::setRemoteText(const QString& text) {
    // A text field writing back what it was just given ends here, so edited() is not called for
    // it.
    if (toStd(text) == form_.remoteText) return;
    form_.remoteText = toStd(text);
    edited();
}
bool RuleEditorFace::showsHostHint() const { return remoteKindShowsHostHint(form_.remoteKind); }
QString RuleEditorFace::hostHint() const { return toQString(screens::hostHint()); }

QString RuleEditorFace::portRowTitle() const { return toQString(form_.portRowTitle()); }
QString RuleEditorFace::portKind() const { return caseText(form_.portKind); }
void RuleEditorFace::setPortKind(const QString& kind) {
    if (assign(form_.portKind, kind)) edited();
}
QString RuleEditorFace::portA() const { return toQString(form_.portA); }
void RuleEditorFace::setPortA(const QString& text) {
    if (toStd(text) == form_.portA) return;
    form_.portA = toStd(text);
    edited();
}
QString RuleEditorFace::portB() const { return toQString(form_.portB); }
void RuleEditorFace::setPortB(const QString& text) {
    if (toStd(text) == form_.portB) return;
    form_.portB = toStd(text);
    edited();
}

QString RuleEditorFace::proto() const { return caseText(form_.rule.proto); }
void RuleEditorFace::setProto(const QString& proto) {
    if (assign(form_.rule.proto, proto)) edited();
}
QString RuleEditorFace::action() const { return caseText(form_.rule.action); }
void RuleEditorFace::setAction(const QString& action) {
    if (assign(form_.rule.action, action)) edited();
}

QVariantList RuleEditorFace::expiryOptions() const {
    QVariantList list;
    for (RuleExpiry choice : form_.expiryChoices())
        list.push_back(QVariantMap{{"value", caseText(choice)},
                                   {"title", toQString(form_.expiryTitle(choice))}});
    return list;
}
QString RuleEditorFace::expiry() const { return caseText(form_.expiry); }
void RuleEditorFace::setExpiry(const QString& expiry) {
    const auto& choices = form_.expiryChoices();
    auto parsed = fromString<RuleExpiry>(toStd(expiry));
    // Being a valid case is not enough: the form must also offer it among its current choices, the
    // same list expiryOptions() shows.
    if (!parsed || std::find(choices.begin(), choices.end(), *parsed) == choices.end()) return;
    if (assign(form_.expiry, expiry)) edited();
}

bool RuleEditorFace::showsNetworks() const { return model_.state().policy.profilesEnabled; }
QVariantList RuleEditorFace::profiles() const {
    QVariantList list;
    for (const auto& profile : model_.state().policy.profiles)
        list.push_back(QVariantMap{{"id", toQString(profile.id)},
                                   {"name", toQString(profile.name)},
                                   {"ticked", form_.profileTicked(profile.id)}});
    return list;
}
QString RuleEditorFace::scopeLine() const { return toQString(form_.scopeLine()); }
QString RuleEditorFace::note() const { return toQString(form_.rule.note); }
void RuleEditorFace::setNote(const QString& note) {
    if (toStd(note) == form_.rule.note) return;
    form_.rule.note = toStd(note);
    edited();
}

void RuleEditorFace::pickApp(int index) {
    const auto choices = form_.appChoices(model_.state().apps);
    // An index outside the list, such as the -1 of a list with nothing chosen, is ignored.
    if (index < 0 || index >= int(choices.size())) return;
    form_.pickApp(choices[std::size_t(index)].key, model_.state().apps);
    edited();
}

void RuleEditorFace::chooseAppFile(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    const QString path = url.isLocalFile() ? url.toLocalFile() : urlOrPath;
    if (path.isEmpty()) return;
    const auto outcome = screens::chooseApp(form_, appIdentityForPickedFile(toStd(path)));
    if (!outcome.toast.empty())
        model_.showToast(outcome.toast, outcome.toastIsDanger ? Tone::danger : Tone::secure);
    // The toast above is shown whether or not the form changed, so a choice that changes nothing
    // can still be explained.
    if (outcome.changed) edited();
}

void RuleEditorFace::setProfileTicked(const QString& profileID, bool ticked) {
    form_.setProfileTicked(toStd(profileID), ticked, model_.state().policy.profiles);
    edited();
}

void RuleEditorFace::save() {
    // Checked again here, so a call that comes while busy or with an incomplete form does nothing.
    // busy_ is not set by saving itself; that is left to setBusy().
    if (!canSave()) return;
    save_(form_.savedRule(now()));
}

void RuleEditorFace::cancel() {
    cancel_();
}

void RuleEditorFace::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    // canSave() depends on busy_, so this counts as an edit although the form is the same.
    edited();
}

}  // namespace velmora::screens
