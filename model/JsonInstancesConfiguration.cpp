// The compiled coder instances of one group of model types (see model/Json.hpp).
#include "model/Json.hpp"

VELMORA_JSON_INSTANTIATE(VELMORA_JSON_TYPES_CONFIGURATION)
