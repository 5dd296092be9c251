// The drawn-card frame: fonts, text, paths and colours of the painters, the
// drawing list they produce, and the drawing area with its height rule.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cards_draw.h"
#include "i18n.h"
#include "util.h"

namespace ui {

// ---- Fonts, text and colours -------------------------------------------------

namespace {

std::string font_text(const char* family, int size, bool bold) {
    return std::string(family) + (bold ? " Bold " : " ") + std::to_string(size);
}

void set_font(PangoLayout* layout, const std::string& font) {
    PangoFontDescription* d = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
}

}  // namespace

std::string ui_font(int size, bool bold) { return font_text(I18n::instance().ui_font_family(), size, bold); }

std::string num_font(int size, bool bold) { return font_text("Monospace", size, bold); }

bool is_rtl(PangoLayout* layout) {
    return layout && pango_context_get_base_dir(pango_layout_get_context(layout)) == PANGO_DIRECTION_RTL;
}

namespace {

const char* const LRI = "\u2066";  // left-to-right isolate
const char* const FSI = "\u2068";  // first-strong isolate: the direction of its own text
const char* const PDI = "\u2069";  // end of an isolate
const char* const RLM = "\u200F";  // right-to-left mark
const char* const EN_DASH = "\u2013";

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string isolate_ranges(const std::string& text) {
    if (text.find(EN_DASH) == std::string::npos) return text;
    const size_t dash = std::char_traits<char>::length(EN_DASH);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!digit(text[i])) {
            out += text[i++];
            continue;
        }
        const size_t from = i;
        while (i < text.size() && digit(text[i])) ++i;
        size_t end = i;
        if (text.compare(i, dash, EN_DASH) == 0 && i + dash < text.size() && digit(text[i + dash])) {
            end = i + dash;
            while (end < text.size() && digit(text[end])) ++end;
            out += LRI;
            out.append(text, from, end - from);
            out += PDI;
        } else {
            out.append(text, from, end - from);
        }
        i = end;
    }
    return out;
}

namespace {

// The scripts written right to left that a text on a page may hold.
bool rtl_script(GUnicodeScript s) {
    switch (s) {
        case G_UNICODE_SCRIPT_HEBREW:
        case G_UNICODE_SCRIPT_ARABIC:
        case G_UNICODE_SCRIPT_SYRIAC:
        case G_UNICODE_SCRIPT_THAANA:
        case G_UNICODE_SCRIPT_NKO:
        case G_UNICODE_SCRIPT_SAMARITAN:
        case G_UNICODE_SCRIPT_MANDAIC:
        case G_UNICODE_SCRIPT_ADLAM: return true;
        default: return false;
    }
}

// Whether [p, end) holds a letter written left to right, and one written
// right to left (valid UTF-8).
struct Letters {
    bool ltr = false;
    bool rtl = false;
};
Letters letters_in(const char* p, const char* end) {
    Letters l;
    for (; p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!g_unichar_isalpha(c)) continue;
        (rtl_script(g_unichar_get_script(c)) ? l.rtl : l.ltr) = true;
    }
    return l;
}

// Whether every bracket of [p, end) is closed inside it, in order.
bool brackets_closed(const char* p, const char* end) {
    std::string open;
    for (; p < end; ++p) {
        if (*p == '(' || *p == '[' || *p == '{') open += *p;
        const char want = *p == ')' ? '(' : *p == ']' ? '[' : *p == '}' ? '{' : 0;
        if (!want) continue;
        if (open.empty() || open.back() != want) return false;
        open.pop_back();
    }
    return open.empty();
}

// The end of the word at `from` (the next blank, or the end of the text),
// and the end of its core: the word without a comma or a like sign ending it.
struct Word {
    size_t end;
    size_t core_end;
};
Word word_at(const std::string& text, size_t from) {
    size_t end = text.find(' ', from);
    if (end == std::string::npos) end = text.size();
    size_t core_end = end;
    while (core_end > from && text[core_end - 1] && std::strchr(",;:.!?", text[core_end - 1])) --core_end;
    return {end, core_end};
}

// A number as the pages write it: a digit first, then digits and the
// decimal and grouping signs only ("48,0", "1,024", "3.5").
bool is_number(const char* p, const char* end) {
    if (p == end || !digit(*p)) return false;
    for (; p < end; ++p)
        if (!digit(*p) && *p != '.' && *p != ',') return false;
    return true;
}

// Each word (between blanks) that holds left-to-right letters and no
// right-to-left ones but does not begin with a letter ("2-way",
// "[8086:7ae0]", "64-bit") as a left-to-right isolate: in a right-to-left
// line its leading digits or bracket would join the words before it. A
// number and the left-to-right unit after it ("48,0 KiB") are one isolate:
// apart, the unit would join a number that follows it ("KiB — 15") and
// stand away from its own. A comma or a like sign ending the word stays
// outside, with the words it parts; a word with a bracket it does not close
// ("(SMBIOS" of "(SMBIOS type 17)") is left as it is, so the pair stays a
// pair.
std::string isolate_words(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        Word word = word_at(text, i);
        if (word.end == i) {
            out += text[i++];
            continue;
        }
        const char* w = text.data() + i;
        const Letters l = letters_in(w, text.data() + word.core_end);
        bool isolate = l.ltr && !l.rtl && !g_unichar_isalpha(g_utf8_get_char(w)) &&
                       brackets_closed(w, text.data() + word.core_end);
        if (!isolate && word.core_end == word.end && word.end + 1 < text.size() && text[word.end] == ' ' &&
            is_number(w, text.data() + word.end)) {
            const Word unit = word_at(text, word.end + 1);
            const char* u = text.data() + word.end + 1;
            const Letters ul = letters_in(u, text.data() + unit.core_end);
            if (ul.ltr && !ul.rtl && g_unichar_isalpha(g_utf8_get_char(u)) &&
                brackets_closed(u, text.data() + unit.core_end)) {
                word = unit;
                isolate = true;
            }
        }
        if (isolate) out += LRI;
        out.append(w, text.data() + word.core_end);
        if (isolate) out += PDI;
        out.append(text, word.core_end, word.end - word.core_end);
        i = word.end;
    }
    return out;
}

}  // namespace

std::string rtl_label_text(const std::string& text) {
    const size_t blanks = text.find_first_not_of(' ');
    if (blanks == std::string::npos) return text;
    // Indentation: the blanks stand at the start of a right-to-left line,
    // at its right, and the rest keeps its own direction.
    if (blanks > 0) return RLM + text.substr(0, blanks) + FSI + rtl_label_text(text.substr(blanks)) + PDI;
    // Without a right-to-left letter the label's line runs as the text
    // does (GTK takes its direction from the first letter).
    if (!letters_in(text.data(), text.data() + text.size()).rtl) return isolate_ranges(text);
    // With one, the line runs right to left even when a left-to-right word
    // comes first ("TSC ثابت"): the mark makes it so.
    const char* first = text.c_str();
    while (*first && !g_unichar_isalpha(g_utf8_get_char(first))) first = g_utf8_next_char(first);
    const bool ltr_first = !rtl_script(g_unichar_get_script(g_utf8_get_char(first)));
    return (ltr_first ? RLM : "") + isolate_words(isolate_ranges(text));
}

std::string without_marks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // U+200E, U+200F: E2 80 8E/8F; U+2066 to U+2069: E2 81 A6 to A9.
        if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F)) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string isolated_join(const std::vector<std::string>& items, const std::string& separator, bool rtl) {
    // Pango takes a line's direction from its first strong letter, inside
    // an isolate too: the mark makes the line right to left.
    std::string out = rtl && !items.empty() ? RLM : "";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        if (rtl) out += FSI;
        out += items[i];
        if (rtl) out += PDI;
    }
    return out;
}

TextSize text_size(PangoLayout* layout, const std::string& font, const std::string& text) {
    if (!layout) return {};
    set_font(layout, font);
    std::string t = valid_utf8(is_rtl(layout) ? isolate_ranges(text) : text);
    pango_layout_set_text(layout, t.c_str(), -1);
    pango_layout_set_width(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return {static_cast<double>(w), static_cast<double>(h)};
}

double text_width(PangoLayout* layout, const std::string& font, const std::string& text) {
    return text_size(layout, font, text).w;
}

double line_height(PangoLayout* layout, const std::string& font) { return text_size(layout, font, "Ag").h; }

TextSize TextMeasure::operator()(const std::string& font, const std::string& text) {
    bool number = util::all_digits(text);
    std::string key = font;
    key += number ? '#' : '\n';
    if (number)
        key += std::to_string(text.size());
    else
        key += text;
    auto [it, fresh] = m_seen.try_emplace(std::move(key));
    if (fresh) it->second = text_size(m_layout, font, text);
    return it->second;
}

double draw_text(cairo_t* cr, PangoLayout* layout, const std::string& font, const std::string& text, double x,
                 double y, const Rgb& color, double alpha, double max_w) {
    if (!layout) return 0;
    set_font(layout, font);
    std::string t = valid_utf8(text);
    pango_layout_set_text(layout, t.c_str(), -1);
    if (max_w > 0) {
        pango_layout_set_width(layout, static_cast<int>(max_w * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
        pango_layout_set_width(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    set_color(cr, color, alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    return w;
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    if (w <= 0 || h <= 0) return;
    r = std::min(r, std::min(w, h) * 0.5);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

Rgb col(const std::string& hex) {
    Rgb c{0.5, 0.5, 0.5};
    hex_to_rgb(hex, c);
    return c;
}

void set_color(cairo_t* cr, const Rgb& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

Rgb load_color(const Palette& p, double v) {
    Rgb low = col(p.load_low), mid = col(p.load_mid), high = col(p.load_high);
    if (v < 0 || std::isnan(v)) return low;
    if (v > 1) v = 1;
    if (v < 0.5) return mix(mid, low, 2 * v);
    return mix(high, mid, (v - 0.5) * 2);
}

// ---- Drawings ----------------------------------------------------------------

void Drawing::box(double x, double y, double w, double h, double r, const Rgb& fill, double alpha) {
    Shape s;
    s.kind = Shape::Kind::Box;
    s.x = x, s.y = y, s.w = w, s.h = h, s.r = r;
    s.fill = fill;
    s.alpha = alpha;
    shapes.push_back(std::move(s));
}

void Drawing::outlined_box(double x, double y, double w, double h, double r, const Rgb& fill, const Rgb& stroke,
                           double line_width) {
    box(x, y, w, h, r, fill, 1);
    shapes.back().stroked = true;
    shapes.back().stroke = stroke;
    shapes.back().line_width = line_width;
}

void Drawing::dot(double cx, double cy, double r, const Rgb& fill) {
    Shape s;
    s.kind = Shape::Kind::Dot;
    s.x = cx, s.y = cy, s.r = r;
    s.fill = fill;
    shapes.push_back(std::move(s));
}

double Drawing::text(PangoLayout* layout, const std::string& font, const std::string& str, double x, double y,
                     const Rgb& color, double max_w) {
    return text(text_size(layout, font, str), font, str, x, y, color, max_w);
}

double Drawing::text(const TextSize& size, const std::string& font, const std::string& str, double x, double y,
                     const Rgb& color, double max_w) {
    Shape s;
    s.kind = Shape::Kind::Text;
    s.x = x, s.y = y;
    s.cut = max_w > 0 && size.w > max_w;
    s.w = s.cut ? max_w : size.w;
    s.h = size.h;
    s.fill = color;
    s.font = font;
    s.text = str;
    s.max_w = max_w;
    shapes.push_back(std::move(s));
    return shapes.back().w;
}

void mirror(Drawing& d, double width) {
    for (Shape& s : d.shapes) s.x = s.kind == Shape::Kind::Dot ? width - s.x : width - s.x - s.w;
}

const Shape* cut_text_at(const Drawing& d, double x, double y) {
    for (const Shape& s : d.shapes)
        if (s.kind == Shape::Kind::Text && s.cut && x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h) return &s;
    return nullptr;
}

double Drawing::bottom() const {
    double b = 0;
    for (const Shape& s : shapes) b = std::max(b, s.kind == Shape::Kind::Dot ? s.y + s.r : s.y + s.h);
    return b;
}

// ---- The frame -----------------------------------------------------------------

namespace {

Drawing layout_nothing(const probe::Card&, const Context&, PangoLayout*, double) { return {}; }

void free_height_rule(gpointer data, GClosure*) {
    auto* rule = static_cast<HeightRule*>(data);
    if (rule->pending) g_source_remove(rule->pending);
    delete rule;
}
void free_card_draw(gpointer data, GClosure*) { delete static_cast<CardDraw*>(data); }

}  // namespace

CardLayout layout_of(HeightRule::Kind kind) {
    switch (kind) {
        case HeightRule::Kind::Cores: return layout_cores;
        case HeightRule::Kind::Caches: return layout_caches;
        case HeightRule::Kind::Usage: return layout_usage;
        case HeightRule::Kind::Vulns: return layout_vulns;
        case HeightRule::Kind::Chips: return layout_chips_card;
        case HeightRule::Kind::Diagram: return layout_topo;
    }
    return layout_nothing;
}

PangoLayout* card_text_layout(GtkWidget* widget) { return gtk_widget_create_pango_layout(widget, nullptr); }

int wanted_height(const probe::Card& card, const Context& ctx, HeightRule::Kind kind, PangoLayout* layout,
                  int width) {
    return static_cast<int>(layout_of(kind)(card, ctx, layout, width).height);
}

namespace {

gboolean apply_height(gpointer data) {
    auto* rule = static_cast<HeightRule*>(data);
    rule->pending = 0;
    int h = 0;
    gtk_widget_get_size_request(rule->area, nullptr, &h);
    if (h != rule->pending_h) gtk_widget_set_size_request(rule->area, -1, rule->pending_h);
    return G_SOURCE_REMOVE;
}

}  // namespace

void on_size_allocate(GtkWidget* w, GdkRectangle* alloc, gpointer data) {
    auto* rule = static_cast<HeightRule*>(data);
    PangoLayout* layout = card_text_layout(w);
    // GTK turns a request of 0 px into 1 px.
    rule->pending_h = std::max(wanted_height(*rule->card, *rule->ctx, rule->kind, layout, alloc->width), 1);
    g_object_unref(layout);
    int h = 0;
    gtk_widget_get_size_request(w, nullptr, &h);
    // A resize queued from inside the allocation can get lost (GTK clears
    // the widget's need for allocation afterwards), so the new request is
    // set right after it, from the main loop.
    if (h != rule->pending_h && !rule->pending) {
        rule->area = w;
        rule->pending = g_idle_add_full(G_PRIORITY_HIGH_IDLE, apply_height, rule, nullptr);
    }
}

Drawing card_drawing(const CardDraw& d, PangoLayout* layout, double width) {
    Drawing drawing = d.layout(*d.card, *d.ctx, layout, width);
    if (is_rtl(layout)) mirror(drawing, width);
    return drawing;
}

gboolean on_draw_card(GtkWidget* w, cairo_t* cr, gpointer data) {
    auto* d = static_cast<CardDraw*>(data);
    PangoLayout* layout = card_text_layout(w);
    paint(cr, layout, card_drawing(*d, layout, gtk_widget_get_allocated_width(w)));
    g_object_unref(layout);
    return FALSE;
}

namespace {

const char* const CARD_DRAW = "corvella-card-draw";

// The whole text of the shortened text at (x, y) of the drawing area and
// the place it is drawn at; false where there is none.
bool cut_text_under(GtkWidget* area, const CardDraw& d, int x, int y, std::string& text, GdkRectangle& place) {
    PangoLayout* layout = card_text_layout(area);
    Drawing drawing = card_drawing(d, layout, gtk_widget_get_allocated_width(area));
    g_object_unref(layout);
    const Shape* s = cut_text_at(drawing, x, y);
    if (!s) return false;
    text = s->text;
    place = {static_cast<int>(std::floor(s->x)), static_cast<int>(std::floor(s->y)), static_cast<int>(std::ceil(s->w)),
             static_cast<int>(std::ceil(s->h))};
    return true;
}

gboolean on_query_tooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
    std::string text;
    GdkRectangle place;
    if (keyboard || !cut_text_under(w, *static_cast<CardDraw*>(data), x, y, text, place)) return FALSE;
    if (gtk_widget_get_direction(w) == GTK_TEXT_DIR_RTL) text = isolate_ranges(text);
    gtk_tooltip_set_text(tooltip, valid_utf8(text).c_str());
    gtk_tooltip_set_tip_area(tooltip, &place);  // moving onto another text asks again
    return TRUE;
}

}  // namespace

std::string cut_text_of(GtkWidget* area, int x, int y) {
    auto* d = static_cast<CardDraw*>(g_object_get_data(G_OBJECT(area), CARD_DRAW));
    std::string text;
    GdkRectangle place;
    if (!d || !cut_text_under(area, *d, x, y, text, place)) return {};
    return text;
}

GtkWidget* drawing_card(const probe::Card& card, const Context& ctx, HeightRule::Kind kind) {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    g_signal_connect_data(area, "size-allocate", G_CALLBACK(on_size_allocate), new HeightRule{&card, kind, &ctx},
                          free_height_rule, GConnectFlags(0));
    auto* draw = new CardDraw{&card, &ctx, layout_of(kind)};
    g_signal_connect_data(area, "draw", G_CALLBACK(on_draw_card), draw, free_card_draw, GConnectFlags(0));
    // Texts shortened with "…" show whole in a tooltip.
    g_object_set_data(G_OBJECT(area), CARD_DRAW, draw);
    gtk_widget_set_has_tooltip(area, TRUE);
    g_signal_connect(area, "query-tooltip", G_CALLBACK(on_query_tooltip), draw);
    return area;
}

}  // namespace ui
