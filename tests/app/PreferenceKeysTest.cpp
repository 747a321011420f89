// The preference key table: every key with its type and registered default, on the in-memory
// store (the settings-file store has its own test in the Qt face's tests).
#include <gtest/gtest.h>

#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"

namespace velmora {
namespace {

TEST(PreferenceKeys, TheTableHoldsEveryKeyWithItsTypeAndDefault) {
    using T = PreferenceType;
    struct Case {
        const char* key;
        T type;
        // Empty means that no default is registered, which isn't the same as a default of false or
        // of empty text.
        std::optional<PreferenceValue> defaultValue;
    };
    const Case cases[] = {
        {"fw.onboarded", T::boolean, std::nullopt},
        {"fw.pendingNewAppMode", T::text, std::nullopt},
        {"fw.notify.newApps", T::boolean, true},
        {"fw.notify.blocked", T::boolean, false},
        {"fw.notify.killSwitch", T::boolean, true},
        {"fw.dns.lastCheck", T::real, std::nullopt},
        {"fw.dns.etag", T::text, std::nullopt},
        {"fw.dns.version", T::integer, std::nullopt},
        {"fw.dns.notices", T::text, std::nullopt},
        {"fw.dns.sha.ads_trackers", T::text, std::nullopt},
        {"vl.style", T::text, std::string("glass")},
        {"vl.accent", T::text, std::string("frost")},
        {"vl.popoverStyle", T::text, std::string("follow")},
    };
    for (const auto& c : cases) {
        // Names the key in a failure message, as the cases share the same lines.
        SCOPED_TRACE(c.key);
        const PreferenceKey* entry = preferenceKey(c.key);
        // Ends the test on a missing key, because the next lines read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, c.type);
        EXPECT_EQ(entry->defaultValue, c.defaultValue);
    }
    EXPECT_EQ(preferenceKey("fw.dns.sha."), nullptr);  // the family's start names no list
    EXPECT_EQ(preferenceKey("fw.unknown"), nullptr);
    EXPECT_EQ(dnsDigestKey("telemetry"), "fw.dns.sha.telemetry");
}

// A read looks at the stored value first and at the registered default only if nothing is stored.
// A stored value of another type reads as absent and still hides the default.
TEST(PreferenceKeys, DefaultsAnswerUntilSetAndAnotherTypeReadsAsAbsent) {
    InMemoryPreferenceStore store;
    registerPreferenceDefaults(store);
    EXPECT_EQ(store.boolValue("fw.notify.newApps"), true);
    EXPECT_EQ(store.boolValue("fw.notify.blocked"), false);
    EXPECT_EQ(store.stringValue("vl.style"), "glass");
    // Without a default, a key never set can be told from one set to false.
    EXPECT_EQ(store.boolValue("fw.onboarded"), std::nullopt);
    EXPECT_FALSE(store.contains("vl.style"));  // a default is never written

    // Written as std::string so that the value is held as text, the type the key is read with.
    store.set("vl.style", std::string("signal"));
    EXPECT_EQ(store.stringValue("vl.style"), "signal");
    store.set("fw.notify.newApps", std::string("yes"));
    // The text "yes" is neither converted to true nor passed over for the default, which is also
    // true.
    EXPECT_EQ(store.boolValue("fw.notify.newApps"), std::nullopt);
    // Removing the stored text is what brings the default back into view.
    store.remove("fw.notify.newApps");
    EXPECT_EQ(store.boolValue("fw.notify.newApps"), true);
}

}  // namespace
}  // namespace velmora
