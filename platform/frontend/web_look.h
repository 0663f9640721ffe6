// The looks (look.h) on the web page: the page's WebGL 2 shader (web/look_webgl.js, the window's shader
// text of look_shader.h) draws each frame; what it computes with comes from here, from the same code the
// window and the recorder use, so the page holds none of the model itself. Before each frame is drawn the
// page says which look it shows and at what size (its canvas in device pixels), and gets that look's
// values for the frame: the sharp prescale, the crt monitor's geometry (MakeCrtGeometry) and the frame's
// halo image (HaloImage).
//
// Left out: the crt look's curvature (as in the window's shader).
#pragma once

#include "platform/frontend/look.h"
#include "platform/vga/frame.h"

namespace pc {

// --look given on the command line: the page shows that look (its menu follows).
void ChooseLookOnPage(look::Look look);

// Hands the page the values of its look for this frame (nothing when it draws none: no WebGL 2).
void SendLookValues(const vga::Frame& frame);

}  // namespace pc
