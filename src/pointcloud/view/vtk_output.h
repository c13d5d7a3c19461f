#pragma once

// Sends VTK's warnings and errors to standard error through an output window that leaves out
// one kind: VTK's notices that an API it calls itself is deprecated. Every new cloud's
// level-of-detail actor copies its mapper on its first render, and the copy reads and writes
// the deprecated shader-code properties, so a live view at 20 frames a second would print
// about 80 such lines a second. Other warnings and errors are printed once each, as VTK's
// output window prints them. Idempotent; GUI thread, before the first render.
void FilterVtkDeprecationNotices();
