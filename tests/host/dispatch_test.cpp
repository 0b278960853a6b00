/*
 * Checks the free functions that call a member of an object, by identifier or by name, against a
 * Recorder that notes what reaches it. By-name helpers first ask the object for the identifier and
 * then invoke it; the others invoke directly. The tests compare the recorded identifier, kind and
 * arguments, what the caller gets back, and the failures for a missing object, an unknown name and
 * an unknown identifier.
 */
#include "host/dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::DispatchPtr;
using host::InvokeKind;
using host::Variant;

// An object with the members "Value" (1) and "Swap" (2); it keeps every invocation, and
// "Swap" writes its two arguments back in the other order, as a by-reference member does.
class Recorder : public host::Dispatch {
 public:
  struct Call {
    host::DispId id;
    InvokeKind kind;
    std::vector<Variant> args;
  };
  // In call order; it stays empty when a lookup fails, which is how a test proves that nothing was
  // invoked.
  std::vector<Call> calls;
  std::vector<std::string> names_asked;
  // An Integer 7 to begin with, so a get before any put has a known answer.
  Variant value = int16_t{7};

  host::Result<host::DispId> id_of_name(std::string_view name) override {
    // Noted as spelled by the caller and before the lookup, so unknown names are kept as well.
    names_asked.emplace_back(name);
    static const std::map<std::string, host::DispId> kIds = {{"value", 1}, {"swap", 2}};
    std::string lower(name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = kIds.find(lower);
    if (it == kIds.end()) return host::member_not_supported("Recorder");
    return it->second;
  }
  host::Result<Variant> invoke(host::DispId id, InvokeKind kind, std::span<Variant> args) override {
    // The arguments are copied before the member runs, so the record shows what was passed in, not
    // what "Swap" leaves behind.
    calls.push_back({id, kind, {args.begin(), args.end()}});
    if (id == 1 && kind == InvokeKind::PropertyPut) {
      // The new value is the last argument; those before it are recorded but not used.
      value = args.back();
      return Variant();
    }
    // Any kind other than a put reads the value.
    if (id == 1) return value;
    if (id == 2 && args.size() == 2) {
      // The span views the caller's array, so the exchange is visible to the caller.
      std::swap(args[0], args[1]);
      return Variant();
    }
    return host::member_not_supported("Recorder");
  }
  std::string type_name() const override { return "Recorder"; }
};

TEST(DispatchHelpers, every_call_on_no_object_fails_with_object_not_set) {
  const DispatchPtr none;
  using Call = std::function<host::Status()>;
  // The helpers return different result types; status_of drops the value so that all of them fit
  // one table as functions giving a Status.
  const std::pair<const char*, Call> calls[] = {
      {"invoke", [&] { return host::status_of(host::invoke(none, 1, InvokeKind::Method)); }},
      {"get_property", [&] { return host::status_of(host::get_property(none, 1)); }},
      {"put_property", [&] { return host::put_property(none, 1, {Variant(int16_t{1})}); }},
      {"call_method", [&] { return host::status_of(host::call_method(none, 1)); }},
      {"invoke_by_name",
       [&] { return host::status_of(host::invoke_by_name(none, "Value", InvokeKind::Method)); }},
      {"get_by_name", [&] { return host::status_of(host::get_by_name(none, "Value")); }},
      {"put_by_name", [&] { return host::put_by_name(none, "Value", Variant(int16_t{1})); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    host::Status status = call();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().number, host::errors::kObjectNotSet);
  }
}

TEST(DispatchHelpers, by_name_finds_the_identifier_then_invokes_it_with_the_right_kind) {
  auto object = std::make_shared<Recorder>();
  DispatchPtr as_dispatch = object;

  // The capitals show that the name reaches the object as given and that the object decides about
  // case.
  EXPECT_EQ(host::get_by_name(as_dispatch, "VALUE").value(), Variant(int16_t{7}));
  ASSERT_TRUE(host::put_by_name(as_dispatch, "Value", Variant("x")).ok());

  ASSERT_EQ(object->calls.size(), 2u);
  EXPECT_EQ(object->calls[0].id, 1);
  EXPECT_EQ(object->calls[0].kind, InvokeKind::PropertyGet);
  EXPECT_TRUE(object->calls[0].args.empty());
  EXPECT_EQ(object->calls[1].id, 1);
  EXPECT_EQ(object->calls[1].kind, InvokeKind::PropertyPut);
  EXPECT_EQ(object->calls[1].args, std::vector<Variant>{Variant("x")});
  EXPECT_EQ(object->value, Variant("x"));
}

TEST(DispatchHelpers, an_unknown_name_fails_with_438_and_invokes_nothing) {
  auto object = std::make_shared<Recorder>();
  auto got = host::get_by_name(object, "Colour");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.failure().number, host::errors::kMemberNotSupported);
  EXPECT_FALSE(host::put_by_name(object, "Colour", Variant(int16_t{1})).ok());
  EXPECT_TRUE(object->calls.empty());
  // The get and the put each asked for the name, so a failed lookup is not remembered.
  EXPECT_EQ(object->names_asked, (std::vector<std::string>{"Colour", "Colour"}));
}

TEST(DispatchHelpers, arguments_are_passed_by_reference_so_the_caller_sees_what_the_member_wrote) {
  auto object = std::make_shared<Recorder>();
  Variant args[] = {Variant(int16_t{1}), Variant("two")};
  ASSERT_TRUE(host::call_method(object, 2, args).ok());
  EXPECT_EQ(args[0], Variant("two"));
  EXPECT_EQ(args[1], Variant(int16_t{1}));

  // A second swap, this time by name, restores the first order and shows that the by-name path
  // passes references too.
  ASSERT_TRUE(host::invoke_by_name(object, "Swap", InvokeKind::Method, args).ok());
  EXPECT_EQ(args[0], Variant(int16_t{1}));
}

TEST(DispatchHelpers, a_property_put_takes_its_arguments_in_order_and_the_new_value_last) {
  auto object = std::make_shared<Recorder>();
  // For a property with an index the put would be index 3, then the value; both arrive as one list
  // in that order.
  ASSERT_TRUE(host::put_property(object, 1, {Variant(int16_t{3}), Variant("new")}).ok());
  ASSERT_EQ(object->calls.size(), 1u);
  EXPECT_EQ(object->calls[0].kind, InvokeKind::PropertyPut);
  EXPECT_EQ(object->calls[0].args, (std::vector<Variant>{Variant(int16_t{3}), Variant("new")}));
  EXPECT_EQ(object->value, Variant("new"));
}

TEST(DispatchHelpers, a_failure_of_the_member_comes_back_unchanged) {
  auto object = std::make_shared<Recorder>();
  auto result = host::invoke(object, 99, InvokeKind::Method);
  ASSERT_FALSE(result.ok());
  // The whole failure is compared: number, description and source.
  EXPECT_EQ(result.failure(), host::member_not_supported("Recorder"));
}

}  // namespace
