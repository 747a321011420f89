/*
 * Serves the visible firewall rules to a list view and turns each new list into row-level changes.
 * update() edits two parallel vectors, the rules and their prepared detail texts, and data() reads
 * both at the same row. They must therefore change together, between the matching begin and end
 * calls. Rows are matched by rule id, which relies on an id appearing only once in the incoming
 * list.
 */
#include "RulesListModel.hpp"

#include <algorithm>

#include "app/design/quick/QtValues.hpp"
#include "app/screens/apps-rules/RulesList.hpp"

namespace velmora::screens {

int RulesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RulesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FirewallRule& rule = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case RuleIDRole:
            return toQString(rule.id.string());
        case ActionRole:
            return toQString(toString(rule.action));
        case SummaryRole:
            return toQString(rule.summary());
        case DetailRole:
            // Prepared in update(), so wording that depends on the time or the profiles stays as
            // it is until the next update.
            return toQString(texts_[static_cast<std::size_t>(index.row())].detail);
        case ProvenanceRole:
            return toQString(provenanceLabel(rule.provenance));
        case RuleEnabledRole:
            return rule.enabled;
        case ShowsIconRole:
            return showsAppIcon(rule);
        case AppPathRole:
            // A rule without an app path gives an empty string here, and the bundle lookup below
            // starts from the same fallback.
            return toQString(rule.appPath.value_or(""));
        case BundlePathRole:
            return toQString(enclosingAppBundle(rule.appPath.value_or("")).value_or(""));
    }
    return {};
}

QHash<int, QByteArray> RulesListModel::roleNames() const {
    return {{RuleIDRole, "ruleID"},         {ActionRole, "action"},
            {SummaryRole, "summary"},       {DetailRole, "detail"},
            {ProvenanceRole, "provenance"}, {RuleEnabledRole, "ruleEnabled"},
            {ShowsIconRole, "showsIcon"},   {AppPathRole, "appPath"},
            {BundlePathRole, "bundlePath"}};
}

// Example: rows A B C D and new rules D B E. Going from the end, C and then A are removed, leaving
// B D. Target 0 finds D at 1 and moves it up, target 1 finds B in place, and target 2 finds no E
// and inserts it.
void RulesListModel::update(std::vector<FirewallRule> rules,
                            const std::vector<NetworkProfile>& profiles,
                            const LocalCalendar& calendar) {
    // Rows whose rule left the list go first, then each target position is filled by moving
    // the rule's row there or inserting it; rows that stay but read differently are changed.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
        const UUID id = rows_[std::size_t(row)].id;
        const bool kept = std::any_of(rules.begin(), rules.end(),
                                      [&](const FirewallRule& r) { return r.id == id; });
        if (kept) continue;
        // Going from the last row down keeps the positions still to be visited valid after each
        // erase.
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        texts_.erase(texts_.begin() + row);
        endRemoveRows();
    }
    for (std::size_t target = 0; target < rules.size(); ++target) {
        const FirewallRule& wanted = rules[target];
        Texts texts{ruleDetailLine(wanted, profiles, calendar)};
        // Positions before target are already final, so the search starts here and a match can
        // only be at target or below it.
        std::size_t at = target;
        while (at < rows_.size() && rows_[at].id != wanted.id) ++at;
        if (at == rows_.size()) {
            beginInsertRows({}, int(target), int(target));
            rows_.insert(rows_.begin() + std::ptrdiff_t(target), wanted);
            texts_.insert(texts_.begin() + std::ptrdiff_t(target), std::move(texts));
            endInsertRows();
            continue;
        }
        if (at != target) {
            // The row always moves up (at > target), so target is also the destination Qt expects;
            // a downward move would need the position after the new place.
            beginMoveRows({}, int(at), int(at), {}, int(target));
            auto row = std::move(rows_[at]);
            auto rowTexts = std::move(texts_[at]);
            rows_.erase(rows_.begin() + std::ptrdiff_t(at));
            texts_.erase(texts_.begin() + std::ptrdiff_t(at));
            rows_.insert(rows_.begin() + std::ptrdiff_t(target), std::move(row));
            texts_.insert(texts_.begin() + std::ptrdiff_t(target), std::move(rowTexts));
            endMoveRows();
        }
        // Runs for moved rows too, since a rule can change place and content at once. The texts
        // are compared separately because a renamed profile or a later time can alter the line
        // while the rule stays equal.
        if (!(rows_[target] == wanted) || !(texts_[target] == texts)) {
            rows_[target] = wanted;
            texts_[target] = std::move(texts);
            const QModelIndex changed = index(int(target));
            emit dataChanged(changed, changed);
        }
    }
}

}  // namespace velmora::screens
