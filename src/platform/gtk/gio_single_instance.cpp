#include <gio/gio.h>

#include "platform/single_instance.h"

namespace platform {
namespace {

class GioSingleInstance final : public SingleInstance {
 public:
  GioSingleInstance(GApplication* application, std::function<void()> on_activate)
      : application_(application), on_activate_(std::move(on_activate)) {
    g_signal_connect(application_, "activate", G_CALLBACK(on_activated), this);
  }
  ~GioSingleInstance() override {
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
  }
  GioSingleInstance(const GioSingleInstance&) = delete;
  GioSingleInstance& operator=(const GioSingleInstance&) = delete;

 private:
  static void on_activated(GApplication*, gpointer self) {
    static_cast<GioSingleInstance*>(self)->on_activate_();
  }

  GApplication* application_;
  std::function<void()> on_activate_;
};

// An instance that could not reach the bus, and so keeps nothing.
class Unguarded final : public SingleInstance {};

}  // namespace

std::unique_ptr<SingleInstance> claim_single_instance(const std::string& app_id,
                                                      std::function<void()> on_activate) {
  GApplication* application = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  if (!g_application_register(application, nullptr, nullptr)) {
    g_object_unref(application);
    return std::make_unique<Unguarded>();
  }
  if (!g_application_get_is_remote(application)) {
    return std::make_unique<GioSingleInstance>(application, std::move(on_activate));
  }
  g_application_activate(application);
  // The request is only queued; it must leave before this process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(application);
  return nullptr;
}

}  // namespace platform
