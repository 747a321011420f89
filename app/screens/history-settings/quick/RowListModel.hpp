#pragma once
// A list model over a vector of plain rows whose replacement is told to views row by row: rows
// that are new at the top are inserted there, rows that left the top are removed, rows whose
// texts changed get dataChanged, and the tail grows or shrinks. A reload that prepends newer
// rows therefore moves nothing that a view already shows.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace velmora {

template <class Row>
class RowListModel : public QAbstractListModel {
  public:
    using Role = std::pair<QByteArray, std::function<QVariant(const Row&)>>;
    // Whether two rows show the same item (the same event, the same app).
    using SameItem = std::function<bool(const Row&, const Row&)>;

    RowListModel(std::vector<Role> roles, SameItem sameItem, QObject* parent = nullptr)
        : QAbstractListModel(parent), roles_(std::move(roles)), sameItem_(std::move(sameItem)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const int r = index.row();
        const int column = role - Qt::UserRole;
        if (r < 0 || r >= rowCount() || column < 0 || column >= static_cast<int>(roles_.size()))
            return {};
        return roles_[static_cast<std::size_t>(column)].second(rows_[static_cast<std::size_t>(r)]);
    }
    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (std::size_t i = 0; i < roles_.size(); ++i)
            names.insert(Qt::UserRole + static_cast<int>(i), roles_[i].first);
        return names;
    }

    const std::vector<Row>& rows() const { return rows_; }

    void replace(std::vector<Row> next) {
        alignTop(next);
        const std::size_t overlap = std::min(rows_.size(), next.size());
        std::size_t first = overlap;
        for (std::size_t i = 0; i <= overlap; ++i) {
            const bool differs = i < overlap && !(rows_[i] == next[i]);
            if (differs) {
                rows_[i] = std::move(next[i]);
                if (first == overlap) first = i;
            } else if (first != overlap) {
                emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i) - 1));
                first = overlap;
            }
        }
        if (rows_.size() > next.size()) {
            beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(rows_.size()) - 1);
            rows_.resize(next.size());
            endRemoveRows();
        } else if (next.size() > rows_.size()) {
            const int from = static_cast<int>(rows_.size());
            beginInsertRows({}, from, static_cast<int>(next.size()) - 1);
            for (std::size_t i = rows_.size(); i < next.size(); ++i)
                rows_.push_back(std::move(next[i]));
            endInsertRows();
        }
    }

    // Tells views that every row's roles may have changed (a value they read from elsewhere).
    void refreshAll() {
        if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
    }

  private:
    // Inserts the rows that are new above the old first row, or removes the old rows above
    // the new first row, so that the lists line up from the top.
    void alignTop(std::vector<Row>& next) {
        if (rows_.empty() || next.empty() || sameItem_(next.front(), rows_.front())) return;
        for (std::size_t k = 1; k < next.size(); ++k) {
            if (!sameItem_(next[k], rows_.front())) continue;
            beginInsertRows({}, 0, static_cast<int>(k) - 1);
            rows_.insert(rows_.begin(), next.begin(), next.begin() + static_cast<long>(k));
            endInsertRows();
            return;
        }
        for (std::size_t j = 1; j < rows_.size(); ++j) {
            if (!sameItem_(rows_[j], next.front())) continue;
            beginRemoveRows({}, 0, static_cast<int>(j) - 1);
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<long>(j));
            endRemoveRows();
            return;
        }
    }

    std::vector<Role> roles_;
    SameItem sameItem_;
    std::vector<Row> rows_;
};

}  // namespace velmora
