// licenses_data: the free components the program links (and the ID
// databases it reads), each with its licence, as the licences dialog lists
// them. Constant data that lives for the whole run.
#pragma once

namespace licenses_data {

struct Component {
    const char* name;     // as the dialog shows it; not translated
    const char* license;  // SPDX names; not translated
    // The shared libraries that make up the component, by their names before
    // ".so", blank-separated ("libgtk-3 libgdk-3"); empty for data files.
    const char* libs;
};

// Listed one by one in the dialog, in this order: the toolkit and every
// component under a licence other than MIT, BSD and the like.
constexpr int COMPONENT_COUNT = 19;
extern const Component COMPONENTS[COMPONENT_COUNT];

// The rest, under MIT, BSD and similar licences: the dialog gives their
// number only.
constexpr int OTHER_COUNT = 32;
extern const Component OTHERS[OTHER_COUNT];

}  // namespace licenses_data
