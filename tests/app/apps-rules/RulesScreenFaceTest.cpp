// The rules screen's face over the model on the in-memory link: the rows follow the policy by
// rows, the switch and delete send their commands, a failed save keeps the editor and its
// input, a new-rule request opens the editor, and the rules file goes through the file system.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "RulesTestSupport.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/apps-rules/quick/RulesScreenFace.hpp"
#include "support/ModelHarness.hpp"

namespace velmora::screens {
namespace {

using namespace testing;
using velmora::testing::ModelHarness;

// Connects a model to a policy of three rules and one known app, then builds the face on top. Each
// member refers to the ones declared before it, and members are destroyed in reverse, so the order
// harness, quick, face, tester must stay.
class RulesScreenFaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts without fixture apps, so "k", added below, is the only key a new-rule request can
        // find.
        FilterSnapshot snapshot = velmora::testing::fixtures::snapshot({.apps = 0});
        auto builtIn = rule(RuleAction::allow, RemoteMatch::host("builtin.example"), 500);
        builtIn.provenance = RuleProvenance::builtIn;
        snapshot.policy.rules = {builtIn,
                                 rule(RuleAction::block, RemoteMatch::host("a.example"), 10),
                                 rule(RuleAction::allow, RemoteMatch::host("b.example"), 20)};
        snapshot.apps.push_back(otherApp("k", "Firefox"));
        // The snapshot goes in before the face exists, so the tests start with its rows in place.
        harness.connectWith(snapshot);
        quick = std::make_unique<QuickAppModel>(*harness.model);
        face = std::make_unique<RulesScreenFace>(*quick);
        // Fatal mode stops the test at the first row signal that breaks Qt's model rules, whatever
        // the test itself checks.
        tester = std::make_unique<QAbstractItemModelTester>(
            face->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // The command the face sent last, answered with `result`.
    FilterCommand answerLast(CommandResult result) {
        // Needs a command that is still waiting. It is taken off the link before the reply, so a
        // command sent in response can't be mistaken for it. The run afterwards lets the model
        // handle the result before the caller looks at the state.
        EXPECT_FALSE(harness.link.commands.empty());
        auto sent = std::move(harness.link.commands.back());
        harness.link.commands.pop_back();
        sent.reply(result);
        harness.run();
        return sent.command;
    }
    // Reads the id through the model role, as a view would, so tests can name a rule by its
    // visible position.
    QString rowID(int row) const {
        return face->rows()->data(face->rows()->index(row), RulesListModel::RuleIDRole).toString();
    }

    ModelHarness harness;
    std::unique_ptr<QuickAppModel> quick;
    std::unique_ptr<RulesScreenFace> face;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RulesScreenFaceTest, RowsFollowThePolicyAndTheFilter) {
    ASSERT_EQ(face->rows()->rowCount(), 3);
    // Attached after the first fill, so it counts only resets caused by the filter and query
    // changes below.
    QSignalSpy resets(face->rows(), &QAbstractItemModel::modelReset);
    face->setActionFilter("block");
    EXPECT_EQ(face->rows()->rowCount(), 1);
    face->setActionFilter("");
    // Matches b.example in spite of the letter case, but not builtin.example, which doesn't
    // contain "b.example".
    face->setQuery("B.EXAMPLE");
    EXPECT_EQ(face->rows()->rowCount(), 1);
    face->setQuery("nothing");
    EXPECT_TRUE(face->empty());
    EXPECT_EQ(face->emptyText(), "No rules match.");
    face->setQuery("");
    EXPECT_EQ(resets.count(), 0);  // updated by rows, never reset

    // The switch sends the rule with `enabled` flipped, quietly.
    const QString id = rowID(0);
    // Row 0 is the block rule for a.example: both host rules are equally specific and block sorts
    // before allow, although the built-in and b.example rules are also hosts.
    face->setRuleEnabled(id, false);
    auto sent = answerLast(harness.ok());
    auto* upsert = std::get_if<FilterCommand::UpsertRule>(&sent.value);
    ASSERT_NE(upsert, nullptr);
    EXPECT_FALSE(upsert->rule.enabled);
    EXPECT_EQ(upsert->rule.id.string(), id.toStdString());
    face->deleteRule(id);
    sent = answerLast(harness.ok());
    EXPECT_TRUE(std::holds_alternative<FilterCommand::DeleteRule>(sent.value));
    EXPECT_FALSE(harness.state().toast);
}

TEST_F(RulesScreenFaceTest, AFailedSaveKeepsTheEditorAndItsInput) {
    face->addRule();
    ASSERT_NE(face->editor(), nullptr);
    // The index is the enum's numeric value, so the choices must keep the order of RemoteKind.
    face->editor()->setRemoteKindIndex(int(RemoteKind::host));
    face->editor()->setRemoteText("typed.example");
    face->editor()->save();
    // Until the reply arrives the editor is busy and can't save, which keeps one edit from being
    // sent twice.
    EXPECT_TRUE(face->editor()->busy());
    EXPECT_FALSE(face->editor()->canSave());
    answerLast(harness.failed("The disk is full."));
    ASSERT_NE(face->editor(), nullptr);
    EXPECT_FALSE(face->editor()->busy());
    EXPECT_EQ(face->editor()->remoteText(), "typed.example");
    ASSERT_TRUE(harness.state().toast);
    EXPECT_EQ(harness.state().toast->message, "The disk is full.");

    // Nothing is typed again: the second save relies on the input that survived the failure.
    face->editor()->save();
    answerLast(harness.ok());
    // Delivers pending Qt events first, so the check sees the editor's final state.
    QCoreApplication::processEvents();
    EXPECT_EQ(face->editor(), nullptr);
}

TEST_F(RulesScreenFaceTest, ANewRuleRequestOpensThePrefilledEditor) {
    // A request for an unknown app opens nothing, matching newRuleForApp(), which returns no rule
    // for such a key.
    harness.model->requestNewRule("unknown");
    EXPECT_EQ(face->editor(), nullptr);
    harness.model->requestNewRule("k");
    ASSERT_NE(face->editor(), nullptr);
    EXPECT_EQ(face->editor()->title(), "New rule");
    EXPECT_EQ(face->editor()->form().rule.appKey, "k");
    EXPECT_EQ(face->editor()->action(), "block");
    // The request is cleared once used, so it can't open a second editor later.
    EXPECT_FALSE(harness.state().newRuleForApp);  // taken
}

TEST_F(RulesScreenFaceTest, ExportThenImportOffersTheReplace) {
    QTemporaryDir folder;
    const QString path = folder.filePath("rules.json");
    face->exportTo(path);
    ASSERT_TRUE(harness.state().toast);
    // The policy holds three rules; the built-in one is not exported, which leaves two. The import
    // below therefore offers two as well.
    EXPECT_EQ(harness.state().toast->message, "Exported 2 rules.");
    face->importFrom(path);
    ASSERT_TRUE(face->hasPendingImport());
    EXPECT_EQ(face->replaceMessage(), "Your 2 current rules will be replaced. Settings aren't changed.");
    EXPECT_EQ(face->replaceButton(), "Replace with 2 imported rules");
    // The pending import is dropped as soon as it is confirmed, before the command is answered.
    face->confirmImport();
    EXPECT_FALSE(face->hasPendingImport());
    auto sent = answerLast(harness.ok("Imported 2 rules."));
    auto* replace = std::get_if<FilterCommand::ReplaceRules>(&sent.value);
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->rules.size(), 2u);
    EXPECT_EQ(replace->provenance, RuleProvenance::imported);

    // A file that is not one is refused with a toast; a missing file ends silently.
    QFile bad(folder.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
    bad.close();
    face->importFrom(bad.fileName());
    EXPECT_EQ(harness.state().toast->message, "That isn't a VelmoraVPN Firewall rules file.");
    EXPECT_FALSE(face->hasPendingImport());
    // Compares ids instead of messages, so a new toast with the same text would be noticed too.
    const auto toastBefore = harness.state().toast->id;
    face->importFrom(folder.filePath("missing.json"));
    EXPECT_EQ(harness.state().toast->id, toastBefore);

    // A folder that does not exist cannot take the file.
    face->exportTo(folder.filePath("no/such/folder/rules.json"));
    // A search allowed to match only at position 0 is a starts-with test. The rest of the message
    // is the system's reason and may vary.
    EXPECT_EQ(harness.state().toast->message.rfind("Couldn't save the file: ", 0), 0u);
}

}  // namespace
}  // namespace velmora::screens
