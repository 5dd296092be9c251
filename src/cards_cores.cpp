// The cores card: one tile per logical processor.
#include "cards_draw.h"

namespace ui {

// STUB until the cores card lands: nothing drawn, no height.
Drawing layout_cores(const probe::Card&, const Context&, PangoLayout*, double) { return {}; }

}  // namespace ui
