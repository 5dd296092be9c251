// Theme and language of the window: the language applied to texts, numbers
// and text direction; the light or dark palette, chosen or following the
// desktop's colour scheme through the desktop portal; the one style sheet
// generated from the palette, and the palette handed to the drawn cards and
// the banner.
#include "app.h"
#include "i18n.h"
#include "settings.h"
#include "util.h"

void App::apply_language(const std::string& code) {
    tabs::apply_language(code);
    gtk_widget_set_default_direction(I18n::instance().is_rtl() ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

void App::probe_system_theme_hint() {
    m_startup_dark_hint = false;
    GtkSettings* gs = gtk_settings_get_default();
    if (!gs) return;
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gs, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    m_startup_dark_hint = prefer_dark || (name && util::lower(name).find("dark") != std::string::npos);
    g_free(name);
}

GDBusConnection* App::portal_bus() const {
    if (!m_bus_tried) {
        m_bus_tried = true;
        m_bus = portal::connect_session_bus();
    }
    return m_bus;
}

bool App::system_prefers_dark() const {
    GDBusConnection* bus = portal_bus();
    // One read a run: afterwards the change signal carries every new value,
    // so a colour change never waits on a portal that stopped answering.
    if (!m_portal_asked && bus) {
        m_portal_asked = true;
        m_portal_scheme = portal::read_scheme(bus);
    }
    switch (m_portal_scheme) {
        case portal::Scheme::Dark: return true;
        case portal::Scheme::Light: return false;
        case portal::Scheme::None: break;
    }
    return m_startup_dark_hint;
}

bool App::resolve_dark() const {
    const std::string& theme = SettingsStore::instance().get().theme;
    if (theme == "dark") return true;
    if (theme == "light") return false;
    return system_prefers_dark();
}

Palette App::palette() const { return Palette::from_settings(SettingsStore::instance().get(), m_dark); }

void App::apply_theme() {
    m_dark = resolve_dark();
    if (!m_css) {
        m_css = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    Palette p = palette();
    gtk_css_provider_load_from_data(m_css, build_css(p, I18n::instance().ui_font_family()).c_str(), -1, nullptr);
    if (GtkSettings* gs = gtk_settings_get_default())
        g_object_set(gs, "gtk-application-prefer-dark-theme", m_dark ? TRUE : FALSE, nullptr);
    m_ctx.palette = p;
    m_header.set_palette(p);
    if (m_window) gtk_widget_queue_draw(m_window);
}

void App::watch_system_theme() {
    GDBusConnection* bus = portal_bus();
    if (bus && !m_portal_sub) m_portal_sub = portal::watch(bus, &App::on_portal_setting_changed, this);
}

void App::on_portal_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* params, gpointer data) {
    App* app = static_cast<App*>(data);
    portal::Scheme scheme = portal::Scheme::None;
    if (!portal::scheme_change(params, scheme)) return;
    // The value the signal carries is the desktop's new answer; asking the
    // portal again would block the window on it.
    app->m_portal_scheme = scheme;
    app->m_portal_asked = true;
    if (SettingsStore::instance().get().theme == "auto") app->apply_theme();
}
