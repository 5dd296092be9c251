// The components are the shared libraries that the program and its window
// load on Debian 12 (ldd of both, grouped by the project that ships them),
// and the PCI and USB ID databases. Each licence is the one the copyright
// file of the Debian package (/usr/share/doc/<package>/copyright) gives for
// the library's own sources; where a library combines files "or later"
// under LGPL-2 and LGPL-2.1, the whole is LGPL-2.1-or-later.
#include "licenses_data.h"

namespace licenses_data {

const Component COMPONENTS[COMPONENT_COUNT] = {
    {"GTK 3", "LGPL-2.1-or-later", "libgtk-3 libgdk-3"},  // libgtk-3-0
    {"GLib", "LGPL-2.1-or-later", "libglib-2.0 libgobject-2.0 libgio-2.0 libgmodule-2.0"},  // libglib2.0-0
    {"Pango", "LGPL-2.1-or-later", "libpango-1.0 libpangocairo-1.0 libpangoft2-1.0"},      // libpango-1.0-0
    {"Cairo", "LGPL-2.1 or MPL-1.1", "libcairo libcairo-gobject"},                         // libcairo2
    {"gdk-pixbuf", "LGPL-2.1-or-later", "libgdk_pixbuf-2.0"},                              // libgdk-pixbuf-2.0-0
    {"HarfBuzz", "MIT", "libharfbuzz"},                                                    // libharfbuzz0b
    // at-spi2-core (libatk1.0-0, libatk-bridge2.0-0, libatspi2.0-0): atk/
    // LGPL-2+, atk-adaptor/ and atspi/ LGPL-2.1+
    {"ATK", "LGPL-2-or-later", "libatk-1.0"},
    {"AT-SPI", "LGPL-2.1-or-later", "libatk-bridge-2.0 libatspi"},
    {"FreeType", "FTL", "libfreetype"},                                                    // libfreetype6
    {"FriBidi", "LGPL-2.1-or-later", "libfribidi"},                                        // libfribidi0
    {"Graphite2", "LGPL-2.1-or-later, MPL-1.1 or GPL-2-or-later", "libgraphite2"},         // libgraphite2-3
    {"libthai / libdatrie", "LGPL-2.1-or-later", "libthai libdatrie"},                     // libthai0, libdatrie1
    {"systemd (libsystemd)", "LGPL-2.1-or-later", "libsystemd"},                           // libsystemd0
    {"util-linux (libmount, libblkid)", "LGPL-2.1-or-later", "libmount libblkid"},         // libmount1, libblkid1
    {"libgcrypt / libgpg-error", "LGPL-2.1-or-later", "libgcrypt libgpg-error"},           // libgcrypt20, libgpg-error0
    {"D-Bus (libdbus)", "AFL-2.1 or GPL-2-or-later", "libdbus-1"},                         // libdbus-1-3
    {"GNU C Library", "LGPL-2.1-or-later", "libc libm libdl libpthread ld-linux-x86-64"},  // libc6
    // gcc-12-base: GPL-3+ with the GCC Runtime Library Exception 3.1
    {"GCC runtime (libstdc++, libgcc)", "GPL-3.0-or-later WITH GCC-exception-3.1", "libstdc++ libgcc_s"},
    {"PCI and USB ID databases (pci.ids, usb.ids)", "GPL-2-or-later or BSD-3-Clause", ""},  // pci.ids, usb.ids
};

const Component OTHERS[OTHER_COUNT] = {
    {"Fontconfig", "MIT-style (HPND)", "libfontconfig"},                // libfontconfig1
    {"pixman", "MIT", "libpixman-1"},                                   // libpixman-1-0
    {"libpng", "libpng", "libpng16"},                                   // libpng16-16
    {"zlib", "Zlib", "libz"},                                           // zlib1g
    {"libjpeg-turbo", "IJG, BSD-3-Clause and Zlib", "libjpeg"},         // libjpeg62-turbo
    {"libepoxy", "MIT", "libepoxy"},                                    // libepoxy0
    {"Brotli", "MIT", "libbrotlicommon libbrotlidec"},                  // libbrotli1
    {"libbsd", "BSD-3-Clause and similar", "libbsd"},                   // libbsd0
    {"libmd", "BSD-3-Clause, ISC and public domain", "libmd"},          // libmd0
    {"libcap", "BSD-3-Clause or GPL-2", "libcap"},                      // libcap2
    {"Expat", "MIT", "libexpat"},                                       // libexpat1
    {"libffi", "MIT", "libffi"},                                        // libffi8
    {"PCRE2", "BSD-3-Clause WITH PCRE2-exception", "libpcre2-8"},       // libpcre2-8-0
    {"libselinux", "public domain", "libselinux"},                      // libselinux1
    {"XZ Utils (liblzma)", "public domain", "liblzma"},                 // liblzma5
    {"Zstandard", "BSD-3-Clause or GPL-2", "libzstd"},                  // libzstd1
    {"LZ4", "BSD-2-Clause", "liblz4"},                                  // liblz4-1
    {"Wayland", "MIT", "libwayland-client libwayland-cursor libwayland-egl"},  // libwayland-*
    {"libxkbcommon", "MIT", "libxkbcommon"},                            // libxkbcommon0
    {"libxcb", "MIT", "libxcb libxcb-render libxcb-shm"},               // libxcb1, -render0, -shm0
    {"libX11", "MIT", "libX11"},
    {"libXau", "MIT", "libXau"},
    {"libXcomposite", "MIT", "libXcomposite"},
    {"libXcursor", "MIT", "libXcursor"},
    {"libXdamage", "MIT", "libXdamage"},
    {"libXdmcp", "MIT", "libXdmcp"},
    {"libXext", "MIT", "libXext"},
    {"libXfixes", "MIT", "libXfixes"},
    {"libXi", "MIT", "libXi"},
    {"libXinerama", "MIT", "libXinerama"},
    {"libXrandr", "MIT", "libXrandr"},
    {"libXrender", "MIT", "libXrender"},
};

}  // namespace licenses_data
