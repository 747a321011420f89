#pragma once
// The export's file: written to a temporary file beside the destination and moved into place
// on commit (QSaveFile), so a failed export leaves any file already there as it was.

#include <QSaveFile>
#include <QString>

#include "app/screens/history-settings/HistoryScreen.hpp"

namespace velmora {

class HistoryExportFile final : public HistoryExportTarget {
  public:
    explicit HistoryExportFile(const QString& path);
    ~HistoryExportFile() override;

    bool write(std::string_view chunk) override;
    bool commit() override;
    std::string errorText() const override;

  private:
    bool open();

    QSaveFile file_;
    bool opened_ = false;
    bool failed_ = false;
};

}  // namespace velmora
