// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifications.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace marrowfen::cli {

namespace {

struct BusClose {
  void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const noexcept { sd_bus_message_unref(message); }
};
struct ErrorFree {
  void operator()(sd_bus_error* error) const noexcept { sd_bus_error_free(error); }
};

// A notification service that does not answer must not hold the watch up.
constexpr std::uint64_t CallTimeoutUs = 5'000'000;

}  // namespace

bool sendDesktopNotification(std::string_view summary, std::string_view body) {
  sd_bus* opened = nullptr;
  // $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus, as systemd's user units have it.
  if (sd_bus_open_user(&opened) < 0) return false;
  const std::unique_ptr<sd_bus, BusClose> bus(opened);
  sd_bus_set_method_call_timeout(bus.get(), CallTimeoutUs);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const std::unique_ptr<sd_bus_error, ErrorFree> errorOwner(&error);
  sd_bus_message* reply = nullptr;
  const std::string summaryText(summary), bodyText(body);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  const int called = sd_bus_call_method(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i", "Marrowfen",
      std::uint32_t{0}, "io.github.marrowfen.marrowfen", summaryText.c_str(), bodyText.c_str(), 0,
      0, std::int32_t{-1});
  const std::unique_ptr<sd_bus_message, MessageUnref> replyOwner(reply);
  return called >= 0;
}

}  // namespace marrowfen::cli
