/*
 * Presents the DNS screen to Qt as properties, row models and callable actions. Reads come from
 * the app model's state, from the attached blocklist manager and from the DNSScreen, which holds
 * the typed text and filters; edits are passed to that DNSScreen. Model signals lead to refresh or
 * refreshLookups, which rebuild their rows and then emit changed. Model and lists are attached
 * separately and either may be absent, so the getters have a fallback value and the actions do
 * nothing without a screen.
 */
#include "DNSScreenFace.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "FaceSetup.hpp"
#include "FaceValues.hpp"
#include "app/core/DerivedViews.hpp"

namespace velmora::protection {

DNSScreenFace::DNSScreenFace(QObject* parent)
    : QObject(parent),
      ownLists_({"key", "domain", "kind", "until", "removeLabel"}, "key"),
      lookups_({"id", "time", "name", "detail", "status", "blocked"}, "id") {}

DNSScreenFace::~DNSScreenFace() = default;

void DNSScreenFace::setModel(QObject* object) {
    const bool attached = attachScreen(
        this, model_, object, screen_,
        [this](AppModel& core) {
            return std::make_unique<DNSScreen>(core, [this](bool force) {
                // Reads lists_ when the check is asked for, not when the screen is made, so the
                // lists may be attached or replaced after the model.
                if (lists_) lists_->check(force);
            });
        },
        {&QuickAppModel::policyChanged, &QuickAppModel::dnsChanged,
         &QuickAppModel::countersChanged, &QuickAppModel::vpnChanged,
         &QuickAppModel::networkChanged, &QuickAppModel::dnsProxyEnabledChanged},
        &DNSScreenFace::refresh);
    if (!attached) return;
    if (model_) {
        // New lookups have their own connection, so they rebuild the lookup rows without
        // rebuilding the user's own lists.
        connect(model_, &QuickAppModel::dnsEventsChanged, this, &DNSScreenFace::refreshLookups);
    }
    // Runs without a model too, which empties the rows left from the previous one.
    refreshLookups();
}

void DNSScreenFace::setLists(QObject* object) {
    // An object of another type becomes null here, and so detaches the current lists just as null
    // does.
    auto* lists = qobject_cast<QuickBlocklistManager*>(object);
    if (lists == lists_) return;
    // Drops the old manager's connections first; otherwise its changes would still be announced
    // through this object.
    if (lists_) disconnect(lists_, nullptr, this, nullptr);
    lists_ = lists;
    if (lists_) connect(lists_, &QuickBlocklistManager::changed, this, &DNSScreenFace::changed);
    emit listsChanged();
    // The status rows, update button and last error are read from the lists, so they have to be
    // read again.
    emit changed();
}

const AppState* DNSScreenFace::state() const { return stateOf(model_); }

BlocklistState DNSScreenFace::blocklistState() const {
    // Without a manager the default state stands in, so updateLabel and lastError need no check of
    // their own.
    if (!lists_) return {};
    return {lists_->updating(), lists_->lastCheckDate(), lists_->lastErrorText()};
}

QVariantMap DNSScreenFace::texts() const {
    return {
        {"subtitle", qstr(dnsTexts::subtitle())},
        {"statusTitle", qstr(dnsTexts::statusTitle())},
        {"proxyNote", qstr(dnsTexts::proxyNote())},
        {"bypassTitle", qstr(dnsTexts::bypassTitle())},
        {"bypassSubtitle", qstr(dnsTexts::bypassSubtitle())},
        {"bannerTitle", qstr(dnsTexts::bannerTitle())},
        {"bannerMessage", qstr(dnsTexts::bannerMessage())},
        {"listsNote", qstr(listTexts::note)},
        {"listsEmpty", qstr(listTexts::empty)},
        {"lookupsNote", qstr(listTexts::lookupsNote)},
    };
}

bool DNSScreenFace::filteringOn() const {
    return state() && state()->policy.dns.enabled;
}
QString DNSScreenFace::statusLabel() const {
    return state() ? qstr(dnsStatusLabel(*state())) : QString();
}
QString DNSScreenFace::statusTone() const {
    // With no state the tone is a warning, so a missing model does not look like working
    // protection.
    return toneName(state() ? dnsStatusTone(*state()) : Tone::warning);
}
bool DNSScreenFace::askAgainShown() const {
    return state() && dnsAskAgainShown(*state());
}

QVariantList DNSScreenFace::statusRows() const {
    if (!state()) return {};
    return dataRows(dnsStatusRows(*state(), blocklistState(), model_->core().now()));
}

QVariantList DNSScreenFace::categoryRows() const {
    QVariantList out;
    if (!state()) return out;
    for (const CategoryRow& row : dnsCategoryRows(*state())) {
        out << QVariantMap{{"id", qstr(row.id)},
                           {"title", qstr(row.title)},
                           {"subtitle", qstr(row.subtitle)},
                           {"on", row.on},
                           {"last", row.last}};
    }
    return out;
}

QString DNSScreenFace::updateLabel() const {
    return qstr(updateButtonLabel(blocklistState()));
}
bool DNSScreenFace::updateEnabled() const {
    return state() && updateButtonEnabled(*state(), blocklistState());
}
QString DNSScreenFace::lastError() const {
    const auto error = blocklistState().lastError;
    return error ? qstr(*error) : QString();
}
bool DNSScreenFace::blockBypass() const {
    return state() && state()->policy.dns.blockBypass;
}

bool DNSScreenFace::listsEmpty() const {
    // Counts as empty without a model; otherwise both the block list and the allow list have to be
    // empty.
    return !state() ||
           (state()->policy.dns.blockList.empty() && state()->policy.dns.allowList.empty());
}

QString DNSScreenFace::lookupsEmptyText() const {
    // The namespace is spelled out because this method has the same name and would hide the free
    // function.
    return qstr(protection::lookupsEmptyText(state() && dnsFilteringWanted(state()->policy)));
}

void DNSScreenFace::setOnlyBlocked(bool on) {
    // An unchanged value returns early, so writing the same value back from a binding sets off no
    // further signals.
    if (!screen_ || screen_->onlyBlocked == on) return;
    screen_->onlyBlocked = on;
    emit viewStateChanged();
    refreshLookups();
}

QString DNSScreenFace::query() const {
    return screen_ ? qstr(screen_->query) : QString();
}
void DNSScreenFace::setQuery(const QString& query) {
    if (!screen_ || qstr(screen_->query) == query) return;
    screen_->query = query.toStdString();
    emit viewStateChanged();
    // The query filters the lookup rows, so they are rebuilt at once. setNewDomain has no such
    // step, as its text filters nothing.
    refreshLookups();
}

QString DNSScreenFace::newDomain() const {
    return screen_ ? qstr(screen_->newDomain) : QString();
}
void DNSScreenFace::setNewDomain(const QString& text) {
    if (!screen_ || qstr(screen_->newDomain) == text) return;
    screen_->newDomain = text.toStdString();
    emit viewStateChanged();
}

QString DNSScreenFace::addTo() const {
    return qstr(rawValue(screen_ ? screen_->addTo : ListKind::block));
}
void DNSScreenFace::setAddTo(const QString& kind) {
    const auto parsed = listKind(kind.toStdString());
    // An unknown kind is ignored and the earlier choice stays.
    if (!screen_ || !parsed || *parsed == screen_->addTo) return;
    screen_->addTo = *parsed;
    emit viewStateChanged();
}

void DNSScreenFace::setFilteringOn(bool on) {
    if (screen_) screen_->setFilteringOn(on);
}
void DNSScreenFace::setCategory(const QString& id, bool on) {
    if (screen_) screen_->setCategory(id.toStdString(), on);
}
void DNSScreenFace::setBlockBypass(bool on) {
    if (screen_) screen_->setBlockBypass(on);
}
void DNSScreenFace::askAgain() {
    if (screen_) screen_->askAgain();
}
void DNSScreenFace::updateNow() {
    if (screen_) screen_->updateNow();
}

void DNSScreenFace::addDomain() {
    if (!screen_) return;
    // The screen may change the typed text itself while adding, so the text is compared before and
    // after and the signal is sent only for a real change.
    const std::string before = screen_->newDomain;
    screen_->addDomain();
    if (screen_->newDomain != before) emit viewStateChanged();
}

void DNSScreenFace::removeEntry(const QString& domain, const QString& kind) {
    // The kind is needed with the domain, as the same domain can stand in both lists.
    const auto parsed = listKind(kind.toStdString());
    if (screen_ && parsed) screen_->removeEntry(domain.toStdString(), *parsed);
}

std::optional<DNSEvent> DNSScreenFace::event(const QString& id) const {
    // Searches the events held now and returns a copy. An event that has left the list since its
    // row was drawn gives nothing, and both the menu and its actions then do nothing.
    if (!state()) return std::nullopt;
    for (const DNSEvent& e : state()->dnsEvents) {
        if (qstr(e.id.string()) == id) return e;
    }
    return std::nullopt;
}

QVariantList DNSScreenFace::lookupMenu(const QString& id) const {
    QVariantList out;
    const auto found = event(id);
    if (!found) return out;
    // Indexed by the number of the item's action, so the order must follow that enum: action 1
    // gives "allowForHour", which runLookupAction turns into an allow entry with its last argument
    // true. A new action needs a name here and a branch there.
    static const char* const names[] = {"allow", "allowForHour", "block", "copy"};
    for (const LookupMenuItem& item : protection::lookupMenu(*found)) {
        out << QVariantMap{{"title", qstr(item.title)},
                           {"action", QString::fromLatin1(names[static_cast<int>(item.action)])}};
    }
    return out;
}

void DNSScreenFace::runLookupAction(const QString& id, const QString& action) {
    const auto found = event(id);
    if (!found || !screen_) return;
    if (action == QLatin1String("allow")) {
        screen_->addFromLookup(found->name, ListKind::allow, false);
    } else if (action == QLatin1String("allowForHour")) {
        screen_->addFromLookup(found->name, ListKind::allow, true);
    } else if (action == QLatin1String("block")) {
        screen_->addFromLookup(found->name, ListKind::block, false);
    } else if (action == QLatin1String("copy")) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(qstr(found->name));
        }
    }
}

void DNSScreenFace::refresh() {
    QList<QVariantMap> rows;
    if (state()) {
        // The services must supply a calendar whenever a model is attached, since it is
        // dereferenced here.
        const auto& calendar = *model_->core().services().calendar;
        for (const OwnListRow& row : ownListRows(state()->policy.dns, calendar)) {
            rows << QVariantMap{
                {"key", qstr(rawValue(row.kind)) + QLatin1Char(':') + qstr(row.domain)},
                {"domain", qstr(row.domain)},
                {"kind", qstr(rawValue(row.kind))},
                {"until", qstr(row.until)},
                {"removeLabel", QStringLiteral("Remove ") + qstr(row.domain)}};
        }
    }
    // Set outside the test, so losing the model clears the rows.
    ownLists_.setRows(rows);
    emit changed();
}

void DNSScreenFace::refreshLookups() {
    QList<QVariantMap> rows;
    // The screen is needed as well as the state, because the filter and the query live in it.
    if (state() && screen_) {
        for (const DNSEvent& e :
             visibleLookups(state()->dnsEvents, screen_->onlyBlocked, screen_->query)) {
            const LookupRow row = lookupRow(e);
            rows << QVariantMap{{"id", qstr(row.id)},         {"time", qstr(row.time)},
                                {"name", qstr(row.name)},     {"detail", qstr(row.detail)},
                                {"status", qstr(row.status)}, {"blocked", row.blocked}};
        }
    }
    lookups_.setRows(rows);
    emit changed();
}

}  // namespace velmora::protection
