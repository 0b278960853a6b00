#pragma once

#include <windows.h>

#include <ocidl.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/variant.h"

namespace win {

// What ties one COM child to the control: a client site whose ambient DisplayName is the
// child's design name, and an event sink on the child's default source interface (found
// through IProvideClassInfo), whose events reach `on_event` by name with their arguments
// in declared order; what the handler writes into by-reference arguments goes back.
class ChildLink {
 public:
  using EventHandler = std::function<void(std::string_view event, std::span<host::Variant> args)>;

  // Sites `child` and connects its events. A child without IOleObject is not sited, one
  // without class info or connection point raises no events; neither is a failure.
  ChildLink(std::string name, IDispatch* child, EventHandler on_event);
  // Disconnect() and Unsite.
  ~ChildLink();
  ChildLink(const ChildLink&) = delete;
  ChildLink& operator=(const ChildLink&) = delete;

  bool connected() const { return cookie_ != 0; }

 private:
  class Site;
  class Sink;

  std::string name_;
  IDispatch* child_;
  IOleObject* ole_object_ = nullptr;
  Site* site_ = nullptr;
  Sink* sink_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace win
