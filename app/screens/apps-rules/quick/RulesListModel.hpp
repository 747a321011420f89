#pragma once
// The rules screen's rows: one per visible rule, in listing order, updated by rows (moves,
// inserts, removals, changed data) as the visible list changes.
#include <QAbstractListModel>
#include <vector>

#include "filter/engine/UntilText.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"

namespace velmora::screens {

class RulesListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        RuleIDRole = Qt::UserRole + 1,
        ActionRole,
        SummaryRole,
        DetailRole,
        ProvenanceRole,
        RuleEnabledRole,
        ShowsIconRole,
        AppPathRole,
        BundlePathRole,
    };

    explicit RulesListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `rules` (already in listing order).
    void update(std::vector<FirewallRule> rules, const std::vector<NetworkProfile>& profiles,
                const LocalCalendar& calendar);
    const std::vector<FirewallRule>& rules() const { return rows_; }

  private:
    struct Texts {
        std::string detail;
        friend bool operator==(const Texts&, const Texts&) = default;
    };
    std::vector<FirewallRule> rows_;
    std::vector<Texts> texts_;
};

}  // namespace velmora::screens
