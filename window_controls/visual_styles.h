#ifndef QUILLMAR_WINDOW_CONTROLS_VISUAL_STYLES_H
#define QUILLMAR_WINDOW_CONTROLS_VISUAL_STYLES_H

namespace quillmar {

// True while the system's visual styles apply to this program: theming is on
// for the system and for the program, and the program runs with version 6 of
// the common controls (which its manifest asks for).
bool VisualStylesInEffect();

}  // namespace quillmar

#endif
