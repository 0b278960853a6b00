/*
 * Gives every placed control its four placement properties, all backed by the one geometry_.
 */
#include "runtime/placed_control.h"

namespace runtime {

PlacedControl::PlacedControl(std::string type_name, framework::Instruments& instruments)
    : MemberTableObject(type_name, type_name, instruments) {
  add_placement_properties(geometry_, {kLeft, kTop, kWidth, kHeight});
}

}  // namespace runtime
