#pragma once
// The rules screen's state and actions for QML (element "RulesScreenFace", one per shown
// screen): search text, action filter, the precedence panel, the rows, the editor sheet, the
// reset and replace confirmations, and the rules file's export and import. Every change goes
// to the service through the app model; the rows follow the model's policy.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "RuleEditorFace.hpp"
#include "RulesListModel.hpp"

namespace velmora {
class QuickAppModel;
}

namespace velmora::screens {

class RulesScreenFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    // "" for every action, else "allow", "ask" or "block".
    Q_PROPERTY(QString actionFilter READ actionFilter WRITE setActionFilter NOTIFY filterChanged)
    Q_PROPERTY(bool showPrecedence READ showPrecedence WRITE setShowPrecedence
                   NOTIFY showPrecedenceChanged)
    Q_PROPERTY(QString precedenceToggleText READ precedenceToggleText
                   NOTIFY showPrecedenceChanged)
    Q_PROPERTY(QStringList precedenceLines READ precedenceLines CONSTANT)
    Q_PROPERTY(QString precedenceFootnote READ precedenceFootnote CONSTANT)
    Q_PROPERTY(velmora::screens::RulesListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    Q_PROPERTY(velmora::screens::RuleEditorFace* editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(QString resetTitle READ resetTitle CONSTANT)
    Q_PROPERTY(QString resetMessage READ resetMessage NOTIFY rowsChanged)
    Q_PROPERTY(bool hasPendingImport READ hasPendingImport NOTIFY pendingImportChanged)
    Q_PROPERTY(QString replaceTitle READ replaceTitle CONSTANT)
    Q_PROPERTY(QString replaceMessage READ replaceMessage NOTIFY pendingImportChanged)
    Q_PROPERTY(QString replaceButton READ replaceButton NOTIFY pendingImportChanged)
    // The save dialog's proposal: the file name in the user's documents folder, as a URL.
    Q_PROPERTY(QString exportProposal READ exportProposal CONSTANT)

  public:
    explicit RulesScreenFace(QObject* parent = nullptr);
    // The face over a given model (tests); QML's uses the shared AppModel.
    explicit RulesScreenFace(QuickAppModel& model, QObject* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    QString actionFilter() const;
    void setActionFilter(const QString& filter);
    bool showPrecedence() const { return showPrecedence_; }
    void setShowPrecedence(bool show);
    QString precedenceToggleText() const;
    QStringList precedenceLines() const;
    QString precedenceFootnote() const;
    RulesListModel* rows() { return &rows_; }
    bool empty() const { return rows_.rowCount() == 0; }
    QString emptyText() const;
    RuleEditorFace* editor() const { return editor_; }
    QString resetTitle() const;
    QString resetMessage() const;
    bool hasPendingImport() const { return pendingImport_.has_value(); }
    QString replaceTitle() const;
    QString replaceMessage() const;
    QString replaceButton() const;
    QString exportProposal() const;

    Q_INVOKABLE void setRuleEnabled(const QString& ruleID, bool enabled);
    Q_INVOKABLE void deleteRule(const QString& ruleID);
    Q_INVOKABLE void addRule();
    Q_INVOKABLE void editRule(const QString& ruleID);
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void confirmImport();
    Q_INVOKABLE void dropImport();
    // The rules file at a local file URL (or path) the dialogs gave.
    Q_INVOKABLE void exportTo(const QString& urlOrPath);
    Q_INVOKABLE void importFrom(const QString& urlOrPath);
    // Takes a "new rule for this app" request of the model, if one waits.
    Q_INVOKABLE void takeNewRuleRequest();

    const std::vector<FirewallRule>* pendingImport() const {
        return pendingImport_ ? &*pendingImport_ : nullptr;
    }

  signals:
    void filterChanged();
    void showPrecedenceChanged();
    void rowsChanged();
    void editorChanged();
    void pendingImportChanged();

  private:
    AppModel& core() const;
    void refreshRows();
    void openEditor(FirewallRule rule);
    void closeEditor();
    void saveFromEditor(FirewallRule rule);
    std::optional<FirewallRule> ruleWithID(const QString& ruleID) const;

    QuickAppModel& model_;
    std::string query_;
    std::optional<RuleAction> actionFilter_;
    bool showPrecedence_ = true;
    RulesListModel rows_;
    QPointer<RuleEditorFace> editor_;
    std::optional<std::vector<FirewallRule>> pendingImport_;
};

}  // namespace velmora::screens
