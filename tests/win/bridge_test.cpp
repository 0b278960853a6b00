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

int g_passed = 0;
int g_failed = 0;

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
  host::Result<host::DispId> id_of_name(std::string_view name) override {
    if (name == "Member" || name == "member") return host::DispId{7};
    return host::member_not_supported("Recorder");
  }
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override {
    last_id = id;
    last_kind = kind;
    last_args.assign(args.begin(), args.end());
    if (failure) return *failure;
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
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  win::DispatchServer* server = new win::DispatchServer(recorder);
  win::DispatchClient client{server};
  ~ThroughCom() { server->Release(); }
};

void values_cross_com_unchanged() {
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
    VariantClear(&v);
    check(back.ok() && back.value() == row, "round trip of " + host::describe(row));
  }
}

void by_reference_values_are_followed() {
  SHORT key = 11;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = &key;
  auto value = win::from_variant(ref);
  check(value.ok() && value.value() == host::Variant(int16_t{11}),
        "VT_BYREF|VT_I2 reads as Integer");

  VARIANT wide;
  VariantInit(&wide);
  wide.vt = VT_I8;
  wide.llVal = 5000000000LL;
  auto big = win::from_variant(wide);
  check(big.ok() && big.value() == host::Variant(5000000000.0),
        "a 64-bit integer past Long is a Double");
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
  host::Variant args[] = {host::Variant(uint8_t{4}), host::Variant(int32_t{0}),
                          host::Variant("third")};
  auto result = com.client.invoke(7, host::InvokeKind::Method, args);
  check(result.ok() && result.value() == host::Variant("done"), "the result comes back");
  check(com.recorder->last_args.size() == 3 &&
            com.recorder->last_args[0] == host::Variant(uint8_t{4}) &&
            com.recorder->last_args[2] == host::Variant("third"),
        "the callee sees the arguments in declared order");
  check(args[1] == host::Variant(int32_t{7}), "what the callee wrote into an argument comes back");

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
  dispatch->Release();
  check(back == recorder, "an object of ours comes back as itself");
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  values_cross_com_unchanged();
  by_reference_values_are_followed();
  failure_numbers_map_to_hresults_and_back();
  a_failing_invoke_gives_number_description_and_source_unchanged();
  arguments_keep_their_order_and_by_reference_writes_come_back();
  names_are_looked_up_and_an_unknown_one_is_438();
  our_own_objects_are_not_wrapped_twice();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
