// Tests of the COM bridge that run under Wine (no test framework is built for mingw): values,
// failures and calls across IDispatch, one table row per case. Prints each failure and
// "N passed, N failed"; exits non-zero when a check failed.

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/dispatch.h"
#include "host/failure.h"
#include "win/com_failure.h"
#include "win/com_variant.h"
#include "win/dispatch_client.h"
#include "win/dispatch_server.h"

namespace {

// Sends values, calls and failures through the win bridge in both directions and compares what
// arrives with what was sent. The tests follow two routes: direct conversion between host::Variant
// and VARIANT, and full calls in which a DispatchClient or a hand-built DISPPARAMS reaches a
// Recorder behind a DispatchServer. Failing stands in for a foreign object whose errors must be
// read with care. Outcomes go through check() into the two counters below, which main() prints and
// turns into the exit code. COM has to be initialised before the first test and stays up until the
// last has returned.
int g_passed = 0;
int g_failed = 0;

// A failed check is counted and printed but does not stop the test, so later lines must guard any
// value they take from a failed result.
void check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAIL %s\n", what.c_str());
  }
}

// An object whose one member "Member" (id 7) records how it was called, writes Long 7 into
// its second argument, and fails with `failure` when one is set.
class Recorder : public host::Dispatch {
 public:
  // Two spellings are accepted and anything else fails, which is how the lookup test gets its 438
  // for "Nothing".
  host::Result<host::DispId> id_of_name(std::string_view name) override {
    if (name == "Member" || name == "member") return host::DispId{7};
    return host::member_not_supported("Recorder");
  }
  // The order matters: the arguments are copied before the write, so last_args holds what the
  // caller sent. In the put test, args[1] arrives as true, is recorded as true and then becomes 7.
  // A set failure returns before the write, so a failing call leaves its arguments as they were.
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override {
    last_id = id;
    last_kind = kind;
    last_args.assign(args.begin(), args.end());
    if (failure) return *failure;
    // The size guard lets the recorder be called with no arguments, as the failure test does.
    if (args.size() > 1) args[1] = int32_t{7};
    return host::Variant("done");
  }
  std::string type_name() const override { return "Recorder"; }

  host::DispId last_id = 0;
  host::InvokeKind last_kind = host::InvokeKind::Method;
  std::vector<host::Variant> last_args;
  std::optional<host::Failure> failure;
};

// A client that reaches the recorder through COM's IDispatch, not through the shortcut
// that unwraps our own servers.
struct ThroughCom {
  // Declared before the server and the client because members are initialised in this order and
  // the server is built from the recorder.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  win::DispatchServer* server = new win::DispatchServer(recorder);
  win::DispatchClient client{server};
  // The destructor body runs before the members are destroyed, so this reference is given up
  // first, then the client goes, then the recorder's pointer.
  ~ThroughCom() { server->Release(); }
};

void values_cross_com_unchanged() {
  // The rows take the edges of the types as well as plain values: the largest Byte, the lowest
  // Integer, the lowest Long, text outside ASCII, empty text and an empty object pointer. The
  // lowest Long is written as a subtraction because 2147483648 does not fit an int.
  const host::Variant rows[] = {
      host::Variant(),
      host::Variant(host::Null),
      host::Variant(true),
      host::Variant(false),
      host::Variant(uint8_t{255}),
      host::Variant(int16_t{-32768}),
      host::Variant(int32_t{-2147483647 - 1}),
      host::Variant(0.8f),
      host::Variant(46378.5),
      host::Variant("Fußzeile Überschrift"),
      host::Variant(""),
      host::Variant(host::DispatchPtr()),
  };
  for (const host::Variant& row : rows) {
    VARIANT v = win::to_variant(row);
    auto back = win::from_variant(v);
    // Cleared before the comparison on purpose: the value read back must own its text and may not
    // point into the VARIANT.
    VariantClear(&v);
    check(back.ok() && back.value() == row, "round trip of " + host::describe(row));
  }
}

void by_reference_values_are_followed() {
  SHORT key = 11;
  VARIANT ref;
  VariantInit(&ref);
  // The VARIANT holds the address of key and owns nothing, so key must outlive it and no
  // VariantClear is needed.
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = &key;
  auto value = win::from_variant(ref);
  check(value.ok() && value.value() == host::Variant(int16_t{11}),
        "VT_BYREF|VT_I2 reads as Integer");

  VARIANT wide;
  VariantInit(&wide);
  // 5000000000 lies above 2147483647, the largest Long, so the expected value is a Double, which
  // holds it exactly.
  wide.vt = VT_I8;
  wide.llVal = 5000000000LL;
  auto big = win::from_variant(wide);
  check(big.ok() && big.value() == host::Variant(5000000000.0),
        "a 64-bit integer past Long is a Double");
}

// The values a real runtime sends that the page has no type for: converted as the platform
// converts them.
void values_without_a_type_of_ours_arrive_as_the_platform_converts_them() {
  struct Row {
    const char* what;
    VARIANT value;
    host::Variant expected;
  };
  // The type is set before fill runs, so a filler may overwrite it; the Decimal row depends on
  // that. None of these values owns memory, so the rows are not cleared.
  auto make = [](VARTYPE type, auto fill) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    fill(v);
    return v;
  };
  DECIMAL twelve_and_a_half{};
  VarDecFromR8(12.5, &twelve_and_a_half);
  // Currency is an integer in ten-thousandths, so 12345 reads as 1.2345. A date counts days with
  // the time as a fraction: 46380.75 is three quarters through its day, 18:00, while 46380.0 has
  // no time part and its text shows the date alone. Among the 64-bit integers, -5 and 7 fit a
  // Long, but 4000000000 exceeds 2147483647 and becomes a Double.
  Row rows[] = {
      {"Currency 1.2345", make(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 12345; }),
       host::Variant(1.2345)},
      // A DECIMAL fills the whole VARIANT, its type field included: the type goes last.
      {"Decimal 12.5",
       make(VT_DECIMAL,
            [&](VARIANT& v) {
              v.decVal = twelve_and_a_half;
              v.vt = VT_DECIMAL;
            }),
       host::Variant(12.5)},
      {"64-bit -5", make(VT_I8, [](VARIANT& v) { v.llVal = -5; }), host::Variant(int32_t{-5})},
      {"unsigned 64-bit 7", make(VT_UI8, [](VARIANT& v) { v.ullVal = 7; }),
       host::Variant(int32_t{7})},
      {"unsigned 64-bit 4000000000", make(VT_UI8, [](VARIANT& v) { v.ullVal = 4000000000ULL; }),
       host::Variant(4000000000.0)},
      {"Date 24.12.2026 18:00", make(VT_DATE, [](VARIANT& v) { v.date = 46380.75; }),
       host::Variant("12/24/2026 6:00:00 PM")},
      {"Date midnight", make(VT_DATE, [](VARIANT& v) { v.date = 46380.0; }),
       host::Variant("12/24/2026")},
  };
  for (Row& row : rows) {
    auto value = win::from_variant(row.value);
    check(value.ok() && value.value() == row.expected,
          std::string(row.what) + " reads as " + host::describe(row.expected) + " (got " +
              (value.ok() ? host::describe(value.value()) : "a failure") + ")");
  }
}

void an_array_is_a_type_mismatch_wherever_a_single_value_is_expected() {
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    // The elements become 10, 20 and 30; SafeArrayPutElement copies n, so reusing the variable is
    // fine.
    LONG n = 10 * (i + 1);
    SafeArrayPutElement(numbers, &i, &n);
  }
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_I4;
  // From here the VARIANT owns the SAFEARRAY, and the VariantClear at the end of the test destroys
  // it.
  array.parray = numbers;
  auto value = win::from_variant(array);
  check(value.ok() && value.value().is_object(), "an array arrives, as an object of its own");
  if (value.ok()) {
    const host::Variant& v = value.value();
    check(!v.to_long().ok() && v.to_long().failure().number == host::errors::kTypeMismatch,
          "an array as a number is 13");
    check(!v.to_string().ok() && v.to_string().failure().number == host::errors::kTypeMismatch,
          "an array as text is 13");
    // This VARIANT is cleared on its own, and the first one after it, so the conversion must hand
    // out an array that does not share storage with the original.
    VARIANT back = win::to_variant(v);
    // The array starts at index 0, so index 2 is the third element, 30.
    LONG last = 0, index = 2;
    check(back.vt == (VT_ARRAY | VT_I4) &&
              SUCCEEDED(SafeArrayGetElement(back.parray, &index, &last)) && last == 30,
          "the array goes back to COM as the array it came as");
    VariantClear(&back);
  }
  VariantClear(&array);
}

// The recorder writes into its second argument only: the first goes back to its caller
// untouched, in the caller's own type, the second converted to it.
void an_argument_the_callee_leaves_alone_goes_back_untouched() {
  ThroughCom com;
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = 46380.75;
  SHORT key = 3;
  // IDispatch takes its arguments in reverse, so args[1] is the first declared argument and
  // args[0] the second. The recorder's write to its own args[1] therefore has to land in key,
  // turning the SHORT from 3 into 7.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_BYREF | VT_VARIANT;  // the first argument, a Variant holding a Date
  args[1].pvarVal = &date;
  args[0].vt = VT_BYREF | VT_I2;  // the second, an Integer
  args[0].piVal = &key;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr =
      com.server->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  check(SUCCEEDED(hr), "the call succeeds");
  check(date.vt == VT_DATE && date.date == 46380.75,
        "the Date the callee left alone is still a Date");
  check(key == 7, "what the callee wrote comes back in the caller's type (Integer 7)");
  VariantClear(&result);
}

// An IDispatch of someone else's whose Invoke fails with `code` and no exception; it
// leaves error info of its own on the thread when `sets_error_info`, and vouches for it
// through ISupportErrorInfo when `vouches`.
class Failing : public IDispatch, public ISupportErrorInfo {
 public:
  Failing(HRESULT code, bool sets_error_info, bool vouches)
      : code_(code), sets_(sets_error_info), vouches_(vouches) {}
  // The interfaces are handed out by hand because both bases derive from IUnknown: the casts name
  // which base is meant, and IUnknown is answered through IDispatch so that the object has one
  // identity. ISupportErrorInfo is refused unless vouches_ is set, which makes the object look
  // like one that knows nothing of error info.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    if (riid == IID_ISupportErrorInfo && vouches_) *out = static_cast<ISupportErrorInfo*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IDispatch ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (sets_) leave_error_info(L"the callee's own text");
    return code_;
  }
  // Static, so the test can also use it to leave stale text on the thread without calling Invoke.
  // SetErrorInfo replaces what the thread held and takes its own reference, so both local ones are
  // released here.
  static void leave_error_info(const wchar_t* text) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetDescription(const_cast<LPOLESTR>(text));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
  }

 private:
  HRESULT code_;
  bool sets_, vouches_;
  // Starts at one for the stack object itself; Release never deletes, whatever the count reaches.
  ULONG references_ = 1;
};

void a_failure_reads_only_the_failing_calls_own_error_info() {
  struct Row {
    const char* what;
    HRESULT code;
    bool sets_error_info, vouches;
    int32_t number;
    const char* description;
  } rows[] = {
      {"a call that leaves no text, after an earlier 438", REGDB_E_CLASSNOTREG, false, true, 429,
       "ActiveX component can't create object"},
      {"a call whose object does not vouch for the thread's text", DISP_E_TYPEMISMATCH, true, false,
       13, "Type mismatch"},
      {"a call whose object vouches for its text", DISP_E_TYPEMISMATCH, true, true, 13,
       "the callee's own text"},
  };
  for (const Row& row : rows) {
    // Declared before the client, so the client is destroyed first and lets go of an object that
    // still exists.
    Failing failing(row.code, row.sets_error_info, row.vouches);
    win::DispatchClient client(&failing);
    // What an earlier failing call left on the thread.
    Failing::leave_error_info(L"Object doesn't support this property or method");
    auto outcome = client.invoke(1, host::InvokeKind::Method, {});
    check(!outcome.ok() && outcome.failure().number == row.number &&
              outcome.failure().description == row.description,
          std::string(row.what) + ": " + std::to_string(row.number) + " \"" + row.description +
              "\" (got \"" + (outcome.ok() ? "" : outcome.failure().description) + "\")");
  }
}

void failure_numbers_map_to_hresults_and_back() {
  struct Row {
    int32_t number;
    uint32_t hresult;
  } rows[] = {{91, 0x800A005Bu},
              {438, 0x800A01B6u},
              {65535, 0x800AFFFFu},
              {static_cast<int32_t>(0x80041001u), 0x80041001u},
              {-5, 0xFFFFFFFBu}};
  for (const Row& row : rows) {
    HRESULT hr = win::hresult_of(row.number);
    check(static_cast<uint32_t>(hr) == row.hresult, "HRESULT of " + std::to_string(row.number));
    check(win::number_of(hr) == row.number, "number of HRESULT of " + std::to_string(row.number));
  }
  struct Code {
    HRESULT hr;
    // Checked in one direction because the mapping is not one to one: two COM codes read as 438.
    int32_t number;
  } codes[] = {{DISP_E_MEMBERNOTFOUND, 438}, {DISP_E_UNKNOWNNAME, 438},
               {DISP_E_TYPEMISMATCH, 13},    {DISP_E_OVERFLOW, 6},
               {REGDB_E_CLASSNOTREG, 429},   {DISP_E_BADPARAMCOUNT, 450}};
  for (const Code& code : codes) {
    check(win::number_of(code.hr) == code.number,
          "COM code " + std::to_string(static_cast<uint32_t>(code.hr)) + " reads as " +
              std::to_string(code.number));
  }
}

void a_failing_invoke_gives_number_description_and_source_unchanged() {
  const host::Failure rows[] = {
      {9, "Subscript out of range", "Fußzeile"},
      {static_cast<int32_t>(0x80041001u), "Variable \"x\" is not defined in the project",
       "VariableService"},
      {75, "Path/File access error: C:\\log.jsonl", ""},
  };
  for (const host::Failure& row : rows) {
    // A new recorder, server and client for each row, so no failure carries over to the next.
    ThroughCom com;
    com.recorder->failure = row;
    auto outcome = com.client.invoke(7, host::InvokeKind::Method, {});
    check(!outcome.ok() && outcome.failure().number == row.number &&
              outcome.failure().description == row.description &&
              outcome.failure().source == row.source,
          "failure " + std::to_string(row.number) + " crosses IDispatch::Invoke");
  }
}

void arguments_keep_their_order_and_by_reference_writes_come_back() {
  ThroughCom com;
  // The recorder writes 7 into args[1], which started as 0, so a 7 here proves the write travelled
  // back through COM. The first and third values differ in type and content, so a reversed list
  // would show.
  host::Variant args[] = {host::Variant(uint8_t{4}), host::Variant(int32_t{0}),
                          host::Variant("third")};
  auto result = com.client.invoke(7, host::InvokeKind::Method, args);
  check(result.ok() && result.value() == host::Variant("done"), "the result comes back");
  check(com.recorder->last_args.size() == 3 &&
            com.recorder->last_args[0] == host::Variant(uint8_t{4}) &&
            com.recorder->last_args[2] == host::Variant("third"),
        "the callee sees the arguments in declared order");
  check(args[1] == host::Variant(int32_t{7}), "what the callee wrote into an argument comes back");

  // The recorder stores its arguments before it overwrites the second, so true is still found in
  // last_args after the call.
  host::Variant put[] = {host::Variant(uint8_t{3}), host::Variant(true)};
  auto done = com.client.invoke(7, host::InvokeKind::PropertyPut, put);
  check(done.ok() && com.recorder->last_kind == host::InvokeKind::PropertyPut &&
            com.recorder->last_args.size() == 2 &&
            com.recorder->last_args[1] == host::Variant(true),
        "a put takes the key first and the value last");
}

void names_are_looked_up_and_an_unknown_one_is_438() {
  ThroughCom com;
  auto id = com.client.id_of_name("Member");
  check(id.ok() && id.value() == 7, "a known name gives its identifier");
  auto unknown = com.client.id_of_name("Nothing");
  check(!unknown.ok() && unknown.failure().number == host::errors::kMemberNotSupported,
        "an unknown name fails with 438");
}

void our_own_objects_are_not_wrapped_twice() {
  auto recorder = std::make_shared<Recorder>();
  IDispatch* dispatch = win::dispatch_of(recorder);
  host::DispatchPtr back = win::object_of(dispatch);
  // Released before the comparison, so back has to keep the recorder by itself. The comparison is
  // by pointer: a second wrapper around the same recorder would not pass.
  dispatch->Release();
  check(back == recorder, "an object of ours comes back as itself");
}

}  // namespace

int main() {
  // Exit code 2 keeps a failed COM start apart from 1, which means that a check failed.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  values_cross_com_unchanged();
  by_reference_values_are_followed();
  failure_numbers_map_to_hresults_and_back();
  a_failing_invoke_gives_number_description_and_source_unchanged();
  arguments_keep_their_order_and_by_reference_writes_come_back();
  names_are_looked_up_and_an_unknown_one_is_438();
  our_own_objects_are_not_wrapped_twice();
  values_without_a_type_of_ours_arrive_as_the_platform_converts_them();
  an_array_is_a_type_mismatch_wherever_a_single_value_is_expected();
  an_argument_the_callee_leaves_alone_goes_back_untouched();
  a_failure_reads_only_the_failing_calls_own_error_info();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
