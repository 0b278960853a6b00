/* container_life.exe: the page in two containers other than our scenario runner, through
 * the life an ActiveX host gives a control. Written in C, as a plain COM client is.
 *
 *   container_life life      our own small container, with our stand-ins as the children:
 *                            create, IOleObject advises, the connection point, activation in
 *                            place, ticks, resize, paint, IViewObject::Draw into a memory
 *                            DC, a message box with ticks and a paint pending, an array
 *                            where the page expects a value, shutdown;
 *   container_life protocol  the same life without the stand-ins' events, for the logging child
 *                            registered in place of the children (it writes the protocol);
 *   container_life atl       Wine's atl.dll as the container: AtlAxWinInit and
 *                            AtlAxCreateControl, its message loop for a tick, then the
 *                            host window goes and the control with it.
 *
 * The library journals its own calls through our export CorvaneTrace; the checks read that
 * journal (ticks are the Timer child's events, paints the paint handler's hDC). The
 * stand-ins find their project through CORVANE_PROJECT. Prints a line for each check;
 * exits 0 when every check held, 1 when one did not, 2 when the page cannot be created. */

#define COBJMACROS
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Plays an ActiveX container against the page and judges it by two things: what its COM calls
   return and what lands in the journal. CorvaneTrace stores the lines as they arrive; a check
   notes g_line_count, triggers something, then counts the matching lines added since.
   run_our_container supplies a hand-made site and advise sink and walks the page from creation to
   release, while run_atl leaves the hosting to atl.dll. The steps build on each other: the sink
   advised early is the one that Close must notify, and activation supplies the window that later
   steps send messages to. */
static int g_passed, g_failed;

/* Takes any non-zero value as success, so results of strstr and pointer tests can be combined
   freely in ok. It does not stop the run. */
static void check(int ok, const char* what) {
  if (ok) {
    ++g_passed;
    printf("  ok   %s\n", what);
  } else {
    ++g_failed;
    printf("  FAIL %s\n", what);
  }
}

/* ---- The library's journal ---------------------------------------------------------------- */

#define MAX_LINES 50000
/* Copies made by CorvaneTrace, kept until the process ends, so an index taken at any moment stays
   valid. */
static char* g_lines[MAX_LINES];
static int g_line_count;
static int g_box_open;         /* a message box of the page is open */
static int g_ran_inside_a_box; /* ticks or paints that ran while one was open */

/* Both fragments must be in the line, in any order. The match is on raw JSON text, so it depends
   on the journal writing no space after the colon. */
static int is_tick(const char* line) {
  return strstr(line, "\"dir\":\"event\"") && strstr(line, "\"target\":\"Timer\"");
}
/* A line naming the hDC member counts as one run of the paint handler, so count_since gives the
   number of paints. */
static int is_paint(const char* line) {
  return strstr(line, "\"member\":\"hDC\"") != NULL;
}

/* The line is copied, so the caller may reuse its buffer. Once MAX_LINES lines are stored, further
   ones are dropped, but they are still tested for running inside a message box. */
__declspec(dllexport) void CorvaneTrace(const char* line) {
  if (g_line_count < MAX_LINES) g_lines[g_line_count++] = _strdup(line);
  if (g_box_open && (is_tick(line) || is_paint(line))) ++g_ran_inside_a_box;
}
/* The request to pause is ignored, so the journal here also holds what is traced between a pause
   and its end. */
__declspec(dllexport) void CorvaneTracePause(int paused) {
  (void)paused;
}

static int count_since(int from, int (*kind)(const char*)) {
  int n = 0;
  for (int i = from; i < g_line_count; ++i) n += kind(g_lines[i]) ? 1 : 0;
  return n;
}
/* A tick is an event of the Timer; this instead finds its Enabled property being traced with the
   given value. */
static int timer_switched(const char* line, const char* value) {
  return strstr(line, "\"member\":\"Enabled\"") && strstr(line, "\"target\":\"Timer\"") &&
         strstr(line, value);
}
static int timer_on(const char* line) {
  return timer_switched(line, "\"value\":true");
}
static int timer_off(const char* line) {
  return timer_switched(line, "\"value\":false");
}

/* ---- Our container's site: IOleClientSite, IOleInPlaceSite, IDispatch (ambients) -------- */

typedef struct Site {
  /* Three interfaces share one struct. COM sees the address of one of these members, and SITE_OF
     leads from there back to the Site. */
  IOleClientSite client;
  IOleInPlaceSite in_place;
  IDispatch ambient;
  /* The top-level window that the page is to become a child of; ip_window hands it out. */
  HWND window;
  /* Where the page sits in the window, in pixels. ip_context reports it to the page and ip_pos
     replaces it when the page asks for another place. */
  RECT rect;
} Site;

/* Steps back from a member to the start of its Site. With 4-byte pointers in_place lies 4 bytes
   in, so 4 is subtracted. The member named must be the one that p really points to, as the cast
   hides a mistake from the compiler. */
#define SITE_OF(p, member) ((Site*)((char*)(p)-offsetof(Site, member)))

/* The three query functions end here, so the site answers alike whichever interface is asked.
   IUnknown is answered with the client member on each of these paths, because COM compares
   IUnknown pointers to tell objects apart. No reference is added, since the counts below are
   fixed. */
static HRESULT site_query(Site* s, REFIID riid, void** out) {
  *out = NULL;
  if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IOleClientSite))
    *out = &s->client;
  else if (IsEqualIID(riid, &IID_IOleWindow) || IsEqualIID(riid, &IID_IOleInPlaceSite))
    *out = &s->in_place;
  else if (IsEqualIID(riid, &IID_IDispatch))
    *out = &s->ambient;
  return *out ? S_OK : E_NOINTERFACE;
}
/* The site is a local of run_our_container and is not freed through COM, so the counts are
   constants. Release answers 1 so that a caller never sees the last reference go. */
static ULONG STDMETHODCALLTYPE site_addref(void* p) {
  (void)p;
  return 2;
} /* lives in main */
static ULONG STDMETHODCALLTYPE site_release(void* p) {
  (void)p;
  return 1;
}

static HRESULT STDMETHODCALLTYPE cs_query(IOleClientSite* p, REFIID r, void** o) {
  return site_query(SITE_OF(p, client), r, o);
}
static ULONG STDMETHODCALLTYPE cs_addref(IOleClientSite* p) {
  return site_addref(p);
}
static ULONG STDMETHODCALLTYPE cs_release(IOleClientSite* p) {
  return site_release(p);
}
/* Fills the slots of SaveObject and ShowObject, which take nothing but the interface pointer. */
static HRESULT STDMETHODCALLTYPE cs_ok(IOleClientSite* p) {
  (void)p;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE cs_moniker(IOleClientSite* p, DWORD a, DWORD w, IMoniker** m) {
  (void)p;
  (void)a;
  (void)w;
  (void)m;
  return E_NOTIMPL;
}
/* The out pointer is cleared before the refusal, as COM callers expect of a failed call. The page
   has to manage without an IOleContainer. */
static HRESULT STDMETHODCALLTYPE cs_container(IOleClientSite* p, IOleContainer** c) {
  (void)p;
  *c = NULL;
  return E_NOINTERFACE;
}
static HRESULT STDMETHODCALLTYPE cs_show_window(IOleClientSite* p, BOOL b) {
  (void)p;
  (void)b;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE cs_layout(IOleClientSite* p) {
  (void)p;
  return E_NOTIMPL;
}
/* The order of the entries is fixed by the interface: the first cs_ok is SaveObject and the second
   ShowObject. */
static IOleClientSiteVtbl g_client_vtbl = {cs_query, cs_addref,      cs_release,
                                           cs_ok,    cs_moniker,     cs_container,
                                           cs_ok,    cs_show_window, cs_layout};

static HRESULT STDMETHODCALLTYPE ip_query(IOleInPlaceSite* p, REFIID r, void** o) {
  return site_query(SITE_OF(p, in_place), r, o);
}
static ULONG STDMETHODCALLTYPE ip_addref(IOleInPlaceSite* p) {
  return site_addref(p);
}
static ULONG STDMETHODCALLTYPE ip_release(IOleInPlaceSite* p) {
  return site_release(p);
}
static HRESULT STDMETHODCALLTYPE ip_window(IOleInPlaceSite* p, HWND* w) {
  *w = SITE_OF(p, in_place)->window;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ip_help(IOleInPlaceSite* p, BOOL b) {
  (void)p;
  (void)b;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE ip_ok(IOleInPlaceSite* p) {
  (void)p;
  return S_OK;
}
/* There is no frame or document window to offer, so both come back NULL. Position and clip are the
   same rectangle, which means that nothing of the page is clipped. */
static HRESULT STDMETHODCALLTYPE ip_context(IOleInPlaceSite* p, IOleInPlaceFrame** f,
                                            IOleInPlaceUIWindow** d, LPRECT pos, LPRECT clip,
                                            LPOLEINPLACEFRAMEINFO info) {
  (void)info;
  *f = NULL;
  *d = NULL;
  *pos = SITE_OF(p, in_place)->rect;
  *clip = SITE_OF(p, in_place)->rect;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ip_scroll(IOleInPlaceSite* p, SIZE s) {
  (void)p;
  (void)s;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE ip_ui_deactivate(IOleInPlaceSite* p, BOOL b) {
  (void)p;
  (void)b;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ip_pos(IOleInPlaceSite* p, LPCRECT r) {
  SITE_OF(p, in_place)->rect = *r; /* the page chose its size: taken as it is */
  return S_OK;
}
/* The entries must follow the order of IOleInPlaceSite. Slots that take only the interface pointer
   share ip_ok, so activation is allowed and the notifications are accepted without further action. */
static IOleInPlaceSiteVtbl g_in_place_vtbl = {ip_query,
                                              ip_addref,
                                              ip_release,
                                              ip_window,
                                              ip_help,
                                              ip_ok /* CanInPlaceActivate */,
                                              ip_ok /* OnInPlaceActivate */,
                                              ip_ok /* OnUIActivate */,
                                              ip_context,
                                              ip_scroll,
                                              ip_ui_deactivate,
                                              ip_ok /* OnInPlaceDeactivate */,
                                              ip_ok /* DiscardUndoState */,
                                              ip_ok /* DeactivateAndUndo */,
                                              ip_pos};

/* The same site reached through its third interface; the page uses it to ask for ambient
   properties. */
static HRESULT STDMETHODCALLTYPE am_query(IDispatch* p, REFIID r, void** o) {
  return site_query(SITE_OF(p, ambient), r, o);
}
static ULONG STDMETHODCALLTYPE am_addref(IDispatch* p) {
  return site_addref(p);
}
static ULONG STDMETHODCALLTYPE am_release(IDispatch* p) {
  return site_release(p);
}
static HRESULT STDMETHODCALLTYPE am_count(IDispatch* p, UINT* n) {
  (void)p;
  *n = 0;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE am_info(IDispatch* p, UINT i, LCID l, ITypeInfo** t) {
  (void)p;
  (void)i;
  (void)l;
  (void)t;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE am_names(IDispatch* p, REFIID r, LPOLESTR* n, UINT c, LCID l,
                                          DISPID* d) {
  (void)p;
  (void)r;
  (void)n;
  (void)c;
  (void)l;
  (void)d;
  return DISP_E_UNKNOWNNAME;
}
/* Answers one ambient property, UserMode, with true, which tells the control that it is running
   and not being designed. The result is initialised before the identifier is tested, so a refused
   property leaves an empty VARIANT. */
static HRESULT STDMETHODCALLTYPE am_invoke(IDispatch* p, DISPID id, REFIID r, LCID l, WORD f,
                                           DISPPARAMS* a, VARIANT* result, EXCEPINFO* e, UINT* b) {
  (void)p;
  (void)r;
  (void)l;
  (void)f;
  (void)a;
  (void)e;
  (void)b;
  if (!result) return E_POINTER;
  VariantInit(result);
  if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
  V_VT(result) = VT_BOOL;
  /* VARIANT_TRUE is -1 with all bits set; a plain 1 would not be the COM value for true. */
  V_BOOL(result) = VARIANT_TRUE;
  return S_OK;
}
static IDispatchVtbl g_ambient_vtbl = {am_query, am_addref, am_release, am_count,
                                       am_info,  am_names,  am_invoke};

/* ---- An advise sink that counts OnClose ----------------------------------------------------- */

typedef struct Sink {
  /* Must stay the first member: sk_close casts the interface pointer straight to Sink, without an
     offset as SITE_OF uses. */
  IAdviseSink iface;
  /* Shutdown expects exactly 1 here, so a sink left advised twice would show up as well as one
     that was lost. */
  int closes;
} Sink;

/* Accepts IUnknown too, because the connection point test passes this sink as a plain IUnknown. */
static HRESULT STDMETHODCALLTYPE sk_query(IAdviseSink* p, REFIID r, void** o) {
  *o = (IsEqualIID(r, &IID_IUnknown) || IsEqualIID(r, &IID_IAdviseSink)) ? p : NULL;
  return *o ? S_OK : E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE sk_addref(IAdviseSink* p) {
  (void)p;
  return 2;
}
static ULONG STDMETHODCALLTYPE sk_release(IAdviseSink* p) {
  (void)p;
  return 1;
}
static void STDMETHODCALLTYPE sk_data(IAdviseSink* p, FORMATETC* f, STGMEDIUM* s) {
  (void)p;
  (void)f;
  (void)s;
}
static void STDMETHODCALLTYPE sk_view(IAdviseSink* p, DWORD a, LONG i) {
  (void)p;
  (void)a;
  (void)i;
}
static void STDMETHODCALLTYPE sk_rename(IAdviseSink* p, IMoniker* m) {
  (void)p;
  (void)m;
}
static void STDMETHODCALLTYPE sk_save(IAdviseSink* p) {
  (void)p;
}
static void STDMETHODCALLTYPE sk_close(IAdviseSink* p) {
  ((Sink*)p)->closes++;
}
static IAdviseSinkVtbl g_sink_vtbl = {sk_query, sk_addref, sk_release, sk_data,
                                      sk_view,  sk_rename, sk_save,    sk_close};

/* ---- Message boxes: confirmed after a while, so that the box's modal loop runs ----------------
 */

static HHOOK g_hook;

/* Runs from the box's own modal loop. The timer is killed first because SetTimer repeats. The flag
   falls before the OK is posted, so what runs once the box closes is not counted as running inside
   it. Posting leaves the click to the loop, after this callback has returned. */
static void CALLBACK confirm_box(HWND box, UINT message, UINT_PTR id, DWORD time) {
  (void)message;
  (void)time;
  KillTimer(box, id);
  g_box_open = 0;
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

/* #32770 is the window class of system dialogs, message boxes included. The flag is tested so that
   a box activated a second time does not start its timer anew. The 300 ms give the box's loop time
   to deliver the waiting ticks and the paint. */
static LRESULT CALLBACK watch_boxes(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    wchar_t name[16] = {0};
    GetClassNameW((HWND)wparam, name, 16);
    if (wcscmp(name, L"#32770") == 0 && !g_box_open) {
      g_box_open = 1;
      SetTimer((HWND)wparam, 0x412, 300, confirm_box);
    }
  }
  /* The result is passed on because a non-zero answer to HCBT_ACTIVATE would prevent the
     activation. */
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

/* ---- The life ------------------------------------------------------------------------------- */

static const GUID kEvents = {
    0x5b0c2e41, 0x7a3d, 0x4f16, {0x9c, 0x8e, 0x41, 0x2c, 0x0a, 0x7e, 0x00, 0x03}};

/* An inch is 1440 twips or 2540 HIMETRIC units, and MulDiv rounds to the nearest: 19200 x 15360
   twips become 33867 x 27093. */
static void twips_to_himetric(LONG w, LONG h, SIZEL* out) {
  out->cx = MulDiv(w, 2540, 1440);
  out->cy = MulDiv(h, 2540, 1440);
}

/* Advise, list, remove, remove again, then advise once more: the second Unadvise shows that the
   cookie really is spent. The sink stays advised when this returns, because the shutdown step
   counts its OnClose. */
static void advises_go_through_an_advise_holder(IOleObject* page, Sink* sink) {
  DWORD cookie = 0;
  check(IOleObject_Advise(page, &sink->iface, &cookie) == S_OK && cookie != 0,
        "IOleObject::Advise takes a sink");
  IEnumSTATDATA* advises = NULL;
  STATDATA data;
  ULONG fetched = 0;
  /* Zeroed so that pAdvSink is NULL, and is not released, when the enumeration yields nothing. */
  memset(&data, 0, sizeof data);
  int listed = IOleObject_EnumAdvise(page, &advises) == S_OK && advises &&
               IEnumSTATDATA_Next(advises, 1, &data, &fetched) == S_OK && fetched == 1 &&
               data.dwConnection == cookie;
  /* Next hands over a reference to the sink, which the receiver has to release. */
  if (data.pAdvSink) IAdviseSink_Release(data.pAdvSink);
  if (advises) IEnumSTATDATA_Release(advises);
  check(listed, "IOleObject::EnumAdvise lists it");
  check(IOleObject_Unadvise(page, cookie) == S_OK, "IOleObject::Unadvise lets it go");
  check(IOleObject_Unadvise(page, cookie) != S_OK, "a second Unadvise of it fails");
  check(IOleObject_Advise(page, &sink->iface, &cookie) == S_OK, "the sink is advised again");
}

/* The cookie from the first lookup is used on the second, which works only if both lead to the
   same list of connections. Both lookups return a reference of their own, even for the same point,
   so both are released; otherwise the final Release at shutdown would not reach 0. */
static void one_connection_point_serves_every_lookup(IOleObject* page, Sink* sink) {
  IConnectionPointContainer* points = NULL;
  IConnectionPoint *first = NULL, *second = NULL;
  DWORD cookie = 0;
  if (FAILED(IOleObject_QueryInterface(page, &IID_IConnectionPointContainer, (void**)&points))) {
    check(0, "the page has connection points");
    return;
  }
  IConnectionPointContainer_FindConnectionPoint(points, &kEvents, &first);
  IConnectionPointContainer_FindConnectionPoint(points, &kEvents, &second);
  check(first && first == second, "FindConnectionPoint gives the same point every time");
  check(first && IConnectionPoint_Advise(first, (IUnknown*)&sink->iface, &cookie) == S_OK,
        "a sink connects through the first lookup");
  check(second && IConnectionPoint_Unadvise(second, cookie) == S_OK,
        "and disconnects through the second (as AtlUnadvise does)");
  if (first) IConnectionPoint_Release(first);
  if (second) IConnectionPoint_Release(second);
  IConnectionPointContainer_Release(points);
}

static void draws_the_whole_page_into_another_dc(IOleObject* page) {
  IViewObject* view = NULL;
  BITMAPINFO bmi;
  void* bits = NULL;
  memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = 640;
  bmi.bmiHeader.biHeight = -512; /* top-down */
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  HDC memory = CreateCompatibleDC(NULL);
  HBITMAP bitmap = CreateDIBSection(memory, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  /* Starts the bitmap white, so a pixel that is no longer white later proves that the page painted
     its background. */
  PatBlt(memory, 0, 0, 640, 512, WHITENESS);
  /* The page is 1280 x 1024 pixels and the target 640 x 512, so the drawing has to be scaled by
     one half. */
  RECTL half = {0, 0, 640, 512};
  int before = g_line_count;
  HRESULT hr = E_FAIL;
  if (SUCCEEDED(IOleObject_QueryInterface(page, &IID_IViewObject, (void**)&view))) {
    /* The index -1 asks for the whole object. */
    hr = IViewObject_Draw(view, DVASPECT_CONTENT, -1, NULL, NULL, NULL, memory, &half, NULL, NULL,
                          0);
    IViewObject_Release(view);
  }
  check(hr == S_OK, "IViewObject::Draw into a memory DC succeeds");
  char handle[48];
  /* The journal shows the hDC as a decimal number, so the handle is printed the same way and
     looked for in the paint lines. */
  snprintf(handle, sizeof handle, "\"value\":%d", (int)(INT_PTR)memory);
  int painted_there = 0;
  for (int i = before; i < g_line_count; ++i)
    painted_there += is_paint(g_lines[i]) && strstr(g_lines[i], handle) ? 1 : 0;
  check(painted_there == 1, "the paint handler ran once, with that DC as the page's hDC");
  /* The label Kurve (black, at 17820/1650 twips) lands at half its place: x 594, y 55. */
  const DWORD* pixel = (const DWORD*)bits;
  /* There are 640 four-byte pixels to a row, so the index is y * 640 + x: this is x 597, y 76, a
     little right of and below the label's corner. The mask removes the top byte, which carries no
     colour. */
  check((pixel[76 * 640 + 597] & 0xFFFFFF) == 0, "the label is drawn there, at half scale");
  check((pixel[300 * 640 + 5] & 0xFFFFFF) != 0xFFFFFF, "so is the page's background");
  /* The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
     into a DC. */
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

typedef int(__cdecl* CommandFn)(const char*, char*, int);

/* Three ticks and one paint are made pending, then a command makes a handler open a message box,
   whose modal loop delivers them. The page has to hold them back, merge the ticks into one, and
   run tick and paint once the handler ends. Nothing pumps messages between the command's return
   and the counts, so the held work must be done by then. */
static void a_message_box_holds_ticks_and_paints_until_the_handler_ends(HWND control) {
  /* Finds the DLL only if it is already loaded in this process; it is not loaded here, and its
     absence fails the check. */
  HMODULE standins = GetModuleHandleW(L"corvane_standins.dll");
  CommandFn command =
      standins ? (CommandFn)(void*)GetProcAddress(standins, "CorvaneStandInsCommand") : NULL;
  if (!command) {
    check(0, "the stand-ins take commands");
    return;
  }
  /* The hook is limited to this thread, so it can live in the program itself and needs no module
     handle. */
  g_hook = SetWindowsHookExW(WH_CBT, watch_boxes, NULL, GetCurrentThreadId());
  /* Posted and not sent: the messages stay in the queue until the box's loop fetches them. */
  for (int i = 0; i < 3; ++i) PostMessageW(control, WM_TIMER, 1, 0);
  InvalidateRect(control, NULL, FALSE);
  int before = g_line_count;
  char reply[512];
  /* The alarm information asks for a symbol that is not there: the page tells the operator
   * in a message box, inside its event handler. */
  command(
      "{\"op\":\"alarm_info\",\"event\":\"GetAlarmSymbol\",\"symbol\":\"Symbols\\\\NoSuchSymbol."
      "bmp\"}",
      reply, sizeof reply);
  UnhookWindowsHookEx(g_hook);
  check(g_ran_inside_a_box == 0, "no tick and no paint ran while the message box was open");
  check(count_since(before, is_tick) == 1,
        "three ticks arrived in the box: one ran after the handler");
  check(count_since(before, is_paint) == 1, "the paint that arrived ran once after the handler");
}

typedef int(__cdecl* WriteJournalFn)(const char*);

/* The variable server sends an array as its variable's value: the page's handler fails at
 * its first step with 13 and reports it to the error log like any failing step. */
static void an_array_where_a_value_is_expected_is_a_reported_type_mismatch(void) {
  HMODULE standins = GetModuleHandleW(L"corvane_standins.dll");
  CommandFn command =
      standins ? (CommandFn)(void*)GetProcAddress(standins, "CorvaneStandInsCommand") : NULL;
  WriteJournalFn write_journal =
      standins ? (WriteJournalFn)(void*)GetProcAddress(standins, "CorvaneStandInsWriteJournal")
               : NULL;
  char reply[512], path[MAX_PATH], folder[MAX_PATH];
  /* GetTempFileNameA with 0 picks an unused name and creates the file, so it is deleted again
     below. */
  if (!command || !write_journal || !GetTempPathA(MAX_PATH, folder) ||
      !GetTempFileNameA(folder, "cj", 0, path)) {
    check(0, "the stand-ins take commands and write their journal");
    return;
  }
  /* Counted over the whole journal before and after the command; equal totals mean that the
     failing handler stopped before it set the caption. */
  int caption_puts = 0;
  for (int i = 0; i < g_line_count; ++i)
    caption_puts += strstr(g_lines[i], "\"member\":\"Caption\"") != NULL;
  /* The array [1,2,3] stands where the page's handler expects one value. */
  command("{\"op\":\"change_with_array\",\"values\":[1,2,3]}", reply, sizeof reply);
  int caption_puts_after = 0;
  for (int i = 0; i < g_line_count; ++i)
    caption_puts_after += strstr(g_lines[i], "\"member\":\"Caption\"") != NULL;
  check(caption_puts_after == caption_puts, "the label's caption is not set from an array");
  int reported = 0;
  /* The journal is opened only when the writer returns 0; otherwise the loop is skipped and the
     check fails with nothing reported. */
  FILE* journal = write_journal(path) == 0 ? fopen(path, "rb") : NULL;
  static char line[65536];
  while (journal && fgets(line, sizeof line, journal)) {
    /* All four fragments must be on the same line, so an error from another handler or with
       another number is not counted. */
    reported += strstr(line, "\"member\":\"ErrMessage\"") && strstr(line, "KurvenEmpfang_Change") &&
                strstr(line, "\"value\":13") && strstr(line, "Type mismatch");
  }
  if (journal) fclose(journal);
  DeleteFileA(path);
  check(reported == 1, "KurvenEmpfang_Change reports 13 Type mismatch to the error log, once");
}

/* Returns 2 when there is no page to test and 0 otherwise, even if checks failed; main reads those
   from g_failed. */
static int run_our_container(int with_message_box) {
  CLSID clsid;
  IOleObject* page = NULL;
  Site site;
  Sink sink = {{&g_sink_vtbl}, 0};
  /* Clears the rectangle and window too, so the site reports an empty place until activation sets
     one. */
  memset(&site, 0, sizeof site);
  site.client.lpVtbl = &g_client_vtbl;
  site.in_place.lpVtbl = &g_in_place_vtbl;
  site.ambient.lpVtbl = &g_ambient_vtbl;
  site.window = CreateWindowW(L"CorvaneLifeHost", L"Corvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              0, 0, 1300, 1100, NULL, NULL, GetModuleHandleW(NULL), NULL);
  ShowWindow(site.window, SW_SHOWNA);

  printf("create\n");
  if (FAILED(CLSIDFromProgID(L"X412_Corvane.Corvane", &clsid)) ||
      FAILED(
          CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IOleObject, (void**)&page))) {
    printf("  FAIL the page cannot be created\n");
    return 2;
  }
  DWORD misc = 0;
  IOleObject_GetMiscStatus(page, DVASPECT_CONTENT, &misc);
  /* Masked and compared with both flags, since a plain non-zero test would pass with one of them. */
  check((misc & (OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE)) ==
            (OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE),
        "GetMiscStatus: set the client site first, activate when visible");
  /* Set before anything else is asked of the page, in keeping with the flag just checked. */
  check(IOleObject_SetClientSite(page, &site.client) == S_OK, "SetClientSite");
  advises_go_through_an_advise_holder(page, &sink);
  one_connection_point_serves_every_lookup(page, &sink);

  printf("activate\n");
  SIZEL extent;
  /* 19200 x 15360 twips at 15 twips to the pixel are the 1280 x 1024 of the rectangle below, so
     extent and position agree. */
  twips_to_himetric(19200, 15360, &extent);
  IOleObject_SetExtent(page, DVASPECT_CONTENT, &extent);
  SetRect(&site.rect, 0, 0, 1280, 1024);
  /* Noted before DoVerb because the show handler runs inside that call. */
  int before = g_line_count;
  check(IOleObject_DoVerb(page, OLEIVERB_INPLACEACTIVATE, NULL, &site.client, 0, site.window,
                          &site.rect) == S_OK,
        "DoVerb OLEIVERB_INPLACEACTIVATE");
  HWND control = NULL;
  IOleWindow* window = NULL;
  if (SUCCEEDED(IOleObject_QueryInterface(page, &IID_IOleWindow, (void**)&window))) {
    IOleWindow_GetWindow(window, &control);
    IOleWindow_Release(window);
  }
  check(control && GetParent(control) == site.window, "the page's window is a child of ours");
  check(count_since(before, timer_on) == 1, "the show handler ran and switched the timer on");

  printf("ticks\n");
  before = g_line_count;
  /* Sent and not posted, so each tick has run when the call returns. No message loop runs here, so
     the page's own timer cannot add a third. */
  SendMessageW(control, WM_TIMER, 1, 0);
  SendMessageW(control, WM_TIMER, 1, 0);
  check(count_since(before, is_tick) == 2, "two WM_TIMER, two ticks");

  printf("resize\n");
  twips_to_himetric(10000, 5000, &extent);
  /* The request is for another size, and the extent read back must still be the page's own. One
     unit of tolerance allows for rounding between twips, pixels and HIMETRIC. */
  IOleObject_SetExtent(page, DVASPECT_CONTENT, &extent);
  IOleObject_GetExtent(page, DVASPECT_CONTENT, &extent);
  check(labs(extent.cx - 33867) <= 1 && labs(extent.cy - 27093) <= 1,
        "asked for 10000 x 5000 twips, the page holds 19200 x 15360");

  printf("paint\n");
  before = g_line_count;
  /* RDW_UPDATENOW delivers WM_PAINT before the call returns, so the paint can be counted at once. */
  RedrawWindow(control, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
  check(count_since(before, is_paint) == 1, "one WM_PAINT, one run of the paint handler");
  draws_the_whole_page_into_another_dc(page);

  if (with_message_box) {
    printf("a message box with ticks pending\n");
    a_message_box_holds_ticks_and_paints_until_the_handler_ends(control);
    printf("an array from the variable server\n");
    an_array_where_a_value_is_expected_is_a_reported_type_mismatch();
  }

  printf("shutdown\n");
  before = g_line_count;
  /* Close comes before the last Release, and the sink must have heard of it exactly once. */
  check(IOleObject_Close(page, OLECLOSE_NOSAVE) == S_OK && sink.closes == 1,
        "Close tells the advise sink");
  /* Reaches 0 only if the interfaces obtained in the steps above have been given back, so a
     missing Release in any of them shows here. */
  check(IOleObject_Release(page) == 0, "the last reference goes");
  check(count_since(before, timer_off) == 1, "the shutdown handler switched the timer off");
  typedef HRESULT(STDAPICALLTYPE * CanUnloadFn)(void);
  HMODULE library = GetModuleHandleW(L"412_Corvane.ocx");
  /* The page object is gone but the library must still refuse to be unloaded, which is why S_FALSE
     is the expected answer. */
  CanUnloadFn can_unload =
      library ? (CanUnloadFn)(void*)GetProcAddress(library, "DllCanUnloadNow") : NULL;
  check(can_unload && can_unload() == S_FALSE,
        "DllCanUnloadNow: S_FALSE while the runtime's service objects live");
  DestroyWindow(site.window);
  return 0;
}

typedef BOOL(WINAPI* AxInitFn)(void);
typedef HRESULT(WINAPI* AxCreateFn)(LPCOLESTR, HWND, IStream*, IUnknown**);
typedef HRESULT(WINAPI* AxGetFn)(HWND, IUnknown**);

/* Runs a message loop for about the given time. The difference of the tick counts is read as
   signed, so the loop still ends correctly when GetTickCount wraps round to 0. The short sleep
   keeps the wait from using a whole processor. */
static void pump(DWORD milliseconds) {
  DWORD end = GetTickCount() + milliseconds;
  MSG message;
  while ((LONG)(end - GetTickCount()) > 0) {
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

/* The functions are looked up at run time, so the program starts without atl.dll and the other
   modes do not depend on it. The control is created by ProgID in a bare window, and the checks
   then look at the page's window and the journal. */
static int run_atl(void) {
  HMODULE atl = LoadLibraryW(L"atl.dll");
  AxInitFn init = atl ? (AxInitFn)(void*)GetProcAddress(atl, "AtlAxWinInit") : NULL;
  AxCreateFn create = atl ? (AxCreateFn)(void*)GetProcAddress(atl, "AtlAxCreateControl") : NULL;
  AxGetFn get = atl ? (AxGetFn)(void*)GetProcAddress(atl, "AtlAxGetControl") : NULL;
  if (!init || !create || !get) {
    printf("  FAIL atl.dll with AtlAxWinInit, AtlAxCreateControl and AtlAxGetControl\n");
    return 2;
  }
  check(init(), "AtlAxWinInit");
  HWND host =
      CreateWindowW(L"CorvaneLifeHost", L"Corvane in ATL", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                    0, 1280, 1024, NULL, NULL, GetModuleHandleW(NULL), NULL);
  ShowWindow(host, SW_SHOWNA);
  IUnknown* container = NULL;
  HRESULT hr = create(L"X412_Corvane.Corvane", host, NULL, &container);
  check(hr == S_OK, "AtlAxCreateControl creates the page by its ProgID");
  if (FAILED(hr)) return 2;
  IUnknown* control = NULL;
  HWND page_window = NULL;
  /* The control comes with a reference, released as soon as its window is known. Kept longer, it
     would hold the page alive after the host window is destroyed. */
  if (SUCCEEDED(get(host, &control)) && control) {
    IOleWindow* window = NULL;
    if (SUCCEEDED(IUnknown_QueryInterface(control, &IID_IOleWindow, (void**)&window))) {
      IOleWindow_GetWindow(window, &page_window);
      IOleWindow_Release(window);
    }
    IUnknown_Release(control);
  }
  check(page_window && GetParent(page_window) == host, "ATL activated the page in its window");
  /* Counted from 0 because this mode creates a single page in the process, so its lines are the
     whole journal. */
  check(count_since(0, timer_on) == 1, "the page was shown and switched its timer on");
  int before = g_line_count;
  pump(1300); /* ATL's loop is ours: the page's own 1000 ms timer ticks through it */
  /* At least one and not exactly one: the wait is longer than the timer's interval, and the exact
     number depends on scheduling. */
  check(count_since(before, is_tick) >= 1, "its timer ticked through the message loop");
  before = g_line_count;
  RedrawWindow(page_window, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
  check(count_since(before, is_paint) == 1, "a repaint runs the paint handler");
  DestroyWindow(host);
  if (container) IUnknown_Release(container);
  /* Lets messages still in the queue run before the journal is read for the timer being switched
     off. */
  pump(50);
  check(count_since(0, timer_off) == 1, "the host window went, and the page with it");
  return 0;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "life";
  if (FAILED(OleInitialize(NULL))) return 2;
  WNDCLASSW wc;
  memset(&wc, 0, sizeof wc);
  /* The host window needs no behaviour of its own; both containers use this class, so it is
     registered before either runs. */
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"CorvaneLifeHost";
  RegisterClassW(&wc);
  /* Stays 2 for an unknown mode, so a misspelt argument does not pass as a successful run. */
  int rc = 2;
  if (strcmp(mode, "life") == 0)
    rc = run_our_container(1);
  else if (strcmp(mode, "protocol") == 0)
    rc = run_our_container(0);
  else if (strcmp(mode, "atl") == 0)
    rc = run_atl();
  else
    fprintf(stderr, "usage: container_life life|protocol|atl\n");
  printf("%d passed, %d failed\n", g_passed, g_failed);
  /* Flushed by hand because ExitProcess skips the program's normal C exit steps, and buffered
     lines could be lost. */
  fflush(stdout);
  /* A run that could not be carried out comes first: its 2 is reported even when checks have
     failed as well. */
  if (rc != 0) ExitProcess((UINT)rc);
  /* The stand-ins' objects live in the page library's module state: the process ends here
   * without tearing COM down around them, as our scenario runner does. */
  ExitProcess(g_failed == 0 ? 0 : 1);
}
