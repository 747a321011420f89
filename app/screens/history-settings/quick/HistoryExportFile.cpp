/*
 * Writes an export through a QSaveFile opened on first use, and refuses to commit once a step has
 * failed, so a partial export does not replace the destination.
 */
#include "app/screens/history-settings/quick/HistoryExportFile.hpp"

namespace velmora {

HistoryExportFile::HistoryExportFile(const QString& path) : file_(path) {}

HistoryExportFile::~HistoryExportFile() {
    if (opened_) file_.cancelWriting();  // never committed: the temporary file goes
}

bool HistoryExportFile::open() {
    // A failed open is remembered and not tried again.
    if (opened_ || failed_) return opened_;
    if (file_.fileName().isEmpty() || !file_.open(QIODevice::WriteOnly)) {
        failed_ = true;
        return false;
    }
    opened_ = true;
    return true;
}

bool HistoryExportFile::write(std::string_view chunk) {
    if (!open()) return false;
    const auto size = static_cast<qint64>(chunk.size());
    // A short write counts as a failure too.
    if (file_.write(chunk.data(), size) != size) {
        failed_ = true;
        return false;
    }
    return true;
}

bool HistoryExportFile::commit() {
    // Opens the file if nothing was written, so an empty export still produces a file.
    if (!open() || failed_) return false;
    // Cleared first, so the destructor does not cancel after a commit.
    opened_ = false;
    if (!file_.commit()) {
        failed_ = true;
        return false;
    }
    return true;
}

std::string HistoryExportFile::errorText() const {
    if (file_.fileName().isEmpty()) return "No file was chosen.";
    QString text = file_.errorString();
    if (text.isEmpty()) text = QStringLiteral("Unknown error");
    return text.toStdString();
}

}  // namespace velmora
