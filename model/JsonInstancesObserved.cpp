// The compiled coder instances of one group of model types (see model/Json.hpp).
#include "model/Json.hpp"

namespace velmora::json {

#define VELMORA_JSON_INSTANCE(T)              \
    template std::string encode<T>(const T&); \
    template T decode<T>(std::string_view);
VELMORA_JSON_TYPES_OBSERVED(VELMORA_JSON_INSTANCE)

}  // namespace velmora::json
