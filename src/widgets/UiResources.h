#pragma once

// Registers the program's compiled-in images (":/Kyt View Resource/…"). They live in a static
// library, which the linker would drop unless something calls into it; every window that shows
// them may call this, and calls after the first do nothing. GUI thread.
void LoadUiResources();

// The forms name the Windows font "Microsoft YaHei" (also by its Chinese name); a font Debian
// installs stands in for it, with a CJK one first so full-width colons draw. Call after the
// application object exists and before the first widget.
void SubstituteFonts();
