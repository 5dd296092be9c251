#include "probe.h"

#include <utility>

namespace probe {

Row::Row(std::string name_, std::string value_, std::string note_, bool locked_, std::string live_,
         std::string extra_)
    : name(std::move(name_)),
      value(std::move(value_)),
      note(std::move(note_)),
      locked(locked_),
      live(std::move(live_)),
      extra(std::move(extra_)) {}

bool Card::empty() const {
    return rows.empty() && chips.empty() && caches.empty() && cores.empty() && slots.empty() &&
           usage.empty() && diagram.children.empty() && hint.empty();
}

}  // namespace probe
