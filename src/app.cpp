/*
 * Collects the hardware pages and turns them into the window's tabs. refresh fills the page
 * members, fill_tabs lists those present in m_tabs, and rebuild_pages makes new widgets from that
 * list. A changed selector takes a shorter path: it collects one page again, then rebuilds the
 * widgets. m_tabs holds pointers to the page members, so a page collected anew is seen without
 * filling the list again.
 */
#include "app.h"

#include <map>
#include <string>

#include "i18n.h"
#include "report.h"
#include "settings.h"
#include "util.h"

int App::run(int argc, char** argv) {
    cmdline::Command cmd = cmdline::parse(argc, argv);
    // The command-line modes are the executable's own (cmdline::run); the
    // same code answers here.
    if (cmd.mode != cmdline::Mode::Window) return cmdline::run(cmd);
    return run_window(argc, argv);
}

int App::run_window(int argc, char** argv) {
    open_window(argc, argv);
    gtk_main();
    return 0;
}

void App::refresh() {
    // Has to be read before fill_tabs: an empty list marks the first collection, and only then
    // does the start tab setting move the page index.
    bool first = m_tabs.empty();
    // The -1 fills the mainboard's place, the one tab without a selection.
    tabs::Selections sel = {m_sel_cpu, m_sel_topo, m_sel_gpu, -1, m_sel_ram, m_sel_disk, m_sel_pci, m_sel_usb, m_sel_net};
    tabs::Present present = tabs::collect_all(pages(), sel);
    // Hardware that went away since the last collection (an unplugged
    // adapter, drive or interface): its page would otherwise keep its old
    // cards, and the tick would refresh a device that is gone forever.
    for (int i = 0; i < tabs::COUNT; ++i)
        if (!present[i]) *page_of(static_cast<tabs::Id>(i)) = probe::Page();
    fill_tabs(present);
    if (first) {
        // The start view: the CPU, mainboard or memory tab.
        const char* name = geometry::start_view_name(SettingsStore::instance().get().start_tab);
        for (size_t i = 0; i < m_tabs.size(); ++i)
            if (std::string(m_tabs[i].name) == name) m_page_index = static_cast<int>(i);
    }
    rebuild_pages();
}

void App::rebuild_pages() {
    // Without a stack there are no widgets to replace; refresh has already updated pages and tabs
    // by then.
    if (!m_stack) return;
    // The tick writes into these labels and repaints these cards: forget
    // them before any goes away.
    m_ctx.clear_live();
    m_ctx.cpu_load = &m_load;
    m_ctx.show_sources = SettingsStore::instance().get().show_sources;
    m_ctx.palette = palette();

    // Each page built anew where the reader left the old one.
    std::map<std::string, ui::ScrollPlace> places;
    // The list is a copy that belongs to the caller, so destroying the children does not disturb
    // the walk, and it must be freed afterwards.
    GList* old = gtk_container_get_children(GTK_CONTAINER(m_stack));
    for (GList* l = old; l; l = l->next) {
        gchar* name = nullptr;
        gtk_container_child_get(GTK_CONTAINER(m_stack), GTK_WIDGET(l->data), "name", &name, nullptr);
        // The place must be read before the widget is destroyed. It is kept by tab name, so it
        // still finds its page when other tabs come or go.
        if (name) places[name] = ui::scroll_place(GTK_WIDGET(l->data));
        g_free(name);
        gtk_widget_destroy(GTK_WIDGET(l->data));
    }
    g_list_free(old);
    for (TabDef& t : m_tabs) {
        GtkWidget* w = ui::build_page(*t.page, m_ctx, &App::on_elevate_clicked, this,
                                      t.recollect ? &App::on_selector_changed : nullptr, this);
        gtk_stack_add_named(GTK_STACK(m_stack), w, t.name);
        auto place = places.find(t.name);
        if (place != places.end()) ui::keep_scroll_place(w, place->second);
    }
    gtk_widget_show_all(m_stack);

    if (m_tabbar && m_box) {
        // The new bar takes the old one's place (under the banner).
        int position = 0;
        // The position must be read while the old bar is still in the box; packing puts the new
        // one last, and the reorder moves it back.
        gtk_container_child_get(GTK_CONTAINER(m_box), m_tabbar, "position", &position, nullptr);
        gtk_widget_destroy(m_tabbar);
        m_tabbar = build_tabs();
        gtk_box_pack_start(GTK_BOX(m_box), m_tabbar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(m_box), m_tabbar, position);
        gtk_widget_show_all(m_tabbar);
    }

    int index = m_page_index;
    // The list may have shrunk since the index was set: with 8 tabs left, index 8 falls back to
    // the first tab.
    if (index < 0 || index >= static_cast<int>(m_tabs.size())) index = 0;
    select_tab(index);

    m_machine = probe::machine_line();
    m_header.set_subtitle(m_cpu.headline.empty() ? m_machine : m_cpu.headline);
    m_header.set_cpu_count(static_cast<int>(g_get_num_processors()));
    set_status(m_machine);
}

std::string App::report_text() const {
    std::vector<report::Section> sections;
    // Uses the pages as last collected, and only those that have a tab; nothing but the machine
    // line is asked for again.
    for (const TabDef& t : m_tabs) sections.push_back({t.title, t.page, t.id});
    return report::window_report(sections, probe::machine_line());
}

void App::on_selector_changed(void* data, int value) {
    App* app = static_cast<App*>(data);
    int i = app->m_page_index;
    // The callback carries only a value, so the current tab decides which page it is for.
    if (i < 0 || i >= static_cast<int>(app->m_tabs.size()) || !app->m_tabs[i].recollect) return;
    app->m_tabs[i].recollect(*app, value);
    app->rebuild_pages();
}

tabs::Pages App::pages() {
    tabs::Pages p;
    for (int i = 0; i < tabs::COUNT; ++i) p[i] = page_of(static_cast<tabs::Id>(i));
    return p;
}

probe::Page* App::page_of(tabs::Id id) {
    switch (id) {
        case tabs::Id::Cpu: return &m_cpu;
        case tabs::Id::Topo: return &m_topo;
        case tabs::Id::Gpu: return &m_gpu;
        case tabs::Id::Board: return &m_board;
        case tabs::Id::Memory: return &m_ram;
        case tabs::Id::Disk: return &m_disk;
        case tabs::Id::Pci: return &m_pci;
        case tabs::Id::Usb: return &m_usb;
        case tabs::Id::Net: return &m_net;
    }
    return &m_cpu;
}

// The mainboard gives nullptr, and recollect writes through the result unchecked, so that tab must
// not get a recollect function.
int* App::selection_of(tabs::Id id) {
    switch (id) {
        case tabs::Id::Cpu: return &m_sel_cpu;
        case tabs::Id::Topo: return &m_sel_topo;
        case tabs::Id::Gpu: return &m_sel_gpu;
        case tabs::Id::Board: return nullptr;
        case tabs::Id::Memory: return &m_sel_ram;
        case tabs::Id::Disk: return &m_sel_disk;
        case tabs::Id::Pci: return &m_sel_pci;
        case tabs::Id::Usb: return &m_sel_usb;
        case tabs::Id::Net: return &m_sel_net;
    }
    return nullptr;
}

// The tab is a template argument, so each instance fits the plain function pointer kept in TabDef.
// Storing the value as well makes the next refresh collect the same selection.
template <tabs::Id ID>
void App::recollect(App& app, int value) {
    *app.selection_of(ID) = value;
    *app.page_of(ID) = tabs::collect(ID, value);
}

void App::fill_tabs(const tabs::Present& present) {
    using tabs::Id;
    // Indexed by tabs::Id, so the entries must stay in the order of that enum.
    static void (*const RECOLLECT[tabs::COUNT])(App&, int) = {
        &App::recollect<Id::Cpu>,  &App::recollect<Id::Topo>, &App::recollect<Id::Gpu>,
        nullptr,                   &App::recollect<Id::Memory>, &App::recollect<Id::Disk>,
        &App::recollect<Id::Pci>, &App::recollect<Id::Usb>,  &App::recollect<Id::Net>,
    };
    m_tabs.clear();
    for (Id id : tabs::shown(present)) {
        int i = static_cast<int>(id);
        m_tabs.push_back({page_of(id), tr(tabs::INFO[i].title_key), tabs::INFO[i].name, RECOLLECT[i], id});
    }
}
