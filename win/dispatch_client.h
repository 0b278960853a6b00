#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/dispatch.h"

namespace win {

// A late-bound COM object as the page calls it: names through GetIDsOfNames, calls through
// IDispatch::Invoke. The arguments go in reverse order in DISPPARAMS, each by reference
// (VT_BYREF), so that what the callee writes into them comes back in `args`; a put sends
// its value last under DISPID_PROPERTYPUT. A failing call gives the failure of its
// exception info (0x800A0000 + n as n), or of the thread's error info.
class DispatchClient : public host::Dispatch {
 public:
  explicit DispatchClient(IDispatch* dispatch);  // AddRef's
  ~DispatchClient() override;
  DispatchClient(const DispatchClient&) = delete;
  DispatchClient& operator=(const DispatchClient&) = delete;

  host::Result<host::DispId> id_of_name(std::string_view name) override;
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override;
  // The coclass name that IProvideClassInfo gives, else the name of the IDispatch's type
  // info, else "Object".
  std::string type_name() const override;

  IDispatch* dispatch() const { return dispatch_; }

 private:
  IDispatch* dispatch_;
  mutable std::optional<std::string> type_name_;
};

}  // namespace win
