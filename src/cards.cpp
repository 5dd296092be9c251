// Page assembly: the widget tree of one page.
#include "cards.h"

#include <algorithm>

#include "cards_draw.h"
#include "cards_parts.h"
#include "i18n.h"

namespace ui {

std::string valid_utf8(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* stop = nullptr;
    // g_utf8_validate stops at a NUL, so a NUL also takes the slow path.
    if (g_utf8_validate(p, static_cast<gssize>(text.size()), &stop) && stop == end) return text;
    std::string out;
    out.reserve(text.size() + 8);
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || c == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is no character
            ++p;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        out.append(p, next);
        p = next;
    }
    return out;
}

namespace {

// What a label of that direction shows of `text`: valid UTF-8, and on a
// right-to-left page what rtl_label_text makes of it.
std::string shown_text(const std::string& text, GtkTextDirection dir) {
    std::string t = valid_utf8(text);
    return dir == GTK_TEXT_DIR_RTL ? rtl_label_text(t) : t;
}

// ---- Copies of a selectable label's text ---------------------------------------

// The selected part of the label's text, without the marks shown_text
// added; false when nothing is selected or the part holds no mark (GTK's
// own copy is right then).
bool marked_selection(GtkLabel* label, std::string& out) {
    int from = 0, to = 0;
    if (!gtk_label_get_selection_bounds(label, &from, &to)) return false;
    const char* text = gtk_label_get_text(label);
    std::string part(g_utf8_offset_to_pointer(text, from), g_utf8_offset_to_pointer(text, to));
    out = without_marks(part);
    return out.size() != part.size();
}

// Ctrl+C and the context menu's Copy.
void copy_to_clipboard(GtkLabel* label, gpointer) {
    std::string t;
    if (!marked_selection(label, t)) return;
    gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(label), GDK_SELECTION_CLIPBOARD), t.c_str(),
                           static_cast<gint>(t.size()));
    g_signal_stop_emission_by_name(label, "copy-clipboard");
}

void give_primary(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
    std::string t;
    if (marked_selection(GTK_LABEL(owner), t))
        gtk_selection_data_set_text(data, t.c_str(), static_cast<gint>(t.size()));
}

// Another selection took the primary one: the label lets its selection go,
// as GTK's own owner does (not while the label is being finalized).
void lose_primary(GtkClipboard*, gpointer owner) {
    GtkLabel* label = GTK_LABEL(owner);
    if (!gtk_label_get_selectable(label)) return;
    int cursor = 0;
    g_object_get(label, "cursor-position", &cursor, nullptr);
    gtk_label_select_region(label, cursor, cursor);
}

// A selection made with the mouse becomes the primary selection (middle
// click), which GTK serves from the label's text: it is served without the
// marks instead. Same owner, so GTK keeps the label's selection.
void serve_primary(GObject* object, GParamSpec*, gpointer) {
    GtkLabel* label = GTK_LABEL(object);
    std::string t;
    if (!gtk_widget_has_screen(GTK_WIDGET(label)) || !marked_selection(label, t)) return;
    GtkClipboard* primary = gtk_widget_get_clipboard(GTK_WIDGET(label), GDK_SELECTION_PRIMARY);
    if (gtk_clipboard_get_owner(primary) != object) return;
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    gtk_clipboard_set_with_owner(primary, targets, static_cast<guint>(n), give_primary, lose_primary, object);
    gtk_target_table_free(targets, n);
    gtk_target_list_unref(list);
}

}  // namespace

void set_label_text(GtkWidget* label, const std::string& text) {
    if (!label || !GTK_IS_LABEL(label)) return;
    std::string t = shown_text(text, gtk_widget_get_direction(label));
    if (t != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), t.c_str());
}

void set_tooltip(GtkWidget* w, const std::string& text) {
    gtk_widget_set_tooltip_text(w, shown_text(text, gtk_widget_get_direction(w)).c_str());
}

void make_selectable(GtkWidget* label) {
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    // Selectable labels would take the keyboard focus and show their text
    // selected when the window opens; a mouse still selects them.
    gtk_widget_set_can_focus(label, FALSE);
    g_signal_connect(label, "copy-clipboard", G_CALLBACK(copy_to_clipboard), nullptr);
    g_signal_connect(label, "notify::cursor-position", G_CALLBACK(serve_primary), nullptr);
    g_signal_connect(label, "notify::selection-bound", G_CALLBACK(serve_primary), nullptr);
}

void add_class(GtkWidget* w, const char* style_class) {
    if (style_class) gtk_style_context_add_class(gtk_widget_get_style_context(w), style_class);
}

GtkWidget* text_label(const std::string& text, const char* style_class) {
    GtkWidget* l = gtk_label_new(shown_text(text, gtk_widget_get_default_direction()).c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    add_class(l, style_class);
    return l;
}

GtkWidget* inner_box(GtkOrientation orientation, int spacing) {
    GtkWidget* g = gtk_grid_new();
    gtk_orientable_set_orientation(GTK_ORIENTABLE(g), orientation);
    if (orientation == GTK_ORIENTATION_VERTICAL)
        gtk_grid_set_row_spacing(GTK_GRID(g), spacing);
    else
        gtk_grid_set_column_spacing(GTK_GRID(g), spacing);
    return g;
}

GtkWidget* flow_child(GtkWidget* content) {
    static GtkCssProvider* flat = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, "flowboxchild { padding: 0; }", -1, nullptr);
        return p;
    }();
    GtkWidget* child = gtk_flow_box_child_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(flat),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_set_can_focus(child, FALSE);
    gtk_container_add(GTK_CONTAINER(child), content);
    return child;
}

GtkWidget* tile_flow(guint per_line) {
    GtkWidget* flow = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(flow), TRUE);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), per_line);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(flow), 8);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(flow), 8);
    return flow;
}

namespace {

void pack(GtkWidget* box, GtkWidget* child) { gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0); }

// ---- Headline, selector, stats -------------------------------------------------

void add_headline(GtkWidget* page_box, const probe::Page& page) {
    if (page.headline.empty()) return;
    GtkWidget* block = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* head = text_label(page.headline, "headline");
    make_selectable(head);
    gtk_label_set_line_wrap(GTK_LABEL(head), TRUE);
    pack(block, head);
    if (!page.subline.empty()) {
        GtkWidget* sub = text_label(page.subline, "subline");
        gtk_label_set_line_wrap(GTK_LABEL(sub), TRUE);
        pack(block, sub);
    }
    pack(page_box, block);
}

struct SelectCtx {
    SelectorChanged fn;
    gpointer data;
    const probe::Selector* sel;
};

// A picked entry, handed to the shell once the combo box's handler is over.
struct Choice {
    SelectorChanged fn;
    gpointer data;
    int value;
};

gboolean deliver_choice(gpointer data) {
    auto* c = static_cast<Choice*>(data);
    c->fn(c->data, c->value);
    return G_SOURCE_REMOVE;
}

void free_choice(gpointer data) { delete static_cast<Choice*>(data); }

void on_combo_changed(GtkComboBox* combo, gpointer data) {
    auto* sc = static_cast<SelectCtx*>(data);
    int i = gtk_combo_box_get_active(combo);
    if (i < 0 || i >= static_cast<int>(sc->sel->values.size()) || i == sc->sel->selected) return;
    // The shell re-collects and rebuilds every page, this combo box included:
    // not from inside its own handler.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_choice, new Choice{sc->fn, sc->data, sc->sel->values[i]},
                    free_choice);
}

void free_select_ctx(gpointer data, GClosure*) { delete static_cast<SelectCtx*>(data); }

void add_selector(GtkWidget* page_box, const probe::Selector& sel, SelectorChanged on_select, gpointer data) {
    if (sel.options.empty() || !on_select) return;
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* label = text_label(sel.label, "row-name");
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    pack(row, label);
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const std::string& o : sel.options)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), valid_utf8(o).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), sel.selected);
    g_signal_connect_data(combo, "changed", G_CALLBACK(on_combo_changed), new SelectCtx{on_select, data, &sel},
                          free_select_ctx, GConnectFlags(0));
    pack(row, combo);
    pack(page_box, row);
}

GtkWidget* stat_tile(const probe::Stat& s, Context& ctx) {
    GtkWidget* tile = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    add_class(tile, "stat");
    gtk_widget_set_size_request(tile, 132, -1);
    GtkWidget* line = inner_box(GTK_ORIENTATION_HORIZONTAL, 3);
    gtk_widget_set_halign(line, GTK_ALIGN_START);
    gtk_grid_set_row_baseline_position(GTK_GRID(line), 0, GTK_BASELINE_POSITION_BOTTOM);
    GtkWidget* value = text_label(s.value, "stat-value");
    gtk_widget_set_valign(value, GTK_ALIGN_BASELINE);
    gtk_container_add(GTK_CONTAINER(line), value);
    if (!s.unit.empty()) {
        GtkWidget* unit = text_label(s.unit, "stat-unit");
        gtk_widget_set_valign(unit, GTK_ALIGN_BASELINE);
        gtk_container_add(GTK_CONTAINER(line), unit);
    }
    pack(tile, line);
    GtkWidget* label = text_label(s.label, "stat-label");
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    pack(tile, label);
    if (!s.live.empty()) ctx.live_stats.emplace_back(&s, value);
    return tile;
}

// The tiles stand in one line of equal tiles while the page is wide enough,
// and wrap into further lines when it is not (large text, narrow window).
void add_stats(GtkWidget* page_box, const probe::Page& page, Context& ctx) {
    if (page.stats.empty()) return;
    GtkWidget* row = tile_flow(static_cast<guint>(page.stats.size()));
    gtk_widget_set_halign(row, GTK_ALIGN_START);
    for (const probe::Stat& s : page.stats) {
        gtk_flow_box_insert(GTK_FLOW_BOX(row), flow_child(stat_tile(s, ctx)), -1);
    }
    pack(page_box, row);
}

// ---- Cards -------------------------------------------------------------------------

// The frame every card stands in; hands back the body its content goes into.
GtkWidget* card_frame(const probe::Card& c, GtkWidget** body_out) {
    GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    add_class(frame, "card");
    gtk_widget_set_valign(frame, GTK_ALIGN_START);
    GtkWidget* header = inner_box(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* title = text_label(c.title, "card-title");
    gtk_widget_set_valign(title, GTK_ALIGN_BASELINE);
    gtk_container_add(GTK_CONTAINER(header), title);
    if (!c.subtitle.empty()) {
        GtkWidget* sub = text_label(c.subtitle, "dim-text");
        gtk_label_set_ellipsize(GTK_LABEL(sub), PANGO_ELLIPSIZE_END);
        gtk_widget_set_hexpand(sub, TRUE);
        gtk_widget_set_valign(sub, GTK_ALIGN_BASELINE);
        gtk_container_add(GTK_CONTAINER(header), sub);
    }
    pack(frame, header);
    GtkWidget* body = inner_box(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_top(body, 8);
    gtk_box_pack_start(GTK_BOX(frame), body, TRUE, TRUE, 0);
    *body_out = body;
    return frame;
}

// Appends a child to a card body, as wide as the body.
void body_add(GtkWidget* body, GtkWidget* child) {
    gtk_widget_set_hexpand(child, TRUE);
    gtk_container_add(GTK_CONTAINER(body), child);
}

void body_add_rows(GtkWidget* body, const probe::Card& c, Context& ctx, ClickedHandler on_elevate,
                   gpointer elevate_data, int margin_top) {
    GtkWidget* grid = rows_grid(c, ctx, on_elevate, elevate_data);
    gtk_widget_set_margin_top(grid, margin_top);
    if (c.wide)
        gtk_container_add(GTK_CONTAINER(body), grid);  // start-aligned, not stretched
    else
        body_add(body, grid);
}

// A drawn card the tick repaints (redraw_live_areas).
GtkWidget* live_card(const probe::Card& c, Context& ctx, HeightRule::Kind kind) {
    GtkWidget* area = drawing_card(c, ctx, kind);
    ctx.live_areas.push_back({&c, area, {}});
    return area;
}

GtkWidget* build_card(const probe::Card& c, Context& ctx, ClickedHandler on_elevate, gpointer elevate_data) {
    GtkWidget* body = nullptr;
    GtkWidget* frame = card_frame(c, &body);
    using K = HeightRule::Kind;
    switch (c.kind) {
        case probe::CardKind::Rows: body_add_rows(body, c, ctx, on_elevate, elevate_data, 0); break;
        case probe::CardKind::Chips: body_add(body, drawing_card(c, ctx, K::Chips)); break;
        case probe::CardKind::Caches: body_add(body, drawing_card(c, ctx, K::Caches)); break;
        case probe::CardKind::Cores: body_add(body, live_card(c, ctx, K::Cores)); break;
        case probe::CardKind::Slots:
            if (!c.slots.empty()) body_add(body, slots_flow(c));
            if (!c.rows.empty()) body_add_rows(body, c, ctx, on_elevate, elevate_data, c.slots.empty() ? 0 : 8);
            break;
        case probe::CardKind::Vulns: body_add(body, drawing_card(c, ctx, K::Vulns)); break;
        case probe::CardKind::Usage:
            body_add(body, live_card(c, ctx, K::Usage));
            if (!c.rows.empty()) body_add_rows(body, c, ctx, on_elevate, elevate_data, 6);
            break;
        case probe::CardKind::Diagram: body_add(body, live_card(c, ctx, K::Diagram)); break;
    }
    if (!c.hint.empty()) {
        GtkWidget* hint = text_label(c.hint, "dim-text");
        gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(hint), 60);
        gtk_widget_set_margin_top(hint, 6);
        gtk_widget_set_halign(hint, GTK_ALIGN_START);
        gtk_container_add(GTK_CONTAINER(body), hint);
        if (on_elevate && c.hint_elevates) {
            GtkWidget* button = gtk_button_new_with_label(tr("menu.elevate_short"));
            gtk_widget_set_halign(button, GTK_ALIGN_START);
            gtk_widget_set_margin_top(button, 6);
            g_signal_connect(button, "clicked", G_CALLBACK(on_elevate), elevate_data);
            gtk_container_add(GTK_CONTAINER(body), button);
        }
    }
    return frame;
}

// ---- Scroll place ---------------------------------------------------------------

// One adjustment on its way to a wanted value; owned by the adjustment.
struct ScrollTarget {
    double want = 0;
    bool setting = false;  // the value is being set from here
};

const char* const SCROLL_TARGET = "corvella-scroll-target";

void scroll_done(GtkAdjustment* adj, ScrollTarget* t) {
    g_signal_handlers_disconnect_by_data(adj, t);
    g_object_set_data(G_OBJECT(adj), SCROLL_TARGET, nullptr);  // frees t
}

// "changed": the content or the view changed size; go as far as it allows.
void scroll_reach(GtkAdjustment* adj, gpointer data) {
    auto* t = static_cast<ScrollTarget*>(data);
    const double room = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    if (room <= gtk_adjustment_get_lower(adj)) return;  // not laid out yet
    t->setting = true;
    gtk_adjustment_set_value(adj, std::min(t->want, room));
    t->setting = false;
    if (gtk_adjustment_get_value(adj) >= t->want) scroll_done(adj, t);
}

// "value-changed" from elsewhere: the reader scrolled, unless GTK only
// held the value inside a content that shrank.
void scroll_moved(GtkAdjustment* adj, gpointer data) {
    auto* t = static_cast<ScrollTarget*>(data);
    if (t->setting) return;
    const double room = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    if (gtk_adjustment_get_value(adj) != std::max(room, gtk_adjustment_get_lower(adj))) scroll_done(adj, t);
}

void scroll_to(GtkAdjustment* adj, double want) {
    if (!adj || want <= 0) return;
    auto* t = new ScrollTarget{want, false};
    g_object_set_data_full(G_OBJECT(adj), SCROLL_TARGET, t, [](gpointer d) { delete static_cast<ScrollTarget*>(d); });
    g_signal_connect(adj, "changed", G_CALLBACK(scroll_reach), t);
    g_signal_connect(adj, "value-changed", G_CALLBACK(scroll_moved), t);
    scroll_reach(adj, t);  // when it stands, if ever, somewhere already
}

}  // namespace

ScrollPlace scroll_place(GtkWidget* page) {
    if (!page || !GTK_IS_SCROLLED_WINDOW(page)) return {};
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(page);
    return {gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(sw)),
            gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(sw))};
}

void keep_scroll_place(GtkWidget* page, const ScrollPlace& place) {
    if (!page || !GTK_IS_SCROLLED_WINDOW(page)) return;
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(page);
    scroll_to(gtk_scrolled_window_get_hadjustment(sw), place.x);
    scroll_to(gtk_scrolled_window_get_vadjustment(sw), place.y);
}

GtkWidget* build_page(probe::Page& page, Context& ctx, ClickedHandler on_elevate, gpointer elevate_data,
                      SelectorChanged on_select, gpointer select_data) {
    GtkWidget* page_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    add_class(page_box, "page");
    add_headline(page_box, page);
    add_selector(page_box, page.selector, on_select, select_data);
    add_stats(page_box, page, ctx);

    Columns* group = nullptr;
    GtkWidget* group_box = nullptr;
    for (const probe::Card& c : page.cards) {
        if (c.empty()) continue;
        GtkWidget* frame = build_card(c, ctx, on_elevate, elevate_data);
        if (c.wide) {
            if (group) columns_close(group_box, group);
            group = nullptr;
            pack(page_box, frame);
            continue;
        }
        if (!group) {
            group = columns_new(&group_box);
            pack(page_box, group_box);
        }
        columns_add(group, frame, estimate_height(c));
    }
    if (group) columns_close(group_box, group);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), page_box);
    return scrolled;
}

}  // namespace ui
