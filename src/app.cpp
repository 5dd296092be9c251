#include "app.h"

#include <unistd.h>

#include "hw/root_data.h"
#include "i18n.h"
#include "report.h"

int App::run(int argc, char** argv) {
    cmdline::Command cmd = cmdline::parse(argc, argv);
    switch (cmd.mode) {
        case cmdline::Mode::RootCollect: return run_root_collect();
        case cmdline::Mode::Report: return run_report(cmd);
        case cmdline::Mode::Version: return cmdline::write_all(STDOUT_FILENO, cmdline::version_text()) ? 0 : 1;
        case cmdline::Mode::Help: return cmdline::write_all(STDOUT_FILENO, cmdline::usage_text()) ? 0 : 1;
        case cmdline::Mode::Window: break;
    }
    return run_window(argc, argv);
}

// The privileged child: no GTK, no locale, no settings, no language, so its
// numbers carry the built-in separators whatever the parent shows.
int App::run_root_collect() {
    hw::RootData& data = hw::RootData::instance();
    data.collect_as_root();
    bool written = cmdline::write_all(STDOUT_FILENO, data.serialize());
    return data.available && written ? 0 : 1;
}

// The text report. GTK is never initialised here, so it runs without a
// display, and the settings file is never read.
int App::run_report(const cmdline::Command& cmd) {
    report::prepare(hw::running_as_root());
    tabs::Present present = tabs::collect_all(pages(), tabs::ALL);
    fill_tabs(present, false);
    return cmdline::emit_report(cmd, report_text());
}

// STUB until the window lands: the window mode ends at once.
int App::run_window(int, char**) { return 0; }

void App::refresh() {
    tabs::Selections sel = {m_sel_cpu, m_sel_topo, m_sel_gpu, -1, m_sel_ram, m_sel_disk, m_sel_pci, m_sel_usb, m_sel_net};
    tabs::Present present = tabs::collect_all(pages(), sel);
    fill_tabs(present, true);
    rebuild_pages();
}

void App::rebuild_pages() {
    if (!m_stack) return;
    // STUB until the window lands: widgets are built with the renderer.
}

void App::apply_language(const std::string& code) {
    tabs::apply_language(code);
    gtk_widget_set_default_direction(I18n::instance().is_rtl() ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

std::string App::report_text() const {
    std::vector<report::Section> sections;
    for (const TabDef& t : m_tabs) sections.push_back({t.title, t.page});
    return report::render(sections, probe::machine_line());
}

void App::on_selector_changed(void* data, int value) {
    App* app = static_cast<App*>(data);
    int i = app->m_page_index;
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

template <tabs::Id ID>
void App::recollect(App& app, int value) {
    *app.selection_of(ID) = value;
    *app.page_of(ID) = tabs::collect(ID, value);
}

void App::fill_tabs(const tabs::Present& present, bool recollectable) {
    using tabs::Id;
    static void (*const RECOLLECT[tabs::COUNT])(App&, int) = {
        &App::recollect<Id::Cpu>,  &App::recollect<Id::Topo>, &App::recollect<Id::Gpu>,
        nullptr,                   &App::recollect<Id::Memory>, &App::recollect<Id::Disk>,
        &App::recollect<Id::Pci>, &App::recollect<Id::Usb>,  &App::recollect<Id::Net>,
    };
    m_tabs.clear();
    for (Id id : tabs::shown(present)) {
        int i = static_cast<int>(id);
        m_tabs.push_back({page_of(id), tr(tabs::INFO[i].title_key), tabs::INFO[i].name,
                          recollectable ? RECOLLECT[i] : nullptr});
    }
}
