// The skins and forms name Windows faces ("宋体", "新宋体", "MS Sans Serif"). The alias file the
// project ships (fonts/marvis-fonts.conf in the program folder) maps them to fonts a Linux
// desktop has, Chinese faces to a CJK-capable one, so whoever draws text (the skin's renderer,
// the Qt desktop) gets a real face instead of empty boxes.
#pragma once

namespace marvis::platform {

// Adds the aliases to fontconfig's configuration, once per process, before anyone has asked it
// for a face; does nothing when the file is not there. Also looks beside the build's program
// folder ("../dist/fonts"), where the test programs run.
void LoadFontAliases();

}  // namespace marvis::platform
