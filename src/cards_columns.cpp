// Column groups: consecutive narrow cards of a page stand in columns of
// equal width that follow the page width, balanced by height.
#include <algorithm>

#include "cards_parts.h"

namespace ui {

int estimate_height(const probe::Card& card) {
    int h = 34;
    h += 22 * static_cast<int>(card.rows.size());
    h += 34 * static_cast<int>(card.caches.size());
    h += 10 * static_cast<int>(card.chips.size());
    h += 40 * static_cast<int>(card.slots.size());
    for (const probe::UsageBar& u : card.usage)
        if (u.total != 0) h += 42;
    if (!card.hint.empty()) h += 40;
    return h;
}

int fit_columns(int width, int colw, int cards) {
    if (colw < 1) colw = 1;
    int n = (width - PAGE_INSET + COLUMN_GAP) / (colw + COLUMN_GAP);
    return std::max(1, std::min(n, cards));
}

int column_min_width(int natural, int minimum, int n) {
    return n <= 1 ? std::max(minimum, 1) : std::max(natural, MIN_COLUMN);
}

int wanted_columns(int width, int colw, int cards, int current, int margin) {
    int now = fit_columns(width, colw, cards);
    if (current < 1 || now <= current) return now;
    int roomy = fit_columns(width - std::max(margin, 0), colw, cards);
    return roomy > current ? roomy : current;
}

std::vector<std::vector<int>> pack_columns(const std::vector<int>& heights, int n) {
    n = std::max(n, 1);
    std::vector<int> order(heights.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return heights[a] > heights[b]; });
    std::vector<std::vector<int>> cols(n);
    std::vector<long> filled(n, 0);
    for (int card : order) {
        int best = 0;
        for (int c = 1; c < n; ++c)
            if (filled[c] < filled[best]) best = c;
        cols[best].push_back(card);
        filled[best] += heights[card];
    }
    return cols;
}

int on_allocation(PackState& st, int width, int colw, int cards, int margin) {
    int target = wanted_columns(width, colw, cards, st.current, margin);
    if (target != st.current) return target;
    if (st.remeasured >= 2) return 0;
    ++st.remeasured;
    st.current = -1;
    return target;
}

// ---- The widgets ------------------------------------------------------------------

struct Columns {
    std::vector<GtkWidget*> cards;  // card frames in page order, one reference each
    std::vector<int> weights;       // estimated heights, parallel to cards
    int colw = 0;                   // smallest column width of the last fill; 0 before it
    int avail = 0;                  // page width at the last allocation; 0 before it
    PackState pack;
    guint pending = 0;              // idle re-pack, 0 when none
    int pending_n = 0;              // its column count (the last allocation's)
};

namespace {

// The widest natural and minimum widths of the group's cards.
struct Widths {
    int natural = 0;
    int minimum = 0;
};
Widths card_widths(const std::vector<GtkWidget*>& cards) {
    Widths w;
    for (GtkWidget* c : cards) {
        int min = 0, nat = 0;
        gtk_widget_get_preferred_width(c, &min, &nat);
        w.natural = std::max(w.natural, nat);
        w.minimum = std::max(w.minimum, min);
    }
    return w;
}

// The narrowest column the group's cards allow: their widest natural
// width, at least MIN_COLUMN.
int content_width(const std::vector<GtkWidget*>& cards) { return std::max(card_widths(cards).natural, MIN_COLUMN); }

// The card's natural height at the column width, or the estimate while
// GTK has none worth the name.
int measured_height(GtkWidget* card, int colw, int fallback) {
    int nat = 0;
    gtk_widget_get_preferred_height_for_width(card, colw, nullptr, &nat);
    return nat < 21 ? fallback : nat;
}

void cancel_pending(Columns* st) {
    if (st->pending) g_source_remove(st->pending);
    st->pending = 0;
}

void columns_free(gpointer data, GClosure*) {
    auto* st = static_cast<Columns*>(data);
    cancel_pending(st);
    for (GtkWidget* c : st->cards) g_object_unref(c);
    delete st;
}

void columns_fill(GtkWidget* box, Columns* st, int n) {
    GList* cols = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* l = cols; l; l = l->next) {
        GtkWidget* col = GTK_WIDGET(l->data);
        GList* kids = gtk_container_get_children(GTK_CONTAINER(col));
        for (GList* k = kids; k; k = k->next) gtk_container_remove(GTK_CONTAINER(col), GTK_WIDGET(k->data));
        g_list_free(kids);
        gtk_container_remove(GTK_CONTAINER(box), col);
    }
    g_list_free(cols);

    n = std::max(n, 1);
    Widths widths = card_widths(st->cards);
    st->colw = column_min_width(widths.natural, widths.minimum, n);
    std::vector<GtkWidget*> columns;
    for (int i = 0; i < n; ++i) {
        GtkWidget* col = gtk_box_new(GTK_ORIENTATION_VERTICAL, COLUMN_GAP);
        gtk_widget_set_valign(col, GTK_ALIGN_START);
        gtk_widget_set_size_request(col, st->colw, -1);
        gtk_box_pack_start(GTK_BOX(box), col, TRUE, TRUE, 0);
        columns.push_back(col);
    }
    // Heights at the width the columns will get.
    int width = st->colw;
    if (st->avail > 0) width = std::max(width, (st->avail - PAGE_INSET - COLUMN_GAP * (n - 1)) / n);
    std::vector<int> heights;
    for (size_t i = 0; i < st->cards.size(); ++i)
        heights.push_back(measured_height(st->cards[i], width, st->weights[i]));
    std::vector<std::vector<int>> packed = pack_columns(heights, n);
    for (int c = 0; c < n; ++c)
        for (int card : packed[c]) gtk_box_pack_start(GTK_BOX(columns[c]), st->cards[card], FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    st->pack.current = n;
}

struct Repack {
    GtkWidget* box;
    Columns* st;
};

gboolean do_repack(gpointer data) {
    auto* r = static_cast<Repack*>(data);
    r->st->pending = 0;
    columns_fill(r->box, r->st, r->st->pending_n);
    return G_SOURCE_REMOVE;
}

void free_repack(gpointer data) { delete static_cast<Repack*>(data); }

// Re-packs from the main loop, never inside the allocation. While one is
// pending, a further request only replaces its count: the last allocation
// of a layout pass (a scrolled window allocates with and without its
// scrollbar) is the one that holds.
void schedule_repack(GtkWidget* box, Columns* st, int n) {
    st->pending_n = n;
    if (st->pending) return;
    st->pending = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, do_repack, new Repack{box, st}, free_repack);
}

GtkScrolledWindow* scrolled_ancestor(GtkWidget* w) {
    GtkWidget* a = gtk_widget_get_ancestor(w, GTK_TYPE_SCROLLED_WINDOW);
    return a ? GTK_SCROLLED_WINDOW(a) : nullptr;
}

void on_columns_allocate(GtkWidget* box, GdkRectangle* alloc, gpointer data) {
    auto* st = static_cast<Columns*>(data);
    // Counted from the cards' own width, so the count depends on the page
    // width alone.
    int colw = content_width(st->cards);
    int width = alloc->width;
    int margin = 0;
    if (GtkScrolledWindow* sw = scrolled_ancestor(box)) {
        GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
        int page = h ? static_cast<int>(gtk_adjustment_get_page_size(h)) : 0;
        if (page >= 51) width = page;
        if (GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(sw)) gtk_widget_get_preferred_width(bar, nullptr, &margin);
    }
    st->avail = width;
    int n = on_allocation(st->pack, width, colw, static_cast<int>(st->cards.size()), margin);
    if (n > 0) schedule_repack(box, st, n);
}

}  // namespace

Columns* columns_new(GtkWidget** box_out) {
    *box_out = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, COLUMN_GAP);
    gtk_box_set_homogeneous(GTK_BOX(*box_out), TRUE);
    return new Columns();
}

void columns_add(Columns* st, GtkWidget* card_frame, int estimate) {
    st->cards.push_back(GTK_WIDGET(g_object_ref_sink(card_frame)));
    st->weights.push_back(estimate);
}

void columns_close(GtkWidget* box, Columns* st) {
    columns_fill(box, st, 1);
    g_signal_connect_data(box, "size-allocate", G_CALLBACK(on_columns_allocate), st, columns_free, GConnectFlags(0));
}

int columns_count(GtkWidget* box) {
    GList* cols = gtk_container_get_children(GTK_CONTAINER(box));
    int n = static_cast<int>(g_list_length(cols));
    g_list_free(cols);
    return n;
}

}  // namespace ui
