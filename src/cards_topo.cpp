// The topology diagram card: the topology tree as nested boxes.
#include "cards_draw.h"

namespace ui {

// STUB until the topology diagram lands: nothing drawn, no height.
Drawing layout_topo(const probe::Card&, const Context&, PangoLayout*, double) { return {}; }

}  // namespace ui
