/*
 * Supplies the text that a Procedure receives on entry and hands to ErrMessage with each failure.
 * Procedure stores the bare pointer, not a copy, so a name must outlive it, as these string
 * literals do.
 */
#pragma once

// The fixed names under which the library's procedures report their failures.
namespace services::procedure_name {

inline constexpr const char* HoleOCXNamen = "HoleOCXNamen";
inline constexpr const char* HoleAufloesung = "HoleAufloesung";
inline constexpr const char* PosObjekt = "PosObjekt";
// The three LoadIni readers share helpers that take the caller's Procedure, so a failed path
// resolution appears under the reader's name, not the helper's.
inline constexpr const char* LoadIniInteger = "LoadIniInteger";
inline constexpr const char* LoadIniString = "LoadIniString";
inline constexpr const char* LoadIniBoolean = "LoadIniBoolean";
inline constexpr const char* UserControl_Initialize = "UserControl_Initialize";
inline constexpr const char* UserControl_Show = "UserControl_Show";
inline constexpr const char* UserControl_Paint = "UserControl_Paint";
inline constexpr const char* UserControl_Resize = "UserControl_Resize";
inline constexpr const char* Timer_Timer = "Timer_Timer";
// Identifier and text both contain a non-ASCII letter, so the compiler must read this header in
// the encoding it was saved in.
inline constexpr const char* Fußzeile_TasteClick = "Fußzeile_TasteClick";
inline constexpr const char* Header_EreignisVorhanden = "Header_EreignisVorhanden";
inline constexpr const char* Header_EreignisNichtVorhanden = "Header_EreignisNichtVorhanden";
inline constexpr const char* Header_Highalarm = "Header_Highalarm";
inline constexpr const char* VWAlarmInfo_EndOfTestMode = "VWAlarmInfo_EndOfTestMode";
inline constexpr const char* VWAlarmInfo_GetAlarmSymbol = "VWAlarmInfo_GetAlarmSymbol";
inline constexpr const char* VWAlarmInfo_GetParentInfo = "VWAlarmInfo_GetParentInfo";
inline constexpr const char* KurvenEmpfang_Change = "KurvenEmpfang_Change";
inline constexpr const char* UserControl_Terminate = "UserControl_Terminate";

}  // namespace services::procedure_name
