// Resource identifiers and version of 412_Corvane.ocx, shared by its resource script and
// its registration.
#pragma once

#define CORVANE_TOOLBOX_BITMAP 1
#define CORVANE_VERSION_NUMBERS 1, 0, 0, 0
#define CORVANE_VERSION_TEXT "1.0.0.0"
