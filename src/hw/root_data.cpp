#include "hw/root_data.h"

namespace hw {

RootData& RootData::instance() {
    static RootData data;
    return data;
}

}  // namespace hw
