#pragma once
// A settings screen over a connected model on the in-memory link, with every command the
// connection sent answered, and the login item's in-memory twin.

#include "app/screens/history-settings/SettingsPresenter.hpp"
#include "support/ModelHarness.hpp"

namespace velmora::testing {

struct SettingsHarness : ModelHarness {
    SettingsHarness() {
        connectWith(fixtures::snapshot());
        answerAll();
        extensions.log.clear();
        screen = std::make_unique<SettingsPresenter>(*model, loginItem);
    }
    void answerAll() {
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
    template <class Case>
    std::vector<Case> sent() const {
        std::vector<Case> out;
        for (const auto& call : link.commands) {
            if (auto* c = std::get_if<Case>(&call.command.value)) out.push_back(*c);
        }
        return out;
    }

    InMemoryLoginItem loginItem;
    std::unique_ptr<SettingsPresenter> screen;
};

}  // namespace velmora::testing
