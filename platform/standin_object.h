#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dispatch.h"
#include "platform/instruments.h"

namespace platform {

// The base of every object our stand-ins hand to the page: a table of members reached by
// name or dispatch identifier, with every invocation journaled and every member able to
// fail on request (see FaultPlan). Events go to the sink that the container connects.
class StandInObject : public host::Dispatch, public std::enable_shared_from_this<StandInObject> {
 public:
  using Handler = std::function<host::Result<host::Variant>(host::InvokeKind, std::span<host::Variant>)>;
  using EventSink = std::function<void(std::string_view event, std::span<host::Variant> args)>;

  StandInObject(std::string type_name, std::string instance_name, Instruments& instruments);

  host::Result<host::DispId> id_of_name(std::string_view name) override;
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override;
  std::string type_name() const override { return type_name_; }

  const std::string& instance_name() const { return instance_name_; }
  void set_instance_name(std::string name) { instance_name_ = std::move(name); }

  // The container connects the page's handlers here.
  void connect(EventSink sink) { sink_ = std::move(sink); }

  // Raises an event to the page (journaled as an event), if a sink is connected.
  void raise(std::string_view event, std::span<host::Variant> args = {});

  Instruments& instruments() { return instruments_; }

 protected:
  // Adds a member. The handler sees every kind of invocation; unsupported kinds should fail
  // with member_not_supported().
  void add_member(std::string name, host::DispId id, Handler handler);
  // A property with a getter and an optional setter, which takes the value last.
  void add_property(std::string name, host::DispId id, std::function<host::Variant()> get,
                    std::function<host::Status(const host::Variant&)> put = {});
  // A method.
  void add_method(std::string name, host::DispId id,
                  std::function<host::Result<host::Variant>(std::span<host::Variant>)> call);

 private:
  struct Member {
    std::string name;
    host::DispId id;
    Handler handler;
  };
  const Member* find(host::DispId id) const;

  std::string type_name_;
  std::string instance_name_;
  Instruments& instruments_;
  std::vector<Member> members_;
  EventSink sink_;
};

// Argument checks for member handlers: the argument at `index` or a failure naming it.
host::Result<host::Variant> argument(std::span<host::Variant> args, size_t index);

}  // namespace platform
