/*
 * Builds the fallback answers: a failed command carrying the unreachable message, and a
 * default-constructed history result.
 */
#include "app/core/FilterLink.hpp"

namespace velmora {

CommandResult unreachableCommandResult() {
    CommandResult result;
    result.ok = false;
    result.message = kExtensionUnreachableMessage;
    return result;
}

HistoryResult emptyHistoryResult() { return HistoryResult{}; }

}  // namespace velmora
