#include "services/picture_loading.h"

namespace services {

host::DispatchPtr HoleBild(Module& module, const std::string& BildName) {
  host::DispatchPtr picture;
  // From here on failures are suppressed: a failing step is abandoned without a report.
  auto loaded = resolve_file_path(module, BildName).and_then([&](const std::string& path) {
    return module.platform.load_picture(path);
  });
  if (loaded) {
    picture = loaded.value();
  } else {
    auto path = resolve_file_path(module, BildName);
    if (path) {
      module.platform.message_box("Picture '" + path.value() + "' can not be loaded !")
          .ignore_failure();
    }
  }
  return picture;
}

}  // namespace services
