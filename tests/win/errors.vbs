' A script client's view of failures: each object is created by ProgID, each failing call is
' read back through VBScript's Err object, one line per case: name|number|description|source.
Option Explicit
Dim page, footer, service, header, v

Sub Report(name)
  WScript.Echo name & "|" & Err.Number & "|" & Err.Description & "|" & Err.Source
  Err.Clear
End Sub

On Error Resume Next

Set page = CreateObject("X412_Corvane.Corvane")
Report "create the page"
WScript.Echo "page type|" & TypeName(page)
page.Anything = 1
Report "a member the page does not have"

Set footer = CreateObject("ZerlaFußzeile.Fußzeile")
Report "create the footer"
footer.TasteAktiv(99) = True
Report "a footer key outside 1 to 11"

Set header = CreateObject("ZerlaHeader.Header")
header.AlarmAnzeige = "not a Boolean"
Report "a header value that does not convert"

Set service = CreateObject("VisiWinRuntime.VariableService")
v = service.ReadVariable("parameter<.aufloesung>")
Report "a variable the project has"
WScript.Echo "its value|" & v
v = service.ReadVariable("no such variable")
Report "a variable the project lacks"

Set page = Nothing
Report "release the page"
