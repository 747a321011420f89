/*
 * Turns the app model's apps into rows for QML, narrowed by the search text and the filter kept
 * here. A change of model, query or filter, or a signal from the model, runs refresh(), which
 * fills the rows and then works out the empty-list line and the detail key from the same filtered
 * list. A click only passes the selection to the model; the rows follow when the model signals it
 * back.
 */
#include "AppsScreenFace.hpp"

#include "app/core/quick/ModelValues.hpp"

namespace velmora {
namespace {

// Builds the value names from the prefix: "out" gives outMark, outColor and outSpoken. They have
// to equal the role names in the constructor.
void putMark(QVariantMap& values, const char* prefix, const PermissionMark& mark) {
    const QString p = QString::fromLatin1(prefix);
    values.insert(p + "Mark", qs(mark.mark));
    values.insert(p + "Color", qs(mark.color));
    values.insert(p + "Spoken", qs(mark.spoken));
}

}  // namespace

AppsScreenFace::AppsScreenFace(QObject* parent)
    : QObject(parent),
      apps_({"name", "badge", "badgeColor", "subtitle", "path", "bundlePath", "selected",
             "outMark", "outColor", "outSpoken", "inMark", "inColor", "inSpoken"},
            "key", this) {}

void AppsScreenFace::setAppModel(QObject* appModel) {
    auto* model = qobject_cast<QuickAppModel*>(appModel);
    if (model == source_) return;
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = model;
    if (source_) {
        for (auto signal : {&QuickAppModel::appsChanged, &QuickAppModel::policyChanged,
                            &QuickAppModel::selectedAppChanged, &QuickAppModel::derivedChanged}) {
            connect(source_, signal, this, &AppsScreenFace::refresh);
        }
    }
    emit appModelChanged();
    refresh();
}

void AppsScreenFace::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit stateChanged();
    refresh();
}

void AppsScreenFace::setFilter(const QString& filter) {
    const auto value = fromString<AppFilter>(filter.toStdString());
    // Text that names no filter leaves the current one in place.
    if (!value || *value == filter_) return;
    filter_ = *value;
    emit stateChanged();
    refresh();
}

QVariantList AppsScreenFace::filterOptions() const {
    QVariantList out;
    for (const AppFilterOption& option : appFilterOptions()) {
        out.append(QVariantMap{{"value", qs(toString(option.value))}, {"title", qs(option.title)}});
    }
    return out;
}

void AppsScreenFace::select(const QString& appKey) {
    if (!source_ || appKey.isEmpty()) return;
    AppModel& model = source_->core();
    if (model.state().selectedApp == appKey.toStdString()) return;
    model.setSelectedApp(appKey.toStdString());
}

void AppsScreenFace::refresh() {
    if (!source_) return;
    const AppModel& model = source_->core();
    const AppState& state = model.state();
    const Date now = model.now();
    const std::vector<AppProfile> listed = filteredApps(state, query_.toStdString(), filter_);
    QList<QVariantMap> rows;
    rows.reserve(listed.size());
    for (const AppProfile& app : listed) {
        const AppRowTexts texts = appRowTexts(model, app, now);
        QVariantMap values{
            {"key", qs(app.key())},
            {"name", qs(texts.name)},
            {"badge", texts.badge ? qs(*texts.badge) : QString()},
            {"badgeColor", qs(texts.badgeColor)},
            {"subtitle", qs(texts.subtitle)},
            {"path", qs(app.identity.path)},
            {"bundlePath", app.identity.bundlePath ? qs(*app.identity.bundlePath) : QString()},
            {"selected", state.selectedApp == app.key()},
        };
        putMark(values, "out", texts.outbound);
        putMark(values, "in", texts.inbound);
        rows.push_back(std::move(values));
    }
    apps_.setRows(rows);
    const QString empty = listed.empty() ? qs(appsEmptyText(state)) : QString();
    // The filtered list counts here as well as the state, so a new search or filter can change the
    // detail key without a new selection.
    const auto key = detailAppKey(state, listed);
    const QString detail = key ? qs(*key) : QString();
    // The model's tick brings refresh() here every second, so the signal is held back unless one
    // of the two texts differs. The rows are already set when it is sent.
    if (empty != emptyText_ || detail != detailKey_) {
        emptyText_ = empty;
        detailKey_ = detail;
        emit listChanged();
    }
}

}  // namespace velmora
