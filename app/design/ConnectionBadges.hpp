#pragma once
// What the direction badge, the verdict chip and the route label say about one connection.
// QML hands the shared model's case names ("outbound", "blocked", "localNetwork", "tunnel");
// those overloads read them with the model's own names and share the rules below.
#include <optional>
#include <string_view>

#include "app/design/Tone.hpp"
#include "app/design/VLIcon.hpp"
#include "app/design/VLTheme.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/FlowVocabulary.hpp"

namespace velmora {

struct VLDirectionBadgeLook {
    VLIcon icon;
    std::string_view text;
    std::string_view accessibilityLabel;
    VLRgba color;
    bool monoFont;  // "JetBrains Mono" 10 medium, else "Inter" 11 semibold
    double fontSize;
    VLFontWeight weight;
};

VLDirectionBadgeLook directionBadgeLook(FlowDirection direction, bool compact,
                                        const VLTheme& theme);
// An unknown name is drawn as outbound.
VLDirectionBadgeLook directionBadgeLook(std::string_view direction, bool compact,
                                        const VLTheme& theme);

struct VLVerdictChipLook {
    std::string_view label;
    Tone tone;
    bool tinted;
};

VLVerdictChipLook verdictChipLook(Verdict verdict);
std::optional<VLVerdictChipLook> verdictChipLook(std::string_view verdict);

struct VLRouteLook {
    std::string_view text;
    VLRgba dot;
};

// Decided by scope first, by route only for internet and unknown scopes.
VLRouteLook routeLabelLook(NetScope scope, RouteKind route);
inline VLRouteLook routeLabelLook(const ConnectionRecord& record) {
    return routeLabelLook(record.scope, record.route);
}
// Unknown names count as the unknown scope or route.
VLRouteLook routeLabelLook(std::string_view scope, std::string_view route);

}  // namespace velmora
