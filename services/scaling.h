#pragma once

#include <cstdint>

#include "host/dispatch.h"
#include "services/module.h"

namespace services {

// Fills the scale state (module.state.scale) for the panel's resolution.
//
// Takes the design width in pixels (the page passes 1280). Reads "parameter<.aufloesung>"
// (Aufloesung, rounded halves-to-even; a value above the design width or below 800 gives
// the design width), the display's twips per pixel, and "Ch-1.param_client<.arabisch>"
// (Arabisch). FaktorX is Aufloesung / design width; FaktorY is the height that the
// resolution table gives for Aufloesung over the one it gives for the design width, set
// only when the table holds Aufloesung (800/600, 1024/768, 1280/1024).
//
// Fails never: each failing step is reported under "HoleAufloesung" and the value it would
// have stored keeps its previous value (a design width outside the table makes FaktorY a
// division by zero, reported).
// Notes: the variable service is the runtime's, created on first use; a creation that
// fails is reported by each of the two steps that need it. We assume the runtime gives
// "parameter<.aufloesung>" as a number or numeric text.
void HoleAufloesung(Module& module, int16_t DesignAufloesung);

// Places one child object for the panel's resolution, by its properties "Height", "Left",
// "Top", "Width", "Font" (its "Size"), and on VisiWin language texts (type name
// "VWSINDEX") "FontClass" and "Alignment".
//
// Takes the object and the height, left, top and width to set, in twips: a value other
// than 0 is set unchanged; 0 means the object's current value, scaled with
// Int(v * Faktor / Raster) * TwipsProPixel in single precision when Aufloesung differs
// from DesignAufloesung, left alone otherwise. With FontAnpassen the font size is scaled
// by FaktorY (fixed point, four decimals, rounded down, at least FontMin) and set as
// Font.Size, or as FontClass "LSU<size>" on a language text, whose alignment 0, 1, 2
// becomes 3, 4, 5 when Arabisch is set and NichtSpiegeln is not. Reads the scale state
// and changes none of it; clears `Objekt` before it returns.
//
// Fails never: each failing step (a missing property, a failing object, an overflow, a
// division by zero when HoleAufloesung has not run) is reported under "PosObjekt" and
// leaves what it would have set unchanged; the other steps still run.
// Notes: we assume the host keeps font sizes to four decimals (its font object does) and
// reports the four placement properties as Single twips.
void PosObjekt(Module& module, host::DispatchPtr& Objekt, float Hoehe, float Links, float Oben,
               float Breite, bool FontAnpassen, int16_t FontMin, int16_t DesignAufloesung,
               int16_t DesignTwipsX, int16_t DesignTwipsY, bool NichtSpiegeln);

}  // namespace services
