// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in desktop notification service for the watch's tests: it owns
// org.freedesktop.Notifications on the session bus it is given, writes each
// notification's summary and body as one line to the file named by its
// argument, and says "ready" on standard output once the name is its own.
//
//   FakeNotificationService LOG_FILE

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint32_t lastId = 0;

// "summary<TAB>body", the body's line breaks as "|", so one notification is one line.
int notify(sd_bus_message* message, void* log, sd_bus_error*) {
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  std::uint32_t replaces = 0;
  const int read = sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body);
  if (read < 0) return read;
  std::string text = std::string(summary) + "\t" + body;
  for (char& c : text)
    if (c == '\n') c = '|';
  std::FILE* out = std::fopen(static_cast<const char*>(log), "a");
  if (out == nullptr) return -1;
  std::fprintf(out, "%s\n", text.c_str());
  std::fclose(out);
  return sd_bus_reply_method_return(message, "u", ++lastId);
}

const sd_bus_vtable Notifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 3;
  if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", Notifications, argv[1]) < 0)
    return 4;
  if (sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) return 5;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return 6;
    if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 7;
  }
}
