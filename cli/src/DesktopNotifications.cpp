// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifications.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marrowfen::cli {

namespace {

// libsystemd, and what it brings in (libgcrypt, liblzma, liblz4, libcap …),
// is loaded when a notification is first sent: every other run, a single
// check above all, starts without binding six libraries it never calls.
struct SdBus {
  decltype(&sd_bus_open_user) openUser;
  decltype(&sd_bus_set_method_call_timeout) setMethodCallTimeout;
  decltype(&sd_bus_call_method) callMethod;
  decltype(&sd_bus_flush_close_unref) flushCloseUnref;
  decltype(&sd_bus_message_unref) messageUnref;
  decltype(&sd_bus_error_free) errorFree;
};

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Null when the library is not there: then no notification can be shown.
const SdBus* sdBus() {
  static const std::optional<SdBus> loaded = []() -> std::optional<SdBus> {
    // Kept for the rest of the run.
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    SdBus bus{};
    if (!bind(library, "sd_bus_open_user", bus.openUser) ||
        !bind(library, "sd_bus_set_method_call_timeout", bus.setMethodCallTimeout) ||
        !bind(library, "sd_bus_call_method", bus.callMethod) ||
        !bind(library, "sd_bus_flush_close_unref", bus.flushCloseUnref) ||
        !bind(library, "sd_bus_message_unref", bus.messageUnref) ||
        !bind(library, "sd_bus_error_free", bus.errorFree))
      return std::nullopt;
    return bus;
  }();
  return loaded ? &*loaded : nullptr;
}

// Made only once sdBus() has loaded.
struct BusClose {
  void operator()(sd_bus* bus) const noexcept { sdBus()->flushCloseUnref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const noexcept { sdBus()->messageUnref(message); }
};
struct ErrorFree {
  void operator()(sd_bus_error* error) const noexcept { sdBus()->errorFree(error); }
};

// A notification service that does not answer must not hold the watch up.
constexpr std::uint64_t CallTimeoutUs = 5'000'000;

}  // namespace

bool sendDesktopNotification(std::string_view summary, std::string_view body) {
  const SdBus* sd = sdBus();
  if (sd == nullptr) return false;
  sd_bus* opened = nullptr;
  // $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus, as systemd's user units have it.
  if (sd->openUser(&opened) < 0) return false;
  const std::unique_ptr<sd_bus, BusClose> bus(opened);
  sd->setMethodCallTimeout(bus.get(), CallTimeoutUs);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  const std::unique_ptr<sd_bus_error, ErrorFree> errorOwner(&error);
  sd_bus_message* reply = nullptr;
  const std::string summaryText(summary), bodyText(body);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  const int called = sd->callMethod(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i", "Marrowfen",
      std::uint32_t{0}, "io.github.marrowfen.marrowfen", summaryText.c_str(), bodyText.c_str(), 0,
      0, std::int32_t{-1});
  const std::unique_ptr<sd_bus_message, MessageUnref> replyOwner(reply);
  return called >= 0;
}

}  // namespace marrowfen::cli
