// report: the plain-text report of the pages, as --report prints it and the
// window saves it. UTF-8 with line feeds; frames drawn with "═" and "─".
#pragma once

#include <string>
#include <vector>

#include "probe.h"
#include "tabs.h"

namespace report {

// One tab of the report: its translated title and its page.
struct Section {
    std::string title;
    const probe::Page* page;  // never null
    tabs::Id id = tabs::Id::Cpu;  // the tab
};

// The banner line "Corvella 1.0 (Build 35) — <machine>", then every section:
// headline, subline, the stat line and every card that is not empty, with
// rows, caches, chips, cores, slots, usage bars and the hint. The topology
// diagram, the notes and the card kinds are not printed.
std::string render(const std::vector<Section>& sections, const std::string& machine);

// The sections of the tabs that exist, in display order, titles translated now.
std::vector<Section> sections(const tabs::Pages& pages, const tabs::Present& present);

// The report of the window's tabs (Save report): `shown`, each page with its
// selection and the live values of the last tick; but a page whose All view
// the report details further (tabs::has_report_view) and that shows it, its
// selector on "All", is printed as --report prints it, collected anew, and
// its rows that the window shows with a live key read as the window shows
// them. Rendered with the machine line.
std::string window_report(const std::vector<Section>& shown, const std::string& machine);

// What the report mode does before collecting: the numeric locale "C", the
// system's language (the settings file is never read for a report), and the
// privileged data collected directly when `as_root`.
void prepare(bool as_root);

// The whole report of this machine (or of the fixture root): prepare, every
// page collected with the selection "all" for the report (every device of the
// PCI, storage and network pages in detail), rendered with the machine line.
std::string system_report(bool as_root);

}  // namespace report
