/*
 * Gives the page two tables of callable methods: one object reads and writes variables, the other
 * takes screen requests, counts alarms and resolves project file names. Each handler checks the
 * number of arguments, converts those it needs and then calls a store or records the request. A
 * failed check or conversion returns at once, so nothing is recorded or looked up after it. The
 * hooks are optional and run after the recording.
 */
#include "runtime/services.h"

#include <utility>

#include "runtime/arguments.h"

namespace runtime {

VariableServiceObject::VariableServiceObject(framework::Instruments& instruments,
                                             std::shared_ptr<VariableStore> store)
    : MemberTableObject(kInstanceName, kInstanceName, instruments), store_(std::move(store)) {
  add_method("WriteVariable", host::VariableService::kWriteVariable,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 2));
               auto name = args[0].to_string();
               if (!name) return name.failure();
               // The value goes to the store as the page passed it, and the store converts it to
               // the variable's declared type.
               auto written = store_->write(name.value(), args[1]);
               VariableWrite record{name.value(), args[1], std::nullopt};
               // A refused write is recorded too, for example one to an undeclared name; its
               // failure is then set.
               if (!written) record.failure = written.failure();
               writes_.push_back(std::move(record));
               // The store has already told its own subscribers inside write(). The hook gets a
               // reference into writes_, so it must copy what it wants to keep: a later push_back
               // may move the elements.
               if (on_write) on_write(writes_.back());
               if (!written) return written.failure();
               return host::Variant();
             });
  add_method("ReadVariable", host::VariableService::kReadVariable,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 1));
               auto name = args[0].to_string();
               if (!name) return name.failure();
               return store_->read(name.value());
             });
}

AlarmServiceObject::AlarmServiceObject(framework::Instruments& instruments,
                                       std::shared_ptr<AlarmStore> alarms,
                                       std::filesystem::path project_folder)
    : MemberTableObject(kInstanceName, kInstanceName, instruments),
      alarms_(std::move(alarms)),
      project_folder_(std::move(project_folder)) {
  add_method("OpenScreen", host::AlarmService::kOpenScreen,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 1));
               auto screen = args[0].to_long();
               if (!screen) return screen.failure();
               // Recorded before the hook runs, so the hook already finds the number in
               // screen_requests().
               screen_requests_.push_back(screen.value());
               if (on_screen_request) on_screen_request(screen.value());
               return host::Variant();
             });
  add_method("QueryAlarms", host::AlarmService::kQueryAlarms,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 4));
               auto group = args[0].to_long();
               if (!group) return group.failure();
               auto alarm_class = args[1].to_long();
               if (!alarm_class) return alarm_class.failure();
               AlarmQuery answer = alarms_->query(group.value(), alarm_class.value());
               // These two arguments are outputs: their incoming values are never read, and they
               // stay untouched when the group or class fails to convert.
               args[2] = answer.red;
               args[3] = answer.yellow;
               return host::Variant(answer.matched);
             });
  add_method("ResolveFilePath", host::AlarmService::kResolveFilePath,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 1));
               auto name = args[0].to_string();
               if (!name) return name.failure();
               auto path = resolve_project_file(project_folder_, name.value());
               if (!path) return path.failure();
               return host::Variant(path.value());
             });
}

}  // namespace runtime
