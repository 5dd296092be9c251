#include "hw/root_data.h"

namespace hw {

RootData& RootData::instance() {
    static RootData data;
    return data;
}

// STUB until the privileged collection lands: nothing collected, no text.
void RootData::collect_as_root() {}
std::string RootData::serialize() const { return std::string(); }

}  // namespace hw
