/*
 * Presents the selected connection to the inspector pane and runs the pane's actions. Its state is
 * a copy of the record and a look computed from that copy, both renewed by refresh when the model
 * reports new records or another selection. An empty record means there is nothing to inspect, and
 * the three record actions then do nothing. Closing only asks the model to clear its selection.
 */
#include "ConnectionInspectorFace.hpp"

#include "app/core/quick/ModelValues.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/ConnectionsCommands.hpp"

namespace velmora {

ConnectionInspectorFace::ConnectionInspectorFace(QObject* parent) : QObject(parent) {}

QObject* ConnectionInspectorFace::appModel() const { return model_.data(); }

void ConnectionInspectorFace::setAppModel(QObject* model) {
    setModel(qobject_cast<QuickAppModel*>(model));
}

void ConnectionInspectorFace::setModel(QuickAppModel* model) {
    // Setting the same model again must not connect a second time, or refresh would run twice for
    // one change.
    if (model_ == model) return;
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &QuickAppModel::connectionsChanged, this, &ConnectionInspectorFace::refresh);
        connect(model_, &QuickAppModel::selectedConnectionChanged, this,
                &ConnectionInspectorFace::refresh);
    }
    // Announced before refresh, so a listener on this signal still sees the record and look of the
    // former model; lookChanged follows with the new ones.
    emit appModelChanged();
    refresh();
}

void ConnectionInspectorFace::refresh() {
    // Starting from no record makes each early way out below, from a missing model to an unknown
    // ID, leave the face without one.
    record_.reset();
    if (model_) {
        const AppModel& core = model_->core();
        const AppState& s = core.state();
        if (s.selectedConnection) {
            const auto at = s.connections.find(*s.selectedConnection);
            // Copied out of the map, so the getters do not depend on the entry staying there.
            if (at != s.connections.end()) record_ = at->second;
        }
        if (record_) look_ = connectionInspectorLook(*record_, core.now());
    }
    // Without a record the last look stays, so the pane leaves showing what it showed.
    emit lookChanged();
}

QString ConnectionInspectorFace::appName() const { return qs(look_.appName); }
QString ConnectionInspectorFace::appPath() const { return qs(look_.path); }
QString ConnectionInspectorFace::bundlePath() const {
    // An absent record and a record without a bundle path both give an empty string.
    return record_ && record_->bundlePath ? qs(*record_->bundlePath) : QString();
}
QString ConnectionInspectorFace::signerText() const { return qs(look_.signerText); }
QString ConnectionInspectorFace::direction() const {
    return record_ ? qs(toString(record_->direction)) : QStringLiteral("outbound");
}
QString ConnectionInspectorFace::verdict() const {
    // Without a record the text is a fixed stand-by and says nothing of the connection shown last;
    // the look's own fields do keep their old values.
    return record_ ? qs(toString(record_->verdict)) : QStringLiteral("allowed");
}
QString ConnectionInspectorFace::reason() const { return qs(look_.reason); }
QString ConnectionInspectorFace::destinationButton() const { return qs(look_.destinationButton); }
QString ConnectionInspectorFace::directionButton() const { return qs(look_.directionButton); }
QString ConnectionInspectorFace::appsLink() const { return qs(look_.appsLink); }

QVariantList ConnectionInspectorFace::rows() const {
    QVariantList out;
    for (const InspectorDetailRow& row : look_.rows) {
        QVariantMap map{{QStringLiteral("label"), qs(row.label)},
                        {QStringLiteral("value"), qs(row.value)}};
        // The tone travels as its case name, and a row without one has just label and value.
        if (row.tone) map.insert(QStringLiteral("tone"), qs(caseName(*row.tone)));
        out.push_back(map);
    }
    return out;
}

QVariantMap ConnectionInspectorFace::texts() const {
    return {{QStringLiteral("why"), qs(kInspectorWhy)},
            {QStringLiteral("actions"), qs(kInspectorActionsLabel)},
            {QStringLiteral("note"), qs(kInspectorNote)},
            {QStringLiteral("path"), qs(kInspectorPathLabel)},
            {QStringLiteral("close"), qs(kInspectorCloseLabel)},
            {QStringLiteral("closed"), qs(kInspectorClosedChip)}};
}

void ConnectionInspectorFace::destinationAction() {
    // Both are checked because a call can come from QML when no model is set or no record is
    // selected.
    if (model_ && record_) runInspectorAction(model_->core(), *record_, InspectorAction::destination);
}

void ConnectionInspectorFace::blockDirection() {
    if (model_ && record_)
        runInspectorAction(model_->core(), *record_, InspectorAction::blockDirection);
}

void ConnectionInspectorFace::openInApps() {
    if (!model_ || !record_) return;
    const ConnectionRecord record = *record_;  // the section change may end this face
    runInspectorAction(model_->core(), record, InspectorAction::openInApps);
}

void ConnectionInspectorFace::close() {
    // Needs no record, and leaves the local copy alone until selectedConnectionChanged brings
    // refresh.
    if (model_) model_->core().setSelectedConnection(std::nullopt);
}

}  // namespace velmora
