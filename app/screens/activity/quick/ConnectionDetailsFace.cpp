/*
 * Follows the app model's selected connection and serves it to QML as plain strings, lists and
 * maps. A change of the records or of the selection runs refresh, which copies the record, derives
 * the look from it and announces both with one signal. The getters read that copy and look, not
 * the model. The actions go the other way, handing the record to runDetailsAction on the core
 * model.
 */
#include "ConnectionDetailsFace.hpp"

#include "app/core/quick/ModelValues.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/ConnectionsCommands.hpp"

namespace velmora {

ConnectionDetailsFace::ConnectionDetailsFace(QObject* parent) : QObject(parent) {}

QObject* ConnectionDetailsFace::appModel() const { return model_.data(); }

void ConnectionDetailsFace::setAppModel(QObject* model) {
    // qobject_cast gives null for an object of another type, which then detaches the face as a
    // null model would.
    setModel(qobject_cast<QuickAppModel*>(model));
}

void ConnectionDetailsFace::setModel(QuickAppModel* model) {
    if (model_ == model) return;
    // Cuts every connection from the old model to this face; otherwise its changes would go on
    // triggering refresh.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &QuickAppModel::connectionsChanged, this, &ConnectionDetailsFace::refresh);
        connect(model_, &QuickAppModel::selectedConnectionChanged, this,
                &ConnectionDetailsFace::refresh);
    }
    emit appModelChanged();
    refresh();
}

void ConnectionDetailsFace::refresh() {
    // Cleared first, so a missing model, an empty selection and an ID no longer among the records
    // all end with present() false.
    record_.reset();
    if (model_) {
        const AppModel& core = model_->core();
        const AppState& s = core.state();
        if (s.selectedConnection) {
            const auto at = s.connections.find(*s.selectedConnection);
            if (at != s.connections.end()) record_ = at->second;
        }
        // The current time goes in with the record, so a look is only as fresh as the last
        // refresh.
        if (record_) look_ = connectionDetails(*record_, core.now());
    }
    // Without a record the last look stays, so the pane leaves showing what it showed.
    emit lookChanged();
}

QString ConnectionDetailsFace::appName() const { return qs(look_.appName); }
QString ConnectionDetailsFace::appPath() const { return qs(look_.path); }
QString ConnectionDetailsFace::bundlePath() const {
    // Read from the record and not from the look, so it turns empty as soon as the record is gone.
    return record_ && record_->bundlePath ? qs(*record_->bundlePath) : QString();
}
QString ConnectionDetailsFace::signerText() const { return qs(look_.signerText); }
QString ConnectionDetailsFace::direction() const {
    // The fallback keeps a valid direction text for QML while no record is held.
    return record_ ? qs(toString(record_->direction)) : QStringLiteral("outbound");
}
QString ConnectionDetailsFace::verdict() const {
    return record_ ? qs(toString(record_->verdict)) : QStringLiteral("allowed");
}
QString ConnectionDetailsFace::reason() const { return qs(look_.reason); }
QString ConnectionDetailsFace::destinationButton() const { return qs(look_.destinationButton); }
QString ConnectionDetailsFace::directionButton() const { return qs(look_.directionButton); }
QString ConnectionDetailsFace::appsLink() const { return qs(look_.appsLink); }

QVariantList ConnectionDetailsFace::rows() const {
    QVariantList out;
    for (const ConnectionDetailRow& row : look_.rows) {
        QVariantMap map{{QStringLiteral("label"), qs(row.label)},
                        {QStringLiteral("value"), qs(row.value)}};
        // The key is added only for a row with a tone; in QML a missing key reads as undefined.
        if (row.tone) map.insert(QStringLiteral("tone"), qs(caseName(*row.tone)));
        out.push_back(map);
    }
    return out;
}

QVariantMap ConnectionDetailsFace::texts() const {
    return {{QStringLiteral("why"), qs(kDetailsWhy)},
            {QStringLiteral("actions"), qs(kDetailsActionsLabel)},
            {QStringLiteral("note"), qs(kDetailsNote)},
            {QStringLiteral("path"), qs(kDetailsPathLabel)},
            {QStringLiteral("close"), qs(kDetailsCloseLabel)},
            {QStringLiteral("closed"), qs(kDetailsClosedChip)}};
}

void ConnectionDetailsFace::destinationAction() {
    if (model_ && record_) runDetailsAction(model_->core(), *record_, DetailsAction::destination);
}

void ConnectionDetailsFace::blockDirection() {
    if (model_ && record_)
        runDetailsAction(model_->core(), *record_, DetailsAction::blockDirection);
}

void ConnectionDetailsFace::openInApps() {
    if (!model_ || !record_) return;
    const ConnectionRecord record = *record_;  // the section change may end this face
    runDetailsAction(model_->core(), record, DetailsAction::openInApps);
}

void ConnectionDetailsFace::close() {
    // Only the model's selection is cleared here; the record is dropped by refresh when the model
    // signals the change.
    if (model_) model_->core().setSelectedConnection(std::nullopt);
}

}  // namespace velmora
